/*
 * Builds the parts that the dialogs of a case have in common. set_up_case_dialog comes first, as
 * it makes the form the other helpers add a row to; the order of their calls is the order on
 * screen. The dialog owns every widget made here, so callers keep plain pointers and delete
 * nothing.
 */
#include "gui/cases/case_dialog_parts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editions/qt_text.h"

QFormLayout* set_up_case_dialog(QDialog& dialog, std::string_view title, const char* name)
{
    dialog.setObjectName(name);
    dialog.setWindowTitle(qtext(title));
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(&dialog);
    // The dialog follows its layout's size, growing with a long status text, and cannot be resized
    // by hand.
    form->setSizeConstraint(QLayout::SetFixedSize);
    return form;
}

QLineEdit* add_comment_field(QDialog& dialog, QFormLayout& form, std::string_view label)
{
    auto* comment = new QLineEdit(&dialog);
    comment->setObjectName("case_comment");
    comment->setAccessibleName(qtext(label));
    comment->setMaxLength(500);
    form.addRow(qtext(label), comment);
    return comment;
}

QLabel* add_status_line(QDialog& dialog, QFormLayout& form)
{
    auto* status = new QLabel(&dialog);
    status->setObjectName("case_status");
    // Room for 40 digits, so a short message does not change the width: with a zero 7 pixels wide,
    // 280 pixels.
    status->setMinimumWidth(status->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40);
    form.addRow(status);
    return status;
}

QDialogButtonBox* add_buttons(QDialog& dialog, QFormLayout& form, std::string_view accept, const char* accept_name,
                              std::string_view reject, const char* reject_name)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* yes = buttons->addButton(qtext(accept), QDialogButtonBox::AcceptRole);
    yes->setObjectName(accept_name);
    yes->setDefault(true);
    if (!reject.empty()) {
        buttons->addButton(qtext(reject), QDialogButtonBox::RejectRole)->setObjectName(reject_name);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    }
    form.addRow(buttons);
    return buttons;
}
