#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// An information box with OK over parent, modal to the whole program but
// shown without an event loop of its own, so nothing runs inside it: a
// window that a lock or a timer closes meanwhile takes its box with it, and
// no caller's frame is left under a deleted window. It deletes itself once
// answered; its finished signal says when.
QMessageBox* open_note_box(QWidget* parent, const QString& title, const QString& text);
