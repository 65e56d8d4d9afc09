/*
 * Asks for a yes before closing a case with the outcome it was given. The constructor builds the
 * question and wires Yes to close_case, which calls the book directly and accepts the dialog only
 * once the case is closed. When that fails, the dialog stays open and its status line says why.
 */
#include "gui/cases/close_case_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "cases/case_book.h"
#include "editions/qt_text.h"
#include "gui/cases/case_dialog_parts.h"
#include "readings/sqlite_handles.h"

CloseCaseDialog::CloseCaseDialog(CaseBook& book, std::string case_id, CaseOutcome outcome, std::string_view label,
                                 const EditionTexts& texts, QWidget* parent)
    : QDialog(parent), book_(book), case_id_(std::move(case_id)), outcome_(outcome), texts_(texts)
{
    QFormLayout* form = set_up_case_dialog(*this, texts.open_cases_title, "close_case_dialog");
    auto* question = new QLabel(qtext(texts.case_close_question).arg(qtext(label)), this);
    question->setObjectName("close_question");
    form->addRow(question);
    comment_ = add_comment_field(*this, *form, texts.case_comment);
    status_ = add_status_line(*this, *form);
    QDialogButtonBox* buttons =
        add_buttons(*this, *form, texts.case_yes, "close_yes", texts.case_no, "close_no");
    // Only Yes is wired here; add_buttons has already tied No to reject, which leaves the case
    // untouched.
    connect(buttons, &QDialogButtonBox::accepted, this, &CloseCaseDialog::close_case);
}

void CloseCaseDialog::close_case()
{
    try {
        if (!book_.close(case_id_, outcome_, utf8(comment_->text()))) {
            status_->setText(qtext(texts_.case_already_closed));
            return;
        }
    } catch (const StoreError& error) {
        // The comment is still in its field, so Yes can be pressed again after a store error.
        status_->setText(QString::fromUtf8(error.what()));
        return;
    }
    accept();
}
