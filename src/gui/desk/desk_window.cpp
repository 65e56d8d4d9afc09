/*
 * Joins the feed to the wall and the alarms, and runs the week's report beside them. Tiles,
 * reachability and alarms come in by the feed's signals; an operator's answer goes from DeskAlarms
 * back to the feed. A report takes its Monday from the week dialog, runs as a background task and
 * hands a ReportEnd to the handler that removes the progress dialog. The report button is off from
 * the task's start to that handler.
 */
#include "gui/desk/desk_window.h"

#include <iostream>

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editions/qt_text.h"
#include "gui/common/background_task.h"
#include "gui/desk/desk_alarms.h"
#include "gui/desk/desk_wall.h"
#include "gui/desk/week_dialog.h"

namespace {

// How a report run ended, passed from the work to the end handler; detail stays empty after a
// cancel.
struct ReportEnd {
    enum class Outcome { written, cancelled, failed } outcome;
    std::string detail;  // the workbook's path, or why it failed
};

}  // namespace

// texts and feed are kept by reference, so both must outlive the window.
DeskWindow::DeskWindow(const EditionTexts& texts, DeskFeed& feed, AlarmSound* sound, std::chrono::minutes mute_for,
                       WeekReport report)
    : texts_(texts), feed_(feed), report_(std::move(report))
{
    setObjectName("desk_window");
    setWindowTitle(qtext(texts.desk_title));
    auto* layout = new QVBoxLayout(this);
    report_button_ = new QPushButton(qtext(texts.desk_report_button), this);
    report_button_->setObjectName("report");
    layout->addWidget(report_button_, 0, Qt::AlignRight);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    wall_ = new DeskWall(texts, scroll);
    scroll->setWidget(wall_);
    layout->addWidget(scroll);
    alarms_ = new DeskAlarms(texts, sound, mute_for, this);

    connect(report_button_, &QPushButton::clicked, this, &DeskWindow::ask_week);
    connect(&feed, &DeskFeed::tilesChanged, this,
            [this] { wall_->show_tiles(feed_.tiles(), QDateTime::currentDateTime()); });
    connect(&feed, &DeskFeed::reachabilityChanged, wall_, &DeskWall::set_reachable);
    connect(&feed, &DeskFeed::alarmRaised, alarms_, &DeskAlarms::raise);
    connect(&feed, &DeskFeed::alarmAcknowledged, alarms_, &DeskAlarms::acknowledged);
    connect(alarms_, &DeskAlarms::acknowledge, this, [this](const QString& key, const QString& comment) {
        feed_.acknowledge(key.toStdString(), comment.toStdString());
    });
    // The signals tell only of later changes, so what the feed holds already is drawn once here.
    wall_->show_tiles(feed.tiles(), QDateTime::currentDateTime());
}

DeskWindow::~DeskWindow()
{
    // Null once the task object is gone, so a deleted task is not touched.
    if (report_task_ != nullptr) {
        report_task_->cancel();
    }
}

void DeskWindow::ask_week()
{
    auto* dialog = new WeekDialog(texts_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the week is read on acceptance, while the dialog still exists.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { start_report(dialog->monday()); });
    dialog->open();
}

// As History's exports: on a task of its own, under a progress dialog whose
// Cancel stops it, with the button off until it ends.
void DeskWindow::start_report(QDate monday)
{
    auto* progress = new QProgressDialog(this);
    progress->setObjectName("report_progress");
    progress->setWindowTitle(qtext(texts_.desk_report_title));
    progress->setCancelButtonText(qtext(texts_.desk_report_cancel));
    progress->setWindowModality(Qt::NonModal);
    // Otherwise reaching the maximum would reset and hide the dialog before the end handler runs.
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->show();
    report_task_ = background_task<ReportEnd>(
        this,
        [report = report_, monday](BackgroundTask& task) {
            try {
                std::string path = report(monday, task);
                // A cancel wins even when the report returned a path: the path is dropped and no
                // message follows.
                return task.cancelled() ? ReportEnd{ReportEnd::Outcome::cancelled, {}}
                                        : ReportEnd{ReportEnd::Outcome::written, std::move(path)};
            } catch (const std::exception& error) {
                // A failure a cancelled task meets is the cancel's doing.
                return task.cancelled() ? ReportEnd{ReportEnd::Outcome::cancelled, {}}
                                        : ReportEnd{ReportEnd::Outcome::failed, error.what()};
            }
        },
        [this, progress](ReportEnd end) {
            // Deleting the dialog also cuts its progress connection, so no late report reaches it.
            delete progress;
            report_button_->setEnabled(true);
            if (end.outcome == ReportEnd::Outcome::failed) {
                std::cerr << "Kelvaro: week report failed: " + end.detail + "\n";
                QMessageBox::warning(this, qtext(texts_.desk_report_title), qtext(texts_.desk_report_failed));
            } else if (end.outcome == ReportEnd::Outcome::written) {
                QMessageBox::information(this, qtext(texts_.desk_report_title),
                                         qtext(texts_.desk_report_done).arg(qtext(end.detail)));
            }
        });
    connect(progress, &QProgressDialog::canceled, report_task_, &BackgroundTask::cancel);
    connect(
        report_task_, &BackgroundTask::progressed, progress,
        [progress](long long done, long long total) {
            // Reports queued before Cancel can still arrive after it.
            if (!progress->wasCanceled()) {
                // The maximum goes first, as the bar ignores a value outside its range: at the
                // initial 0 to 100, 150 of 400 would be lost.
                progress->setMaximum(static_cast<int>(total));
                progress->setValue(static_cast<int>(done));
                progress->setLabelText(QStringLiteral("%1 / %2").arg(done).arg(total));
            }
        },
        Qt::QueuedConnection);
    // Handlers and button are settled before the start, so nothing the task sends comes too early
    // for them.
    report_button_->setEnabled(false);
    report_task_->start();
}
