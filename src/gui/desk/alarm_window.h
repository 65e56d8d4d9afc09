#pragma once

#include <QString>
#include <QWidget>

#include "desk/desk_feed.h"

class QLabel;
class QLineEdit;
class QPushButton;

// One alarm at the desk, in a window of its own that stays on top: a HIGH
// (red, with the time, the temperature and the person when known, and a
// Silence button), or a console gone offline or without its scanner
// (amber, with the time). Acknowledge takes an optional comment. Once
// acknowledged, here or at another desk, it says so and takes no answer.
class AlarmWindow : public QWidget {
    Q_OBJECT
public:
    AlarmWindow(const EditionTexts& texts, const DeskAlarm& alarm, QWidget* parent);

    const DeskAlarm& alarm() const { return alarm_; }
    void mark_acknowledged();
    bool acknowledged() const { return acknowledged_; }

signals:
    void acknowledgeClicked(QString comment);
    void silenceClicked();

private:
    void add_detail(class QFormLayout* form, std::string_view label, const std::string& value);

    const EditionTexts& texts_;
    DeskAlarm alarm_;
    QLabel* heading_;
    QLineEdit* comment_;
    QPushButton* acknowledge_;
    QPushButton* silence_ = nullptr;
    bool acknowledged_ = false;
};

// The alarm's heading and its window's accessible name: "HIGH at gate-1".
QString alarm_heading(const EditionTexts& texts, const DeskAlarm& alarm);
