/*
 * Takes a supervisor's PIN, a reason and an optional comment, and admits a case with them. The
 * constructor builds the form and switches the button off where no PIN can be checked. try_admit
 * tests the fields, then hands the supervisor a callable that has the book check the PIN and admit
 * the case in one call. answered turns the outcome into a closed dialog or a status line. Callable
 * and answer share one AdmitResult, written by the first and read by the second.
 */
#include "gui/cases/admit_dialog.h"

#include <memory>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "cases/case_book.h"
#include "editions/qt_text.h"
#include "gui/cases/case_dialog_parts.h"
#include "gui/supervisor/pin_dialog.h"
#include "gui/supervisor/supervisor.h"
#include "readings/sqlite_handles.h"

namespace {

// What the check off the GUI thread came to, beside the PIN's answer.
struct AdmitResult {
    // Holds until the book has answered, so an unfinished check never reads as an admission.
    AdmitVerdict verdict = AdmitVerdict::wrong_pin;
    std::string failure;  // a store error's text
};

}  // namespace

AdmitDialog::AdmitDialog(CaseBook& book, Supervisor& supervisor, std::string case_id, QWidget* parent)
    : QDialog(parent), book_(book), supervisor_(supervisor), case_id_(std::move(case_id)), texts_(supervisor.texts())
{
    QFormLayout* form = set_up_case_dialog(*this, texts_.case_admit, "admit_dialog");
    pin_ = new_pin_entry(this, "admit_pin");
    pin_->setAccessibleName(qtext(texts_.pin_label));
    form->addRow(qtext(texts_.pin_label), pin_);
    reason_ = new QLineEdit(this);
    reason_->setObjectName("admit_reason");
    reason_->setAccessibleName(qtext(texts_.case_reason));
    reason_->setMaxLength(200);
    form->addRow(qtext(texts_.case_reason), reason_);
    comment_ = add_comment_field(*this, *form, texts_.case_comment);
    status_ = add_status_line(*this, *form);
    QDialogButtonBox* buttons =
        add_buttons(*this, *form, texts_.case_admit_button, "admit_ok", texts_.pin_cancel_button, "admit_cancel");
    admit_ = buttons->findChild<QPushButton*>("admit_ok");
    connect(buttons, &QDialogButtonBox::accepted, this, &AdmitDialog::try_admit);
    // The supervisor who typed half a PIN has gone.
    connect(&supervisor_, &Supervisor::locked, this, &QDialog::reject);
    // Damage is asked about first, so its message wins if both conditions hold. In either case the
    // button stays off for this dialog's life, as try_admit returns at once and answered is never
    // reached.
    if (supervisor_.damaged()) {
        status_->setText(qtext(texts_.pin_damaged));
        admit_->setEnabled(false);
    } else if (!supervisor_.guarding()) {
        status_->setText(qtext(texts_.case_no_pin_set));
        admit_->setEnabled(false);
    }
}

void AdmitDialog::try_admit()
{
    // Stops a second try while a check is still running, and any try where the constructor
    // switched the button off.
    if (!admit_->isEnabled()) {
        return;
    }
    const std::string reason = utf8(reason_->text());
    // The reason is tested before the PIN is touched: a reason that is too short leaves the typed
    // PIN in its field and starts no check.
    if (!admit_reason_enough(reason)) {
        status_->setText(qtext(texts_.case_reason_too_short));
        reason_->setFocus();
        return;
    }
    const std::string pin = utf8(pin_->text());
    if (pin.empty()) {
        status_->setText(qtext(texts_.case_pin_missing));
        pin_->setFocus();
        return;
    }
    // Emptied before the answer is known, so each further try needs the PIN typed again; the
    // reason and comment stay.
    pin_->clear();
    admit_->setEnabled(false);
    status_->setText(qtext(texts_.pin_checking));
    // Shared by both lambdas, so it outlives this function and stays valid for the callable even
    // when the dialog has gone.
    auto result = std::make_shared<AdmitResult>();
    // The book lives as long as the console; the check runs on after this
    // dialog goes, and its answer is then dropped.
    auto act = [&book = book_, case_id = case_id_, pin, reason, comment = utf8(comment_->text()),
                result](const std::string& hash) {
        try {
            result->verdict = book.admit(case_id, hash, pin, reason, comment);
        } catch (const StoreError& error) {
            // A store error says nothing against the PIN. With not_open the callable returns true,
            // as it does for each verdict but wrong_pin, and the error's text goes to the status
            // line.
            result->verdict = AdmitVerdict::not_open;
            result->failure = error.what();
        }
        return result->verdict != AdmitVerdict::wrong_pin;
    };
    supervisor_.act_with_pin(this, act, [this, result](PinAnswer answer) {
        answered(answer, result->verdict, result->failure);
    });
}

void AdmitDialog::answered(PinAnswer answer, AdmitVerdict verdict, const std::string& failure)
{
    // On again for the next try; the damaged case below switches it back off.
    admit_->setEnabled(true);
    switch (answer) {
    case PinAnswer::right:
        break;
    case PinAnswer::wrong:
        status_->setText(qtext(texts_.pin_wrong));
        pin_->setFocus();
        return;
    case PinAnswer::refused:
        status_->setText(qtext(texts_.pin_refused).arg(supervisor_.refusal_left().count()));
        return;
    case PinAnswer::damaged:
        status_->setText(qtext(texts_.pin_damaged));
        admit_->setEnabled(false);
        return;
    }
    switch (verdict) {
    case AdmitVerdict::admitted:
        accept();
        return;
    case AdmitVerdict::no_pin_set:
        status_->setText(qtext(texts_.case_no_pin_set));
        return;
    // An empty failure means the book turned the admission down without a store error; otherwise
    // the error's own text is shown.
    default:
        status_->setText(failure.empty() ? qtext(texts_.case_already_closed) : QString::fromUtf8(failure));
        return;
    }
}
