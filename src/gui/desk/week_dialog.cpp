#include "gui/desk/week_dialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "editions/qt_text.h"

QString iso_week_text(QDate day)
{
    int year = 0;
    const int week = day.weekNumber(&year);
    return QStringLiteral("%1-W%2").arg(year).arg(week, 2, 10, QLatin1Char('0'));
}

WeekDialog::WeekDialog(const EditionTexts& texts, QWidget* parent) : QDialog(parent), texts_(texts)
{
    setObjectName("week_dialog");
    setWindowTitle(qtext(texts.desk_report_title));
    auto* form = new QFormLayout(this);
    day_ = new QDateEdit(this);
    day_->setObjectName("week_day");
    day_->setCalendarPopup(true);
    day_->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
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
    choose(QDate::currentDate().addDays(-7));
    show_week();
}

QDate WeekDialog::monday() const
{
    const QDate day = day_->date();
    return day.addDays(1 - day.dayOfWeek());
}

void WeekDialog::choose(QDate day)
{
    day_->setDate(day);
}

void WeekDialog::show_week()
{
    const QDate first = monday();
    const QString pattern = QStringLiteral("dd-MM-yyyy");
    week_->setText(qtext(texts_.desk_report_range)
                       .arg(iso_week_text(first), first.toString(pattern), first.addDays(6).toString(pattern)));
}
