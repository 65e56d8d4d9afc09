#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <QObject>

#include "gui/badges/badge_hold.h"
#include "gui/console/dashboard_view.h"
#include "gui/common/full_screen_app.h"
#include "gui/console/gui_dashboard.h"
#include "gui/console/gui_site_state.h"
#include "gui/console/main_window.h"
#include "gui/supervisor/supervisor.h"
#include "link/program_state.h"
#include "link/auto_connect.h"
#include "link/device_link.h"
#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "link/port_watcher.h"
#include "people/identity_settings.h"
#include "people/people_directory.h"
#include "people/people_file_watch.h"
#include "site/site_people.h"
#include "site/site_start.h"
#include "app/retention.h"
#include "cases/case_book.h"

// Start-up failed before the window could be shown; what() names the file and the reason.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything start-up builds, in its order, in the working directory: the
// main window, the program-wide state, the database, the dashboard with
// today's rows and the menu. Throws StartupError when a picture or the
// database cannot be used.
class Console {
public:
    // machine_settings: the machine-wide kelvaro.ini, handed in at start-up;
    // none in tests that do not hand one.
    Console(const EditionTexts& texts, int screen_width, const std::filesystem::path& machine_settings = {});
    ~Console();

    MainWindow& window() { return *window_; }
    DashboardView& view() { return *view_; }
    ProgramState& state() { return state_; }
    Dashboard& dashboard() { return *dashboard_; }
    DeviceLink& link() { return *link_; }
    // Null unless kelvaro.ini names a site.
    const Site* site() const { return site_.get(); }
    const PeopleDirectory& people() const { return people_; }
    BadgeHold& badges() { return *badge_hold_; }

    // Open Log: browses the export folder, in a modal dialog left open.
    QWidget* log();
    Supervisor& supervisor() { return *supervisor_; }
    // The HIGHs' cases of this console.
    CaseBook& cases() { return *cases_; }
    // At exit: the main window goes, and every dialog with it.
    void destroy_window() { window_.reset(); }
    // However the run ends (Exit, the system's stop, the session's end):
    // the readers stop, the readings not stored yet wait for the next
    // start, and the audit trail gets its "exit" row. Only the first call
    // does anything.
    void end_run();

private:
    void fetch_data();
    void start_audit();
    void start_cases();
    void start_badges();
    void report_scanner_link();
    MenuActions menu_actions();
    // The action, once the supervisor's PIN has opened the guarded entries.
    std::function<void()> guarded(std::function<QWidget*()> open);
    bool may_exit();
    void record_exit();

    // Before the state: a reader still storing as the console goes reaches
    // it through the state's readings.
    std::unique_ptr<CaseBook> cases_;
    ProgramState state_;
    // Lives until the process ends, so readers can always reach the GUI thread.
    QObject gui_context_;
    DialogRefs refs_;
    std::unique_ptr<MainWindow> window_;
    DashboardView* view_ = nullptr;
    std::unique_ptr<GuiDashboard> dashboard_;
    LinkSignals link_signals_;
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<PortWatcher> port_watcher_;
    std::unique_ptr<AutoConnect> auto_connect_;
    std::unique_ptr<GuiSiteState> site_state_;
    // Stopped before the state it reports to goes.
    std::unique_ptr<Site> site_;
    // A scanner has connected since start-up: its link is no longer "none".
    bool scanner_seen_ = false;
    PeopleDirectory people_;
    // Fill people_: the site's directory, or without a site the people file.
    std::unique_ptr<SitePeople> site_people_;
    std::unique_ptr<PeopleFileWatch> people_file_;
    BadgeHold* badge_hold_ = nullptr;
    // The whole site's reader login for History; empty when there is none.
    std::string site_reader_;
    std::unique_ptr<Retention> retention_;
    std::unique_ptr<Supervisor> supervisor_;
    bool exit_recorded_ = false;
    bool run_ended_ = false;
};
