#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class AlarmSound;
class QFrame;
class QWidget;

// The alarm of a HIGH reading: a red frame blinks around the temperature
// field for 5 seconds, and the alarm sound plays. The frame is drawn over
// the field's edges only, so the field keeps its text and colours. A HIGH
// reading during the blinking starts the 5 seconds again; any other reading
// ends them, as the frame would otherwise mark the next person. GUI thread
// only.
class HighAlarm : public QObject {
    Q_OBJECT
public:
    // around: the temperature field; the frame goes on its parent.
    HighAlarm(QWidget* around, AlarmSound* sound);

    // Returns at once: the sound plays and the frame blinks on their own.
    void start();
    // The frame goes at once; a sound already playing ends on its own.
    void stop();
    bool blinking() const { return blink_.isActive(); }
    // Tells whether the frame is showing at this moment of its blinking.
    bool frame_shown() const;

private:
    void blink();

    QPointer<QWidget> around_;
    QFrame* frame_;
    AlarmSound* sound_;
    QTimer blink_;
    QElapsedTimer since_start_;
};
