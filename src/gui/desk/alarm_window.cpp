/*
 * Shows one desk alarm in a window of its own, with its details, a comment field and the buttons
 * to answer it. The window does not acknowledge anything itself: a press emits the comment, and
 * the listener reports progress back through mark_acknowledging, then mark_refused or
 * mark_acknowledged. Those three keep the acknowledging_ flag, which closeEvent reads to hold the
 * window open while an answer is awaited.
 */
#include "gui/desk/alarm_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editions/qt_text.h"

QString alarm_heading(const EditionTexts& texts, const DeskAlarm& alarm)
{
    // The scanner case leaves the switch for the last return, so a value outside the listed kinds
    // gets a heading too.
    switch (alarm.kind) {
    case DeskAlarm::Kind::high:
        return qtext(texts.desk_high_at).arg(qtext(alarm.console));
    case DeskAlarm::Kind::offline:
        return qtext(texts.desk_offline_at).arg(qtext(alarm.console));
    case DeskAlarm::Kind::scanner:
        break;
    }
    return qtext(texts.desk_scanner_at).arg(qtext(alarm.console));
}

AlarmWindow::AlarmWindow(const EditionTexts& texts, const DeskAlarm& alarm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), texts_(texts), alarm_(alarm)
{
    setObjectName("desk_alarm");
    // An accepted close also deletes the window, so a plain pointer to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // sets.
    setAttribute(Qt::WA_StyledBackground);
    const QString heading = alarm_heading(texts, alarm);
    setWindowTitle(heading);
    setAccessibleName(heading);
    const bool high = alarm.kind == DeskAlarm::Kind::high;
    // The selector names the class, so the colour stays off the labels, the entry and the buttons
    // inside.
    setStyleSheet(high ? QStringLiteral("AlarmWindow { background-color: #ff3030; }")
                       : QStringLiteral("AlarmWindow { background-color: #ffc04a; }"));

    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(heading, this);
    heading_->setObjectName("alarm_heading");
    QFont big = heading_->font();
    big.setBold(true);
    // Scaled from the label's own font: 10 points become 20 for a HIGH and 15 for the other kinds.
    big.setPointSizeF(big.pointSizeF() * (high ? 2.0 : 1.5));
    heading_->setFont(big);
    layout->addWidget(heading_);

    auto* form = new QFormLayout;
    add_detail(form, texts.desk_alarm_time, alarm.time);
    if (high) {
        add_detail(form, texts.desk_alarm_temperature, alarm.temperature);
        add_detail(form, texts.desk_alarm_person, alarm.person);
    }
    comment_ = new QLineEdit(this);
    comment_->setObjectName("alarm_comment");
    comment_->setAccessibleName(qtext(texts.desk_comment));
    form->addRow(qtext(texts.desk_comment), comment_);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    acknowledge_ = new QPushButton(qtext(texts.desk_acknowledge), this);
    acknowledge_->setObjectName("acknowledge");
    acknowledge_->setDefault(true);
    buttons->addWidget(acknowledge_);
    connect(acknowledge_, &QPushButton::clicked, this, [this] { emit acknowledgeClicked(comment_->text()); });
    // Only a HIGH repeats its sound, so only it can be silenced.
    if (high) {
        silence_ = new QPushButton(qtext(texts.desk_silence), this);
        silence_->setObjectName("silence");
        buttons->addWidget(silence_);
        connect(silence_, &QPushButton::clicked, this, &AlarmWindow::silenceClicked);
    }
    layout->addLayout(buttons);
    status_ = new QLabel(this);
    status_->setObjectName("alarm_status");
    status_->setWordWrap(true);
    // Takes no room in the layout until set_status gives it a text.
    status_->hide();
    layout->addWidget(status_);
}

// A detail the site does not know, such as an unnamed guest, is left out.
void AlarmWindow::add_detail(QFormLayout* form, std::string_view label, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    auto* field = new QLabel(qtext(value), this);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(qtext(label), field);
}

// Said on the window and to a screen reader alike.
void AlarmWindow::set_status(const QString& status)
{
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    setAccessibleDescription(status);
}

void AlarmWindow::mark_acknowledging()
{
    // From here until the answer the window refuses to close, and the disabled button prevents a
    // second request. The silence button is left as it is, so a HIGH can still be silenced
    // meanwhile.
    acknowledging_ = true;
    set_status(qtext(texts_.desk_acknowledging));
    comment_->setEnabled(false);
    acknowledge_->setEnabled(false);
}

void AlarmWindow::mark_refused(const QString& reason)
{
    // Puts back what mark_acknowledging locked: the window can be closed again, and the comment,
    // still as typed, can be changed and sent once more.
    acknowledging_ = false;
    set_status(qtext(texts_.desk_ack_refused).arg(reason));
    comment_->setEnabled(true);
    acknowledge_->setEnabled(true);
}

// Closed while waiting, the server's answer would have nowhere to go.
void AlarmWindow::closeEvent(QCloseEvent* event)
{
    if (acknowledging_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void AlarmWindow::mark_acknowledged()
{
    // Cleared before the early return, so that a repeated call still leaves the window free to
    // close.
    acknowledging_ = false;
    if (acknowledged_) {
        return;
    }
    acknowledged_ = true;
    const QString heading = alarm_heading(texts_, alarm_) + QStringLiteral(": ") + qtext(texts_.desk_acknowledged);
    heading_->setText(heading);
    setWindowTitle(heading);
    // An empty status hides the label and also clears the accessible description, so the
    // description has to be set after this call; the other way round it would be lost.
    set_status({});
    setAccessibleDescription(qtext(texts_.desk_acknowledged));
    setStyleSheet(QStringLiteral("AlarmWindow { background-color: #d0d0d0; }"));
    comment_->setEnabled(false);
    acknowledge_->setEnabled(false);
    // The button is only created for a HIGH.
    if (silence_ != nullptr) {
        silence_->setEnabled(false);
    }
}
