#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "editions/edition_texts.h"

class QTreeWidget;
class UnstoredReadings;

// Builds and shows one record edit dialog (open_record_edit_dialog), owned by the main
// window and not modal. Its Update button writes the three entries, or the
// edition's placeholders for empty ones, into every stored reading of the
// date and time of the table's focused row at the moment of the press and
// into every reading of them not stored yet; once that is done, into that
// row, and closes the dialog. When the store fails, nothing changes and the
// dialog stays open. edited (may be empty) hears the date and time texts of
// every edit the store took.
using IdentityEdited = std::function<void(const std::string& date_text, const std::string& time_text)>;
QWidget* open_record_edit_dialog(QWidget* main_window, QTreeWidget& table, const EditionTexts& texts,
                                 UnstoredReadings& unstored, IdentityEdited edited = {});
