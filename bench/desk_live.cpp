#include "desk_live.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <libpq-fe.h>

#include "bench_support.h"
#include "desk/desk_feed.h"
#include "editions/edition_texts.h"
#include "gui/sound/alarm_sound.h"
#include "gui/common/background_task.h"
#include "gui/desk/desk_alarms.h"
#include "gui/desk/desk_window.h"
#include "pg_server.h"
#include "site/site_rows.h"

using bench::format;
using bench::monotonic_ms;

namespace {

const std::string password = "bench-login-5Rk";
constexpr int burst_size = 200;

std::string console_name(int number) { return format("gate-%02.0f", number); }

// The shipped schema and roles, a login per console and the desk's.
void make_live_site(PgServer& server, const std::string& database, int consoles)
{
    server.create_database(database);
    server.run_script(database, std::string(PACKAGING_DIR) + "/site/site_schema.sql");
    server.run_script(database, std::string(PACKAGING_DIR) + "/site/site_role.sql");
    server.query(database, "SELECT kelvaro_month_partition(now())");
    for (int number = 1; number <= consoles; ++number) {
        const std::string login = "bench_gate_" + std::to_string(number);
        server.query("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + login
                                     + "') THEN CREATE ROLE " + login + " LOGIN PASSWORD '" + password
                                     + "' IN ROLE kelvaro_console; END IF; END $$");
        server.query(database, "INSERT INTO console_logins VALUES ($1, $2)", {login, console_name(number)});
    }
    server.query("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'bench_desk') "
                             "THEN CREATE ROLE bench_desk LOGIN PASSWORD '" + password
                                 + "' IN ROLE kelvaro_site_desk; END IF; END $$");
}

std::string with_password(const std::string& connection) { return connection + " password=" + password; }

// When each reading was committed, as the consoles' thread saw it: per
// console in commit order, and per HIGH by its identity.
struct Ledger {
    std::mutex lock;
    std::map<std::string, std::vector<double>> commits;
    std::map<std::string, double> highs;
};

// One console's link, sending a batch as the forwarder does: one
// transaction, which the site's trigger announces. A batch that fails goes
// again on a new connection, as the outbox would send it.
class Gate {
public:
    // One reading in high_every a HIGH.
    Gate(std::string connection, std::string console, Ledger& ledger, int high_every)
        : connection_(std::move(connection)), console_(std::move(console)), ledger_(ledger),
          high_every_(high_every)
    {
    }
    ~Gate() { PQfinish(pg_); }

    // count readings taken over the last age_s seconds.
    void send(int count, double age_s)
    {
        std::vector<ForwardedRow> rows;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int index = 0; index < count; ++index) {
            const QDateTime taken = now.addMSecs(static_cast<qint64>((index * age_s / count - age_s) * 1000));
            const bool high = ++sent_ % high_every_ == 0;
            const QDateTime local = taken.toLocalTime();
            ReadingRecord record{"", "", "", high ? "38.5°C" : "36.6°C", high ? "HIGH" : "NORMAL",
                                 local.toString("HH:mm:ss").toStdString(),
                                 local.toString("dd-MM-yyyy").toStdString(), high ? "#ff0000" : "#58ff42"};
            rows.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), record,
                            taken.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString() + "+00:00"});
        }
        while (!send_once(rows)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

private:
    bool ok(PGresult* result)
    {
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    bool send_once(const std::vector<ForwardedRow>& rows)
    {
        if (pg_ == nullptr || PQstatus(pg_) != CONNECTION_OK) {
            PQfinish(pg_);
            pg_ = PQconnectdb(connection_.c_str());
            if (PQstatus(pg_) != CONNECTION_OK) {
                return false;
            }
        }
        const std::vector<std::string> values = row_values(console_, rows);
        std::vector<const char*> texts;
        for (const std::string& value : values) {
            texts.push_back(value.c_str());
        }
        if (!ok(PQexec(pg_, "BEGIN"))
            || !ok(PQexecParams(pg_, insert_statement(rows.size()).c_str(), static_cast<int>(texts.size()),
                                nullptr, texts.data(), nullptr, nullptr, 0))) {
            PQfinish(pg_);
            pg_ = nullptr;
            return false;
        }
        // Stamped just before COMMIT, so the desk can never count a reading
        // before its stamp exists: latencies include the commit's own round trip.
        const double stamp = monotonic_ms();
        if (!ok(PQexec(pg_, "COMMIT"))) {
            PQfinish(pg_);
            pg_ = nullptr;
            return false;
        }
        {
            std::lock_guard guard(ledger_.lock);
            auto& commits = ledger_.commits[console_];
            commits.insert(commits.end(), rows.size(), stamp);
            for (const ForwardedRow& row : rows) {
                if (row.record.status == "HIGH") {
                    ledger_.highs[row.reading_id] = stamp;
                }
            }
        }
        return true;
    }

    const std::string connection_;
    const std::string console_;
    Ledger& ledger_;
    PGconn* pg_ = nullptr;
    const int high_every_;
    long long sent_ = 0;
};

// The longest gap between ticks of a 5 ms timer on the GUI thread, less the 5 ms.
class PauseWatch {
public:
    PauseWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = monotonic_ms();
            const double pause = now - last_ - 5;
            if (pause > longest_) {
                longest_ = pause;
                longest_at_s_ = (now - started_) / 1000;
            }
            over_budget_ += pause > 50 ? 1 : 0;
            last_ = now;
        });
        timer_.start(5);
    }
    // The run is over: later gaps are not the run's.
    void stop() { timer_.stop(); }
    double longest() const { return longest_; }
    // When the longest came, in seconds from the watch's start, and how
    // many pauses passed 50 ms: one cold start or a pattern.
    double longest_at_s() const { return longest_at_s_; }
    int over_budget() const { return over_budget_; }

