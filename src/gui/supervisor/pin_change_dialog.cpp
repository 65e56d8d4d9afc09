/*
 * Builds the modal dialog that changes the PIN, and the note shown instead where the console does
 * not change it. OK runs change, which empties the fields, tests the new PIN by itself and then
 * has the supervisor check the current one. Only a right answer leads on to save_new_pin, which
 * hashes in a background task and hands the hash to set_pin_hash. OK stays disabled from the check
 * until an answer allows another try.
 */
#include "gui/supervisor/pin_change_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "editions/qt_text.h"
#include "gui/common/background_task.h"
#include "gui/supervisor/pin_dialog.h"
#include "gui/supervisor/supervisor.h"
#include "supervisor/pin_hash.h"

namespace {

// Plain pointers to widgets the dialog owns. The callbacks hold copies of this struct, which are
// good only as long as the dialog lives.
struct Fields {
    QLineEdit* current;
    QLineEdit* first;
    QLineEdit* second;
    QLabel* status;
    QPushButton* ok;
};

void clear_all(const Fields& fields)
{
    for (QLineEdit* entry : {fields.current, fields.first, fields.second}) {
        entry->clear();
    }
}

void save_new_pin(QDialog* dialog, Supervisor& supervisor, const Fields& fields, const std::string& pin)
{
    const EditionTexts& texts = supervisor.texts();
    BackgroundTask* task = background_task<std::string>(
        dialog,
        [pin](BackgroundTask&) {
            try {
                return hash_pin(pin);
            } catch (const PinHashError&) {
                // A failed hash travels to the callback below as an empty string, which must never
                // reach set_pin_hash.
                return std::string();
            }
        },
        [dialog, &supervisor, fields, &texts](const std::string& hash) {
            if (!hash.empty() && supervisor.set_pin_hash(hash)) {
                dialog->accept();
                return;
            }
            fields.status->setText(qtext(texts.pin_not_saved));
            // The three fields were emptied in change, so another try starts with typing all of
            // them again.
            fields.ok->setEnabled(true);
        });
    task->start();
}

void change(QDialog* dialog, Supervisor& supervisor, const Fields& fields)
{
    const EditionTexts& texts = supervisor.texts();
    // All three texts are taken before clear_all wipes them; whatever comes of the try, no PIN
    // stays in the fields.
    const std::string new_pin = utf8(fields.first->text());
    const bool same = fields.first->text() == fields.second->text();
    const std::string current = utf8(fields.current->text());
    clear_all(fields);
    // The new PIN is tested before the current one is checked, so a slip in typing it costs no
    // wrong-PIN count.
    if (!pin_long_enough(new_pin)) {
        fields.status->setText(qtext(texts.pin_too_short));
        return;
    }
    if (!same) {
        fields.status->setText(qtext(texts.pin_mismatch));
        return;
    }
    // Disabled before the call, not after: check_pin may answer refused before it returns, and
    // that answer enables OK again.
    fields.ok->setEnabled(false);
    fields.status->setText(qtext(texts.pin_checking));
    supervisor.check_pin(dialog, current, [dialog, &supervisor, fields, new_pin, &texts](PinAnswer answer) {
        switch (answer) {
        case PinAnswer::right:
            save_new_pin(dialog, supervisor, fields, new_pin);
            // OK stays disabled while the new hash is made; save_new_pin enables it again if
            // saving fails.
            return;
        case PinAnswer::wrong:
            fields.status->setText(qtext(texts.pin_wrong));
            break;
        case PinAnswer::refused:
            // The seconds are written once and not counted down here; pressing OK again fetches
            // the current number.
            fields.status->setText(qtext(texts.pin_refused).arg(supervisor.refusal_left().count()));
            break;
        case PinAnswer::damaged:
            fields.status->setText(qtext(texts.pin_damaged));
            // OK stays disabled, since a damaged PIN gives the same answer to any further try.
            return;
        }
        fields.ok->setEnabled(true);
    });
}

}  // namespace

QWidget* open_pin_change_dialog(Supervisor& supervisor, QWidget* main_window)
{
    const EditionTexts& texts = supervisor.texts();
    auto* dialog = new QDialog(main_window);
    dialog->setObjectName("pin_change_dialog");
    dialog->setWindowTitle(qtext(texts.menu_supervisor_pin));
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(dialog);
    form->setSizeConstraint(QLayout::SetFixedSize);
    Fields fields{};
    fields.current = new_pin_entry(dialog, "current_pin");
    form->addRow(qtext(texts.pin_current_label), fields.current);
    fields.first = new_pin_entry(dialog, "new_pin");
    form->addRow(qtext(texts.pin_new_label), fields.first);
    fields.second = new_pin_entry(dialog, "new_pin_again");
    form->addRow(qtext(texts.pin_repeat_label), fields.second);
    fields.status = new_pin_status(dialog);
    form->addRow(fields.status);
    auto* buttons = new QDialogButtonBox(dialog);
    fields.ok = buttons->addButton(qtext(texts.pin_ok_button), QDialogButtonBox::AcceptRole);
    fields.ok->setObjectName("pin_ok");
    buttons->addButton(qtext(texts.pin_cancel_button), QDialogButtonBox::RejectRole)->setObjectName("pin_cancel");
    form->addRow(buttons);
    // The lambda copies fields, so every pointer has to be filled in before this connection is
    // made.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                     [dialog, &supervisor, fields] { change(dialog, supervisor, fields); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->open();
    return dialog;
}

QWidget* show_pin_setup_note(Supervisor& supervisor, bool machine_wide, const std::filesystem::path& machine_file,
                             QWidget* main_window)
{
    const EditionTexts& texts = supervisor.texts();
    auto* note = new QMessageBox(QMessageBox::Information, qtext(texts.menu_supervisor_pin),
                                 qtext(machine_wide ? texts.pin_machine_wide : texts.pin_none_set)
                                     .arg(QString::fromStdU16String(machine_file.u16string())),
                                 QMessageBox::Ok, main_window);
    note->setObjectName("pin_setup_note");
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->open();
    return note;
}
