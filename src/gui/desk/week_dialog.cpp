/*
 * Turns any day picked into the ISO week that holds it. The date box holds the only choice:
 * monday() and the range label both work the week out from it afresh, and a change of date redraws
 * the label, so the two agree.
 */
#include "gui/desk/week_dialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "desk/iso_week.h"
#include "editions/qt_text.h"

WeekDialog::WeekDialog(const EditionTexts& texts, QWidget* parent) : QDialog(parent), texts_(texts)
{
    setObjectName("week_dialog");
    setWindowTitle(qtext(texts.desk_report_title));
    auto* form = new QFormLayout(this);
    day_ = new QDateEdit(this);
    day_->setObjectName("week_day");
    day_->setCalendarPopup(true);
    day_->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    // The week still running can be picked, but no day after today.
    day_->setMaximumDate(QDate::currentDate());
    day_->setAccessibleName(qtext(texts.desk_report_week));
    form->addRow(qtext(texts.desk_report_week), day_);
    week_ = new QLabel(this);
    week_->setObjectName("week_range");
    form->addRow(week_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(qtext(texts.desk_report_write), QDialogButtonBox::AcceptRole)->setObjectName("write");
    buttons->addButton(qtext(texts.desk_report_cancel), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(day_, &QDateEdit::dateChanged, this, &WeekDialog::show_week);
    // The last whole week, as a Monday morning's report wants.
    choose(week_before(QDate::currentDate()).monday());
    // dateChanged fires only when the date differs from the one in the box; this call fills the
    // label either way.
    show_week();
}

// Crosses a year's end too: Thursday 01-01-2026 gives Monday 29-12-2025.
QDate WeekDialog::monday() const
{
    return iso_week_of(day_->date()).monday();
}

void WeekDialog::choose(QDate day)
{
    day_->setDate(day);
}

void WeekDialog::show_week()
{
    const IsoWeek week = iso_week_of(day_->date());
    const QDate first = week.monday();
    const QString pattern = QStringLiteral("dd-MM-yyyy");
    // Six days after the Monday is the Sunday: 29-12-2025 runs to 04-01-2026.
    week_->setText(qtext(texts_.desk_report_range)
                       .arg(qtext(week.name()), first.toString(pattern), first.addDays(6).toString(pattern)));
}