private:
    QTimer timer_;
    const double started_ = monotonic_ms();
    double last_ = started_;
    double longest_ = 0;
    double longest_at_s_ = 0;
    int over_budget_ = 0;
};

// The 1-minute load average, sampled: its lowest and highest.
class LoadSampler {
public:
    void sample()
    {
        QFile file("/proc/loadavg");
        if (file.open(QIODevice::ReadOnly)) {
            const double load = file.readLine().split(' ').value(0).toDouble();
            low_ = std::min(low_, load);
            high_ = std::max(high_, load);
        }
    }
    std::string text() const { return format("%.1f", low_) + " to " + format("%.1f", high_); }

private:
    double low_ = 1e9;
    double high_ = 0;
};

// A desk as --site-view builds it, on the desk's login, with what it shows
// timed against the ledger.
struct Desk {
    Desk(const std::string& connection, Ledger& ledger)
        : ledger(ledger), feed(connection, "bench", std::chrono::seconds(10)),
          window(english_texts(), feed, &sound, std::chrono::minutes(5),
                 [](QDate, BackgroundTask&) -> std::string { return {}; })
    {
        // Connected after the window's own, so these run once the wall and
        // the alarm window have been given what the feed said.
        QObject::connect(&feed, &DeskFeed::tilesChanged, [this] { tiles_changed(); });
        QObject::connect(&feed, &DeskFeed::alarmRaised, [this](const DeskAlarm& alarm) { raised(alarm); });
        window.show();
        QEventLoop loop;
        QObject::connect(&feed, &DeskFeed::reachabilityChanged, &loop, [&loop](bool reachable) {
            if (reachable) {
                loop.quit();
            }
        });
        QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
        feed.start();
        loop.exec();
    }

    void tiles_changed()
    {
        const double now = monotonic_ms();
        std::lock_guard guard(ledger.lock);
        for (const TileState& tile : feed.tiles()) {
            const auto& commits = ledger.commits[tile.console];
            long long& seen = shown[tile.console];
            for (; seen < tile.today.total && seen < static_cast<long long>(commits.size()); ++seen) {
                tile_ms.push_back(now - commits[seen]);
            }
        }
    }

    void raised(const DeskAlarm& alarm)
    {
        if (alarm.kind != DeskAlarm::Kind::high) {
            return;
        }
        ++raised_times[alarm.key];
        AlarmWindow* shown_window = window.alarms().window(alarm.key);
        {
            std::lock_guard guard(ledger.lock);
            const auto found = ledger.highs.find(alarm.key);
            if (shown_window != nullptr && shown_window->isVisible() && found != ledger.highs.end()) {
                alarm_ms.push_back(monotonic_ms() - found->second);
            }
        }
        // The operator answers, so open windows do not pile up.
        if (shown_window != nullptr) {
            QTimer::singleShot(0, shown_window, [shown_window] {
                if (auto* button = shown_window->findChild<QPushButton*>("acknowledge")) {
                    button->click();
                }
            });
        }
    }

