#pragma once

#include <QWidget>

#include "editions/edition_texts.h"

class QTreeWidget;

// Builds and shows one record edit dialog (open_record_edit_dialog), owned by the main
// window and not modal. Its Update button writes the three entries, or the
// edition's placeholders for empty ones, into the table's focused row at the
// moment of the press and into every stored reading of that row's date and
// time, then closes the dialog.
QWidget* open_record_edit_dialog(QWidget* main_window, QTreeWidget& table, const EditionTexts& texts);
