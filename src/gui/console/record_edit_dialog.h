#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "editions/edition_texts.h"
#include "people/people_directory.h"

class QTreeWidget;
class UnstoredReadings;

// Builds and shows one record edit dialog (open_record_edit_dialog), owned by the main
// window and not modal. Its Update button writes the three entries, or the
// edition's placeholders for empty ones, into the reading of the table's
// focused row at the moment of the press, stored or not stored yet (for a
// row known without an identity, into every reading of its date and time);
// once that is done, into that row, and closes the dialog. When the store
// fails, nothing changes and the dialog stays open; when another writer
// holds it, the dialog says the store is busy instead of waiting.
// edited (may be empty) hears of every edit the store took: the reading's
// identity, or for a row without one its date and time texts.
using IdentityEdited = std::function<void(const std::string& reading_id, const std::string& date_text,
                                          const std::string& time_text)>;
QWidget* open_record_edit_dialog(QWidget* main_window, QTreeWidget& table, const EditionTexts& texts,
                                 UnstoredReadings& unstored, IdentityEdited edited = {});

// Whether window is a record edit dialog.
bool is_record_edit_dialog(const QWidget* window);
// A badge read while the dialog has the focus fills its three entries with
// the person the directory names; an unknown badge gives its own text as the
// employee id and empties the other two, as does an empty contact its entry.
void fill_record_edit_dialog(QWidget& dialog, const PeopleDirectory& directory, const std::string& badge);