    long long tiles_total()
    {
        long long total = 0;
        for (const TileState& tile : feed.tiles()) {
            total += tile.today.total;
        }
        return total;
    }

    Ledger& ledger;
    AlarmSound sound{false, nullptr};
    DeskFeed feed;
    DeskWindow window;
    std::map<std::string, long long> shown;
    std::vector<double> tile_ms;
    std::vector<double> alarm_ms;
    std::map<std::string, int> raised_times;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::string ms(double value) { return format("%.1f ms", value); }

// Runs the event loop until the work on the other thread is done and
// until() holds, or limit_s after the work.
template <typename Until>
void run_alongside(std::thread& work, const std::atomic<bool>& done, Until until, int limit_s)
{
    QEventLoop loop;
    QTimer check;
    double done_at = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!done) {
            return;
        }
        if (done_at == 0) {
            done_at = monotonic_ms();
        }
        if (until() || monotonic_ms() - done_at > limit_s * 1000.0) {
            loop.quit();
        }
    });
    check.start(50);
    loop.exec();
    work.join();
}

LiveFigures live(PgServer& server, const std::string& database, int seconds, int consoles, int high_every,
                 bool bursts)
{
    make_live_site(server, database, consoles);
    Ledger ledger;
    Desk desk(with_password(server.connection_string(database, "bench_desk")), ledger);
    PauseWatch pauses;
    LoadSampler load;
    std::atomic<bool> done = false;
    std::atomic<bool> measured = false;
    std::atomic<long long> sent = 0;
    std::thread work([&] {
        std::vector<std::unique_ptr<Gate>> gates;
        for (int number = 1; number <= consoles; ++number) {
            gates.push_back(std::make_unique<Gate>(
                with_password(server.connection_string(database, "bench_gate_" + std::to_string(number))),
                console_name(number), ledger, high_every));
        }
        const double start = monotonic_ms();
        // Each console on its own second, spread over it; a backlog on the half minute.
        for (int second = 0; second < seconds; ++second) {
            for (int number = 0; number < consoles; ++number) {
                const double due = start + second * 1000.0 + number * 1000.0 / consoles;
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(
                    std::max(0.0, due - monotonic_ms())));
                gates[number]->send(1, 0);
                ++sent;
            }
            if (bursts && second % 60 == 30) {
                gates[(second / 60) % consoles]->send(burst_size, 600);
                sent += burst_size;
            }
            load.sample();
        }
        done = true;
        // The consoles' connections and this thread end only once the desk
        // is measured (at most 15 s on): torn down in the desk's own process,
        // they stall its threads, which consoles on other PCs never do.
        for (int waited = 0; waited < 1500 && !measured; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    run_alongside(work, done, [&] {
        if (desk.tiles_total() < sent) {
            return false;
        }
        pauses.stop();
        measured = true;
        return true;
    }, 10);

    LiveFigures figures;
    figures.readings = sent;
    figures.highs = static_cast<long long>(ledger.highs.size());
    if (desk.tiles_total() != sent || static_cast<long long>(desk.raised_times.size()) != figures.highs) {
        throw std::runtime_error("the desk showed " + std::to_string(desk.tiles_total()) + " of "
                                 + std::to_string(sent) + " readings and raised "
                                 + std::to_string(desk.raised_times.size()) + " of "
                                 + std::to_string(figures.highs) + " HIGHs");
    }
    figures.tile_p99_ms = percentile(desk.tile_ms, 0.99);
    figures.alarm_p99_ms = percentile(desk.alarm_ms, 0.99);
    figures.tile_median = ms(percentile(desk.tile_ms, 0.5));
    figures.tile_p99 = ms(figures.tile_p99_ms);
    figures.alarm_median = ms(percentile(desk.alarm_ms, 0.5));
    figures.alarm_p99 = ms(figures.alarm_p99_ms);
    figures.longest_pause_ms = pauses.longest();
    figures.longest_pause_at_s = pauses.longest_at_s();
    figures.pauses_over_50ms = pauses.over_budget();
    figures.load = load.text();
    return figures;
}

}  // namespace

LiveFigures run_live(PgServer& server, const std::string& database, int seconds, int consoles)
{
    // One reading in 20 a HIGH: far more than a site sees, to time enough alarms.
    return live(server, database, seconds, consoles, 20, true);
}

LiveFigures run_alone(PgServer& server, const std::string& database, int seconds)
{
    return live(server, database, seconds, 1, 5, false);
}

// highs HIGHs from one console, a few seconds apart, on a site whose
// readings are announced by no notification: found by the desk's periodic
// asking alone.
UnannouncedFigures run_unannounced(PgServer& server, const std::string& database, int highs)
{
    make_live_site(server, database, 1);
    server.query(database, "ALTER TABLE readings DISABLE TRIGGER readings_notify");
    Ledger ledger;
    Desk desk(with_password(server.connection_string(database, "bench_desk")), ledger);
    std::atomic<bool> done = false;
    std::thread work([&] {
        Gate gate(with_password(server.connection_string(database, "bench_gate_1")), console_name(1), ledger, 1);
        for (int high = 0; high < highs; ++high) {
            // Spread over the desk's asking period and beyond, so that each
            // lands at another point of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 + (high * 3700) % 10000));
            gate.send(1, 0);
        }
        done = true;
    });
    run_alongside(work, done, [&] { return desk.raised_times.size() >= ledger.highs.size(); }, 30);
    UnannouncedFigures figures;
    figures.highs = static_cast<int>(ledger.highs.size());
    figures.raised = static_cast<int>(desk.alarm_ms.size());
    figures.p99_ms = percentile(desk.alarm_ms, 0.99);
    figures.median = ms(percentile(desk.alarm_ms, 0.5));
    figures.p99 = ms(figures.p99_ms);
    return figures;
}

// A console login floods the acknowledgements' channel, notifications
// transactions of 10,000 each, while the desk's window is shown; half way,
// another console stores a HIGH.
FloodFigures run_flood(PgServer& server, const std::string& database, int notifications)
{
    make_live_site(server, database, 2);
    Ledger ledger;
    Desk desk(with_password(server.connection_string(database, "bench_desk")), ledger);
    int dropped = 0;
    QObject::connect(&desk.feed, &DeskFeed::reachabilityChanged, [&dropped](bool reachable) {
        dropped += reachable ? 0 : 1;
    });
    PauseWatch pauses;
    std::atomic<bool> done = false;
    std::thread work([&] {
        Gate gate(with_password(server.connection_string(database, "bench_gate_1")), console_name(1), ledger, 1);
        PGconn* flood = PQconnectdb(with_password(server.connection_string(database, "bench_gate_2")).c_str());
        constexpr int per_transaction = 10'000;
        const int transactions = std::max(1, notifications / per_transaction);
        for (int sent = 0; sent < transactions; ++sent) {
            PQclear(PQexec(flood, ("SELECT count(pg_notify('kelvaro_acks', 'flood-' || g)) FROM generate_series(1, "
                                   + std::to_string(per_transaction) + ") AS g").c_str()));
            if (sent == transactions / 2) {
                gate.send(1, 0);
            }
        }
        PQfinish(flood);
        // What the desk still has to read of the flood.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        done = true;
    });
    run_alongside(work, done, [&] { return desk.raised_times.size() >= ledger.highs.size(); }, 30);
    pauses.stop();
    FloodFigures figures;
    figures.longest_pause_ms = pauses.longest();
    figures.high_ms = desk.alarm_ms.empty() ? NAN : desk.alarm_ms.front();
    figures.dropped = dropped;
    return figures;
}

RestartFigures run_restarts(PgServer& server, const std::string& database, int highs, int restarts)
{
    make_live_site(server, database, 1);
    Ledger ledger;
    Desk desk(with_password(server.connection_string(database, "bench_desk")), ledger);
    std::atomic<bool> done = false;
    const double start = monotonic_ms();
    std::thread work([&] {
        Gate gate(with_password(server.connection_string(database, "bench_gate_1")), console_name(1), ledger, 1);
        for (int high = 0; high < highs; ++high) {
            if (high > 0 && high % (highs / (restarts + 1)) == 0 && high / (highs / (restarts + 1)) <= restarts) {
                server.stop();
                server.start();
            }
            gate.send(1, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done = true;
    });
    run_alongside(work, done, [&] { return desk.raised_times.size() >= ledger.highs.size(); }, 60);
    RestartFigures figures;
    std::lock_guard guard(ledger.lock);
    figures.sent = static_cast<int>(ledger.highs.size());
    for (const auto& [key, stamp] : ledger.highs) {
        const auto found = desk.raised_times.find(key);
        if (found == desk.raised_times.end()) {
            ++figures.lost;
        } else if (found->second > 1) {
            ++figures.doubled;
        }
    }
    figures.ms = monotonic_ms() - start;
    return figures;
}
