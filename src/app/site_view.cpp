#include "app/site_view.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include "app/process_exit.h"
#include "app/user_setup.h"
#include "desk/desk_feed.h"
#include "desk/week_report.h"
#include "gui/sound/alarm_sound.h"
#include "gui/common/background_task.h"
#include "gui/desk/desk_alarms.h"
#include "gui/desk/desk_window.h"
#include "site/site_config.h"

namespace {

struct DeskSettings {
    std::string connection;
    std::string name;
    std::chrono::seconds heartbeat_period;
};

// The desk's login and the consoles' heartbeat; nothing, after one line on
// standard error, when the login is missing or unusable.
std::optional<DeskSettings> read_desk_settings(const EditionTexts& texts)
{
    try {
        std::string connection = read_site_desk();
        if (connection.empty()) {
            std::cerr << texts.desk_needs_login << std::endl;
            return std::nullopt;
        }
        return DeskSettings{std::move(connection), read_desk_name(), read_heartbeat_period()};
    } catch (const SiteConfigError& error) {
        std::cerr << "Kelvaro: site: " << error.what() << std::endl;
        return std::nullopt;
    }
}

// The week's workbook as --site-report writes it, with the desk's login.
std::string write_week_report(const DeskSettings& settings, const EditionTexts& texts, QDate monday,
                              BackgroundTask& task)
{
    WeekReportJob job(settings.connection, settings.name, iso_week_of(monday), texts,
                      [&task] { return task.cancelled(); });
    if (job.run([&task](long long done, long long total) { task.report(done, total); })
        == WeekReportOutcome::failed) {
        throw std::runtime_error(job.failure());
    }
    return job.file();
}

}  // namespace

int run_site_view(const EditionTexts& texts, int argc, char** argv)
{
    // The settings are read before the window system is asked for, so that a
    // desk= missing says so, with status 2, where no display is reachable too.
    std::optional<DeskSettings> settings;
    {
        const QCoreApplication setup(argc, argv);
        if (const auto status = prepare_user_setup()) {
            return *status;
        }
        settings = read_desk_settings(texts);
    }
    if (!settings) {
        return 2;
    }
    QApplication application(argc, argv);
    const QString ini = QString::fromLatin1(site_config_file_name);
    DeskFeed feed(settings->connection, settings->name, settings->heartbeat_period);
    auto* sound = new AlarmSound(alarm_sound_wanted(ini), &application);
    DeskWindow window(texts, feed, sound, desk_mute_minutes(ini),
                      [settings = *settings, &texts](QDate monday, BackgroundTask& task) {
                          return write_week_report(settings, texts, monday, task);
                      });
    // The gate's icon when it is there; the desk needs no picture.
    const QImage icon = QImageReader(QStringLiteral("Logo1.ico")).read();
    if (!icon.isNull()) {
        window.setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    window.showMaximized();
    feed.start();
    const int status = QApplication::exec();
    // A report still being written is not waited for.
    end_process_now(status);
}
