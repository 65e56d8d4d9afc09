#include "app/console.h"

#include <chrono>
#include <iostream>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "export/workbook_export.h"
#include "gui/console/readings_table.h"
#include "gui/console/record_edit_dialog.h"
#include "gui/scanner/device_config_dialog.h"
#include "gui/scanner/wifi_config_dialog.h"
#include "editions/qt_text.h"
#include "gui/sound/alarm_sound.h"
#include "gui/badges/badge_input.h"
#include "gui/history/history_window.h"
#include "gui/scanner/port_dialog.h"
#include "gui/common/progress_window.h"
#include "link/link_settings.h"
#include "app/private_working_folder.h"
#include "cases/case_settings.h"
#include "readings/local_clock.h"
#include "readings/store.h"
#include "site/host_name.h"
#include "supervisor/supervisor_settings.h"
#include "supervisor/wrong_pins_file.h"

namespace {

constexpr std::chrono::seconds site_stop_wait{2};

QImage read_picture(const char* file_name)
{
    QImageReader reader(QString::fromLatin1(file_name));
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw StartupError(std::string(file_name) + ": " + utf8(reader.errorString()));
    }
    return picture;
}

// The whole site's reader for History; none, with one line on standard
// error, when kelvaro.ini names it wrongly.
std::string read_site_reader()
{
    try {
        return read_site_history();
    } catch (const SiteConfigError& error) {
        std::cerr << std::string("Kelvaro: site: ") + error.what() + "\n";
        return {};
    }
}

// The first start after an upgrade gives each reading its identity, one
// transaction over years of readings, and builds the index of their dates:
// a window says so meanwhile, with the work off the GUI thread. The reader
// starts once it is done, so no reading is stored, edited or forwarded
// without its identity.
void upgrade_store(const EditionTexts& texts)
{
    const bool identities = identities_missing(database_file_name);
    const bool index = date_index_missing();
    if (!identities && !index) {
        return;
    }
    run_with_progress_window(texts.window_title, texts.store_upgrade_text,
                             [identities, index](const ProgressReport& report) {
        if (identities) {
            reading_identity_setup(database_file_name, report);
        }
        if (index) {
            try {
                date_index_creation();
            } catch (const StoreError&) {
                // The day query works without it, only slower.
            }
        }
    });
}

// The console as the site names it, else its host.
std::string audit_console_name()
{
    try {
        if (const std::optional<SiteConfig> site = read_site_config()) {
            return site->console;
        }
    } catch (const SiteConfigError&) {
        // start_site tells of it.
    }
    return host_name();
}

template <typename Operation>
auto with_store(Operation operation)
{
    try {
        return operation();
    } catch (const StoreError& error) {
        throw StartupError(error.what());
    }
}

}  // namespace

