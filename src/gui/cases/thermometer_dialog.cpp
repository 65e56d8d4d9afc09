/*
 * Takes one typed thermometer figure and records it on a case. The constructor builds the form and
 * wires its accept button to record(), which parses the text, then passes the figure and threshold
 * to the case book. Each failure puts a message on the status line and leaves the dialog open.
 */
#include "gui/cases/thermometer_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "cases/case_book.h"
#include "editions/qt_text.h"
#include "gui/cases/case_dialog_parts.h"
#include "readings/sqlite_handles.h"

ThermometerDialog::ThermometerDialog(CaseBook& book, std::string case_id, CaseScale scale, const EditionTexts& texts,
                                     QWidget* parent)
    : QDialog(parent), book_(book), case_id_(std::move(case_id)), scale_(std::move(scale)), texts_(texts)
{
    QFormLayout* form = set_up_case_dialog(*this, texts.case_thermometer, "thermometer_dialog");
    figure_ = new QLineEdit(this);
    figure_->setObjectName("thermometer_figure");
    figure_->setMaxLength(6);
    const QString label = qtext(texts.case_temperature).arg(qtext(scale_.unit_text));
    figure_->setAccessibleName(label);
    form->addRow(label, figure_);
    status_ = add_status_line(*this, *form);
    QDialogButtonBox* buttons = add_buttons(*this, *form, texts.case_record, "thermometer_record");
    connect(buttons, &QDialogButtonBox::accepted, this, &ThermometerDialog::record);
}

void ThermometerDialog::record()
{
    // Tenths of the console's unit, the same scale as the threshold: 38.0 is 380.
    const std::optional<int> tenths = thermometer_tenths(utf8(figure_->text()), scale_.celsius);
    if (!tenths) {
        status_->setText(qtext(texts_.case_not_a_temperature));
        figure_->setFocus();
        return;
    }
    try {
        // A false return means the case was closed already, perhaps while this dialog was open;
        // nothing is accepted then.
        if (!book_.record_thermometer(case_id_, *tenths, scale_.threshold_tenths)) {
            status_->setText(qtext(texts_.case_already_closed));
            return;
        }
    } catch (const StoreError& error) {
        status_->setText(QString::fromUtf8(error.what()));
        return;
    }
    // Reached only once the figure is recorded, so an accepted dialog means a stored one.
    accept();
}
