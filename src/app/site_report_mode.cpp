/*
 * Writes one week's workbook from the command line: it settles the user setup, reads the desk's
 * login and time zone, turns the argument into an ISO week and hands all of it to one
 * WeekReportJob. Whatever stops it before the job gives one message and status 2, while a job that
 * does not end as written gives 1. The order matters, since the zone must be known before
 * "last-week" can be resolved.
 */
#include "app/site_report_mode.h"

#include <iostream>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include "app/user_setup.h"
#include "desk/desk_name.h"
#include "desk/site_zone.h"
#include "desk/week_report.h"
#include "desk/week_workbook.h"
#include "site/site_config.h"
#include "site/site_server.h"

namespace {

std::optional<IsoWeek> chosen_week(std::string_view argument, const QTimeZone& zone)
{
    // "Last week" depends on the site's date: Sunday 23:30 UTC is already Monday 00:30 at +01:00,
    // so the week that has just ended is meant.
    if (argument == "last-week") {
        return week_before(QDateTime::currentDateTime().toTimeZone(zone).date());
    }
    return parse_iso_week(argument);
}

}  // namespace

int run_site_report(const EditionTexts& texts, int argc, char** argv)
{
    // prepare_user_setup() needs this object: on Windows it reads the arguments and the program's
    // path from it.
    QCoreApplication application(argc, argv);
    if (const auto status = prepare_user_setup()) {
        return *status;
    }
    remove_unfinished_week_workbooks();
    std::string desk;
    QTimeZone zone;
    try {
        desk = read_site_desk();
        zone = read_site_zone();
    } catch (const SiteConfigError& error) {
        std::cerr << "Kelvaro: " << error.what() << std::endl;
        return 2;
    }
    // Exactly three arguments: the program, the switch and the week. A missing or extra one takes
    // the usage path below, like an unreadable week.
    const std::optional<IsoWeek> week = argc == 3 ? chosen_week(argv[2], zone) : std::nullopt;
    if (!week) {
        std::cerr << "usage: " << QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString()
                  << " --site-report last-week|YYYY-Www (an ISO week, such as 2026-W50)" << std::endl;
        return 2;
    }
    if (desk.empty()) {
        std::cerr << "Kelvaro: set [site] desk= in " << site_config_file_name
                  << " to the security desk's login (a libpq connection string)" << std::endl;
        return 2;
    }
    say_weak_tls(desk, "desk");
    const std::string name = read_desk_name();
    try {
        if (desk_name_taken(desk, name)) {
            std::cerr << desk_name_taken_line(name) << std::endl;
            return 2;
        }
    } catch (const SiteServerError&) {
        // The report's own connection says why it fails.
    }
    // Nobody can cancel this run, so the cancel test is constantly false and progress is dropped.
    WeekReportJob job(desk, name, *week, zone, texts, [] { return false; });
    if (job.run([](long long, long long) {}) != WeekReportOutcome::written) {
        std::cerr << "Kelvaro: the week's report " << job.file() << " was not written: " << job.failure()
                  << std::endl;
        return 1;
    }
    // The file first, for a script that takes it; then the zone its days
    // were cut in.
    std::cout << job.file() << "\n" << "days in the time zone " << zone.id().toStdString() << std::endl;
    return 0;
}