Console::Console(const EditionTexts& texts, int screen_width, const std::filesystem::path& machine_settings)
    : state_(texts)
{
    make_working_folder_private();
    const QIcon icon(QPixmap::fromImage(read_picture("Logo1.ico")));
    window_ = std::make_unique<MainWindow>(texts);
    window_->setWindowIcon(icon);

    with_store([&texts] { upgrade_store(texts); });
    with_store([] { database_creation(); });
    try {
        date_index_creation();
        write_ahead_journal_setting();
    } catch (const StoreError&) {
        // The day query works without the index, only slower, and commits
        // without the log; a file without the readings table then stops
        // start-up there, as it always has.
    }
    // Before the readings kept at the last exit go in: a HIGH among them
    // opens its case too.
    start_cases();
    // Before today's rows are shown, and before any new reading.
    store_readings_kept_at_exit(state_.unstored, std::cerr);

    view_ = new DashboardView(texts, read_picture("fullF1.jpg"), screen_width, window_.get());
    window_->setCentralWidget(view_);
    new FullScreenApp(*window_);
    fetch_data();
    // Once the store has shown itself readable: a file that is not a store
    // stops start-up with one line, not two.
    start_audit();
    ReadingsTable& table = view_->table();
    QObject::connect(&table, &ReadingsTable::double_clicked, window_.get(), [this, &table] {
        open_record_edit_dialog(window_.get(), table, state_.texts, state_.unstored,
                                [this](const std::string& id, const std::string& date, const std::string& time) {
                                    state_.audit.record_edit({id, date, time});
                                });
    });
    // The inside takes the screen's size; the frame's corner goes to 0, 0, so
    // the title bar and its close button stay on the screen.
    window_->resize(QGuiApplication::primaryScreen()->geometry().size());
    window_->move(0, 0);

    auto* alarm = new HighAlarm(view_->latest_field(),
                                new AlarmSound(alarm_sound_wanted(link_settings_file), view_));
    dashboard_ = std::make_unique<GuiDashboard>(&gui_context_, view_, alarm);
    // Before any reading can be recorded, so that the outbox sees them all.
    site_state_ = std::make_unique<GuiSiteState>(&gui_context_, view_, texts);
    const std::optional<int> keep_days = read_keep_days(site_config_file_name, std::cerr);
    site_ = start_site(site_state_.get(), keep_days);
    if (site_) {
        view_->add_site_indicator();
    }
    site_reader_ = read_site_reader();
    start_badges();
    // After the outbox is in place, so that no reading it awaits is deleted.
    retention_ = start_retention(keep_days, std::cerr);
    link_ = std::make_unique<DeviceLink>(link_context(state_, *dashboard_, link_signals_));
    port_watcher_ = std::make_unique<PortWatcher>();
    auto_connect_ = std::make_unique<AutoConnect>(*link_, *port_watcher_);
    // OK pressed with no new choice opens the remembered port.
    if (!auto_connect_->port().empty()) {
        state_.port_name = auto_connect_->port();
    }
    report_scanner_link();
    // The old alarm, unit and mode of the audit trail's rows, as the scanner reports them.
    QObject::connect(&link_signals_, &LinkSignals::alarm_was_read, window_.get(), [this](const QString& alarm) {
        const DeviceSettingsValues settings = state_.settings.snapshot();
        state_.known = {settings.unit, settings.mode, utf8(alarm)};
    });
    SupervisorSettings supervisor_settings =
        read_supervisor_settings(site_config_file_name, std::cerr, machine_settings);
    if (!supervisor_settings.damaged.empty()) {
        std::cerr << "Kelvaro: " + supervisor_settings.damaged + "\n" << std::flush;
    }
    supervisor_ = std::make_unique<Supervisor>(texts, window_.get(), wrong_pins_file_name,
                                               std::move(supervisor_settings), state_.audit);
    window_->build_menu(menu_actions());
}

Console::~Console() = default;

// The scanner's link in the site's status row, as it changes: none until a
// port is chosen or has connected once.
void Console::report_scanner_link()
{
    if (!site_) {
        return;
    }
    const auto report = [this](bool connected) {
        scanner_seen_ = scanner_seen_ || connected;
        const bool chosen = scanner_seen_ || !auto_connect_->port().empty() || !state_.port_name.empty();
        site_->forwarder->scanner_link_changed(connected ? ScannerLink::connected
                                               : chosen  ? ScannerLink::disconnected
                                                         : ScannerLink::none);
    };
    report(false);
    QObject::connect(&link_signals_, &LinkSignals::port_was_connected, window_.get(), [report] { report(true); });
    QObject::connect(link_.get(), &DeviceLink::reader_ended, window_.get(),
                     [this, report] { report(link_->connected_to_any()); });
}

// Badges are looked for only once a directory is there, so that without
// one every key does what it always did.
void Console::start_badges()
{
    const IdentitySettings identity = read_identity_settings(site_config_file_name, std::cerr);
    if (site_) {
        site_people_ = std::make_unique<SitePeople>(site_->config.database,
                                                    std::filesystem::absolute(database_file_name), people_,
                                                    std::cerr);
    } else if (!identity.people_file.empty()) {
        people_file_ = std::make_unique<PeopleFileWatch>(std::filesystem::absolute(identity.people_file), people_,
                                                         std::cerr);
    }
    badge_hold_ = new BadgeHold(&gui_context_, state_.person, people_, identity.hold, view_);
    auto* input = new BadgeInput(window_.get(), [this] { return people_.in_use(); });
    // In the record edit dialog a badge names the person of the edit; in
    // any other window the person of the next reading.
    QObject::connect(input, &BadgeInput::badge_read, badge_hold_, [this](const QString& badge, QWidget* window) {
        if (is_record_edit_dialog(window)) {
            fill_record_edit_dialog(*window, people_, utf8(badge));
        } else {
            badge_hold_->take_badge(badge);
        }
    });
}

