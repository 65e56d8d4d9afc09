/*
 * Carries the reader's updates into the dialogs' widgets. Text is converted on the calling thread;
 * a lambda given to run_on_gui then looks up the widget in the shared DialogRefs and writes to it.
 * The references are tested inside the lambda, on the thread where widgets are destroyed, so a
 * widget cannot vanish between the test and its use.
 */
#include "gui/dialog_refs.h"

#include <QScrollBar>
#include <QString>
#include <QTextCursor>

#include "gui/gui_thread.h"

namespace {

// The label behind a field; e1 is an entry and has none.
QPointer<QLabel>* label_ref(DialogRefs& refs, DialogField field)
{
    switch (field) {
    case DialogField::portcon: return &refs.portcon;
    case DialogField::rdcs: return &refs.rdcs;
    case DialogField::wdcs: return &refs.wdcs;
    case DialogField::wifi_status: return &refs.wifi_status;
    case DialogField::set_url_status: return &refs.set_url_status;
    case DialogField::post_url_status: return &refs.post_url_status;
    case DialogField::e1: return nullptr;
    }
    return nullptr;
}

}  // namespace

GuiDialogFields::GuiDialogFields(DialogRefs& refs, QObject* parent) : QObject(parent), refs_(refs) {}

void GuiDialogFields::set_field_text(DialogField field, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    // Capturing shown by reference relies on run_on_gui returning only after the lambda has run; a
    // merely queued call would need a copy.
    run_on_gui(this, [this, field, &shown] {
        if (field == DialogField::e1) {
            if (refs_.e1) {
                refs_.e1->setText(shown);
            }
            return;
        }
        // Two nulls are possible here: a field without a label, and a label whose dialog is gone.
        if (QPointer<QLabel>* label = label_ref(refs_, field); label && *label) {
            (*label)->setText(shown);
        }
    });
}

// Inserted at the end of the document exactly as given, without moving the
// operator's view: only the end of a scan list scrolls the list.
void GuiDialogFields::append_scan_text(const std::string& text)
{
    // Latin-1 turns each byte into exactly one character, so no byte sequence is invalid, as it
    // could be in UTF-8.
    const QString line = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) + '\n';
    run_on_gui(this, [this, &line] {
        if (refs_.wscr) {
            QTextCursor end(refs_.wscr->document());
            end.movePosition(QTextCursor::End);
            end.insertText(line);
        }
    });
}

void GuiDialogFields::scroll_scan_list_to_end()
{
    run_on_gui(this, [this] {
        if (refs_.wscr) {
            QScrollBar* bar = refs_.wscr->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
    });
}

void GuiDialogFields::show_check_states()
{
    run_on_gui(this, [this] { emit check_states_changed(); });
}
