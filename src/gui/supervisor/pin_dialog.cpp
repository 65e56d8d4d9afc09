/*
 * Asks for the PIN and runs an action once it was right. try_pin passes the typed text to the
 * supervisor's check_pin, and the result comes back to answered, which closes the dialog, allows
 * another try or blocks the entry. During a refusal show_refusal is driven by countdown_ and asks
 * the supervisor for the time left at each tick. The two helpers at the top also serve the PIN
 * change dialog.
 */
#include "gui/supervisor/pin_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "editions/qt_text.h"
#include "gui/supervisor/supervisor.h"

QLabel* new_pin_status(QWidget* dialog)
{
    auto* status = new QLabel(dialog);
    status->setObjectName("pin_status");
    // The layout holds the dialog to its size hint, so an empty status line would shrink it. With
    // digits 8 pixels wide the line keeps at least 36 * 8 = 288 pixels.
    status->setMinimumWidth(status->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 36);
    return status;
}

QLineEdit* new_pin_entry(QWidget* dialog, const char* name)
{
    auto* entry = new QLineEdit(dialog);
    entry->setObjectName(name);
    entry->setEchoMode(QLineEdit::Password);
    // Kept out of the clipboard and of input methods' memories.
    entry->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    entry->setContextMenuPolicy(Qt::NoContextMenu);
    return entry;
}

PinDialog::PinDialog(Supervisor& supervisor, QWidget* parent)
    : QDialog(parent), supervisor_(supervisor), countdown_(new QTimer(this))
{
    const EditionTexts& texts = supervisor.texts();
    setObjectName("pin_dialog");
    setWindowTitle(qtext(texts.pin_title));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(this);
    // A small fixed box: nothing to resize or maximise.
    form->setSizeConstraint(QLayout::SetFixedSize);
    entry_ = new_pin_entry(this, "pin_entry");
    form->addRow(qtext(texts.pin_label), entry_);
    status_ = new_pin_status(this);
    form->addRow(status_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(qtext(texts.pin_ok_button), QDialogButtonBox::AcceptRole);
    ok_->setObjectName("pin_ok");
    buttons->addButton(qtext(texts.pin_cancel_button), QDialogButtonBox::RejectRole)->setObjectName("pin_cancel");
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PinDialog::try_pin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &PinDialog::show_refusal);
    // A dialog opened in the middle of a refusal starts with the countdown; with no refusal
    // running, show_refusal just puts the cursor in the entry.
    if (supervisor.damaged()) {
        answered(PinAnswer::damaged);
    } else {
        show_refusal();
    }
}

void PinDialog::try_pin()
{
    // One try at a time: OK is disabled while a PIN is being checked and during a refusal.
    if (!ok_->isEnabled()) {
        return;
    }
    ok_->setEnabled(false);
    status_->setText(qtext(supervisor_.texts().pin_checking));
    const std::string pin = utf8(entry_->text());
    entry_->clear();
    // The answer can come before this call returns, so the button and the text are set beforehand.
    supervisor_.check_pin(this, pin, [this](PinAnswer answer) { answered(answer); });
}

void PinDialog::answered(PinAnswer answer)
{
    const EditionTexts& texts = supervisor_.texts();
    switch (answer) {
    case PinAnswer::right:
        accept();
        return;
    case PinAnswer::wrong:
        status_->setText(qtext(texts.pin_wrong));
        ok_->setEnabled(true);
        entry_->setFocus();
        return;
    case PinAnswer::refused:
        show_refusal();
        return;
    case PinAnswer::damaged:
        status_->setText(qtext(texts.pin_damaged));
        ok_->setEnabled(false);
        entry_->setEnabled(false);
        return;
    }
}

// Counts the refusal down, once a second, and takes PINs again at its end.
void PinDialog::show_refusal()
{
    const long long left = supervisor_.refusal_left().count();
    if (left <= 0) {
        countdown_->stop();
        // A disabled OK means the line still shows a check or a refusal, now over. On first
        // opening OK is enabled and there is nothing to clear.
        if (!ok_->isEnabled()) {
            status_->clear();
        }
        ok_->setEnabled(true);
        entry_->setEnabled(true);
        entry_->setFocus();
        return;
    }
    status_->setText(qtext(supervisor_.texts().pin_refused).arg(left));
    ok_->setEnabled(false);
    entry_->setEnabled(false);
    // Starting a running timer begins its second anew. The number comes from the supervisor each
    // time, so a late tick may go from 5 to 3 but does not lengthen the refusal.
    countdown_->start();
}

void ask_for_pin(Supervisor& supervisor, QWidget* parent, const std::function<void()>& then)
{
    auto* dialog = new PinDialog(supervisor, parent);
    // open() returns at once, so the connection keeps its own copy of then. Cancel emits rejected
    // instead, and the action is dropped with the dialog.
    QObject::connect(dialog, &QDialog::accepted, &supervisor, then);
    dialog->open();
}