void Console::fetch_data()
{
    const std::string today = read_local_clock().date_text;
    view_->table().load_rows(with_store([&] { return identified_rows_of_day(today); }));
}

void Console::start_cases()
{
    const std::filesystem::path database = std::filesystem::absolute(database_file_name);
    with_store([&database] { case_table_creation(database); });
    // A new reading nobody was named for, or one whose id an edit emptied.
    CaseKeepingContext context{read_case_settings(site_config_file_name, std::cerr),
                               {state_.person.placeholders().employee_id, std::string(state_.texts.edit_empty_id)},
                               audit_console_name()};
    cases_ = std::make_unique<CaseBook>(database, std::move(context), state_.texts);
    state_.unstored.store_with(*cases_);
}

// The audit trail names this console as the site does, or by its host name.
void Console::start_audit()
{
    const std::filesystem::path database = std::filesystem::absolute(database_file_name);
    try {
        audit_table_creation(database);
        state_.audit.begin(database, audit_console_name());
    } catch (const StoreError& error) {
        std::cerr << std::string("Kelvaro: audit: ") + error.what() + "\n" << std::flush;
    }
}

// Whatever opens a guarded window closes it again on lock, however the lock
// comes; once, when History is shown again rather than made anew.
std::function<void()> Console::guarded(std::function<QWidget*()> open)
{
    return [this, open = std::move(open)] {
        supervisor_->run_unlocked([this, open] {
            if (QWidget* window = open()) {
                QObject::connect(supervisor_.get(), &Supervisor::locked, window, &QWidget::close,
                                 Qt::UniqueConnection);
            }
        });
    };
}

MenuActions Console::menu_actions()
{
    MenuActions actions;
    actions.com = guarded([this] {
        return open_port_dialog(window_.get(), state_, *auto_connect_, refs_, link_signals_);
    });
    actions.history = guarded([this] { return history(window_.get(), state_.texts, site_reader_, &state_.audit); });
    actions.device_configuration = guarded([this] {
        return open_device_configuration(window_.get(), state_, refs_, link_signals_);
    });
    actions.wifi_configuration =
        guarded([this] { return open_wifi_configuration(window_.get(), state_, refs_, link_signals_); });
    actions.log = guarded([this] { return log(); });
    actions.supervisor_pin = [this] { supervisor_->change_pin(); };
    actions.lock = [this] { supervisor_->lock(); };
    actions.may_exit = [this] { return may_exit(); };
    return actions;
}

// Exit asks for the PIN as any guarded entry does; once it is given, the
// window is closed again, and this time may go.
bool Console::may_exit()
{
    if (!supervisor_->guarding() || supervisor_->unlocked()) {
        record_exit();
        return true;
    }
    QTimer::singleShot(0, window_.get(), [this] {
        supervisor_->run_unlocked([this] { window_->close(); });
    });
    return false;
}

void Console::record_exit()
{
    if (!exit_recorded_) {
        exit_recorded_ = true;
        state_.audit.record(audit_action::exit);
    }
}

void Console::end_run()
{
    if (run_ended_) {
        return;
    }
    run_ended_ = true;
    // The site hears of the stop while the rest is kept, so that the desk
    // shows this console stopped, not lost; an unreachable site holds the
    // exit no longer than site_stop_wait.
    const auto site_deadline = std::chrono::steady_clock::now() + site_stop_wait;
    if (site_) {
        site_->forwarder->request_stop();
    }
    record_exit();
    // Readers are asked to stop, so their ports close cleanly, but only
    // briefly waited for: one still running keeps the state it uses alive
    // until the process ends.
    link_->stop_all(std::chrono::milliseconds(500));
    keep_unstored_for_next_start(state_.unstored, std::cerr);
    // An export cut short by the exit leaves no readings behind.
    remove_unfinished_exports();
    if (site_ && !site_->forwarder->wait_stopped(site_deadline)) {
        std::cerr << "Kelvaro: site: the site did not take the stop in time\n" << std::flush;
    }
}

QWidget* Console::log()
{
    // Browsing only: choosing a file opens nothing. Not the static call, whose
    // dialog could not be closed on lock.
    auto* dialog = new QFileDialog(window_.get(), QString(), QDir::currentPath() + "//data_log");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
    return dialog;
}
