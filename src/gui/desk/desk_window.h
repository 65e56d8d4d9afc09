#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <QDate>
#include <QPointer>
#include <QWidget>

#include "desk/desk_feed.h"

class AlarmSound;
class BackgroundTask;
class DeskAlarms;
class DeskWall;
class QMessageBox;
class QPushButton;

// The security desk's window: the wall, the alarms and the week's report,
// driven by the feed's signals alone. It does not close while an
// acknowledgement made here waits for the server, and says so.
class DeskWindow : public QWidget {
public:
    // Writes the workbook of the week starting on the Monday given, on a
    // task of its own, reporting its progress there and stopping when it is
    // cancelled; returns the workbook's path, throws when it fails.
    using WeekReport = std::function<std::string(QDate monday, BackgroundTask& task)>;

    DeskWindow(const EditionTexts& texts, DeskFeed& feed, AlarmSound* sound, std::chrono::minutes mute_for,
               WeekReport report);
    ~DeskWindow() override;

    DeskWall& wall() { return *wall_; }
    DeskAlarms& alarms() { return *alarms_; }
    // Runs the report of the week starting on monday under a progress dialog.
    void start_report(QDate monday);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ask_week();

    const EditionTexts& texts_;
    DeskFeed& feed_;
    WeekReport report_;
    DeskWall* wall_;
    DeskAlarms* alarms_;
    QPushButton* report_button_;
    QPointer<BackgroundTask> report_task_;
    QPointer<QMessageBox> close_refused_;
};
