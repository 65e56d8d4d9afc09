#include "gui/console/high_alarm.h"

#include <QFrame>
#include <QWidget>

#include "gui/sound/alarm_sound.h"

namespace {

constexpr int alarm_ms = 5000;
constexpr int blink_ms = 250;
constexpr int frame_width = 6;

}  // namespace

HighAlarm::HighAlarm(QWidget* around, AlarmSound* sound)
    : QObject(around), around_(around), frame_(new QFrame(around->parentWidget())), sound_(sound)
{
    frame_->setObjectName("high_alarm_frame");
    frame_->setStyleSheet(
        QStringLiteral("#high_alarm_frame { border: %1px solid #ff0000; background: transparent; }").arg(frame_width));
    // Clicks go to what lies under it.
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame_->hide();
    blink_.setInterval(blink_ms);
    connect(&blink_, &QTimer::timeout, this, &HighAlarm::blink);
}

void HighAlarm::start()
{
    sound_->play();
    since_start_.start();
    blink_.start();
    // Shown at once, also when a HIGH comes while the frame is up.
    frame_->hide();
    blink();
}

void HighAlarm::stop()
{
    blink_.stop();
    frame_->hide();
}

bool HighAlarm::frame_shown() const
{
    return !frame_->isHidden();
}

void HighAlarm::blink()
{
    if (since_start_.elapsed() >= alarm_ms || around_.isNull()) {
        stop();
        return;
    }
    if (!frame_->isHidden()) {
        frame_->hide();
        return;
    }
    // Placed anew each time: the field moves with the window and widens with its text.
    const int margin = frame_width + 2;
    frame_->setGeometry(around_->geometry().adjusted(-margin, -margin, margin, margin));
    frame_->raise();
    frame_->show();
}
