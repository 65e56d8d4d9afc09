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
// (amber, with the time). Acknowledge takes an optional comment; the window
// then says it is waiting for the server and cannot be closed until the
// answer comes: recorded, or refused with its reason and Acknowledge
// working again. Once acknowledged, here or at another desk, it says so and
// takes no answer.
class AlarmWindow : public QWidget {
    Q_OBJECT
public:
    AlarmWindow(const EditionTexts& texts, const DeskAlarm& alarm, QWidget* parent);

    const DeskAlarm& alarm() const { return alarm_; }
    void mark_acknowledged();
    bool acknowledged() const { return acknowledged_; }
    void mark_acknowledging();
    bool acknowledging() const { return acknowledging_; }
    void mark_refused(const QString& reason);

signals:
    void acknowledgeClicked(QString comment);
    void silenceClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void set_status(const QString& status);
    void add_detail(class QFormLayout* form, std::string_view label, const std::string& value);

    const EditionTexts& texts_;
    DeskAlarm alarm_;
    QLabel* heading_;
    QLineEdit* comment_;
    QPushButton* acknowledge_;
    QPushButton* silence_ = nullptr;
    QLabel* status_;
    bool acknowledged_ = false;
    bool acknowledging_ = false;
};

// The alarm's heading and its window's accessible name: "HIGH at gate-1".
QString alarm_heading(const EditionTexts& texts, const DeskAlarm& alarm);
