#include "desk/desk_feed.h"

#include <deque>
#include <iostream>
#include <set>

#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include "desk/alarm_book.h"
#include "desk/class_counts.h"
#include "desk/pg_link.h"
#include "desk/wall_state.h"
#include "editions/edition_texts.h"
#include "readings/audit_trail.h"
#include "site/site_notify.h"

namespace {

using namespace std::chrono_literals;

// The desk's own channel: its echo tells the link still listens.
constexpr const char* echo_channel = "kelvaro_desk";
constexpr auto echo_period = 10s;
// No echo for this long: the link is dead, whatever the socket says. Looked
// at every second, so that a dead link is noticed within 20 s.
constexpr auto echo_limit = 19s;
constexpr auto first_retry = 500ms;
constexpr auto last_retry = 30s;

const std::string listen_statement = std::string("LISTEN ") + readings_channel + "; LISTEN " + status_channel
                                     + "; LISTEN " + acks_channel + "; LISTEN " + echo_channel;

constexpr const char* consoles_statement = "SELECT console FROM console_logins ORDER BY console";

// Every moment as milliseconds since 1970 (floored, so that alarm keys made
// from them are the same at every desk and after every restart), with the
// server's now.
constexpr const char* status_statement =
    "SELECT floor(extract(epoch FROM now()) * 1000)::bigint, s.console, "
    "floor(extract(epoch FROM s.last_seen) * 1000)::bigint, s.link, "
    "floor(extract(epoch FROM s.link_since) * 1000)::bigint, s.waiting, "
    "floor(extract(epoch FROM s.stopped_at) * 1000)::bigint, "
    "floor(extract(epoch FROM s.online_since) * 1000)::bigint, s.heartbeat_seconds "
    "FROM (VALUES (1)) AS n LEFT JOIN console_status s ON true";

// A console's newest reading of the day, then its HIGHs under 12 hours old
// that no desk has acknowledged. No cursor: the whole window is asked each
// time and the alarm book drops what it raised, so a reading whose
// transaction committed late is never skipped. $2: the day's first moment.
constexpr const char* readings_statement =
    "(SELECT 'last', reading_id::text, coalesce(class, ''), coalesce(temperature::text, temp, ''), "
    "coalesce(time, ''), coalesce(color, ''), '' FROM readings "
    "WHERE console = $1 AND taken_at >= $2::timestamptz ORDER BY taken_at DESC LIMIT 1) "
    "UNION ALL "
    "(SELECT 'high', r.reading_id::text, 'HIGH', coalesce(r.temperature::text, r.temp, ''), "
    "coalesce(r.time, ''), coalesce(r.color, ''), coalesce(r.name, '') FROM readings r "
    "WHERE r.console = $1 AND r.class = 'HIGH' AND r.taken_at > now() - interval '12 hours' "
    "AND NOT EXISTS (SELECT 1 FROM alarm_acks a WHERE a.alarm_key = r.reading_id::text) "
    "ORDER BY r.taken_at)";

// The acknowledgements that may close an alarm raised here: any of the
// last 12 hours (no older alarm is raised), and those of the alarms open.
constexpr const char* acks_statement =
    "SELECT alarm_key FROM alarm_acks "
    "WHERE acknowledged_at > now() - interval '13 hours' OR alarm_key = ANY($1::text[])";

constexpr const char* ack_check_statement = "SELECT alarm_key FROM alarm_acks WHERE alarm_key = $1";

// The acknowledgement and its audit row in one statement, so one
// transaction; a second desk's acknowledgement of the same alarm adds
// neither. The audit row names the desk and the alarm's key, no one's data.
constexpr const char* ack_statement =
    "WITH ack AS (INSERT INTO alarm_acks (alarm_key, console, desk, comment) "
    "VALUES ($1, $2, $3, nullif($4, '')) ON CONFLICT (alarm_key) DO NOTHING RETURNING alarm_key) "
    "INSERT INTO audit (audit_id, console, at, action, detail) "
    "SELECT gen_random_uuid(), $3, now(), $5, alarm_key FROM ack";

bool succeeded(const PGresult* result)
{
    return result != nullptr
           && (PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK);
}

std::string cell(const PGresult* result, int row, int column)
{
    return PQgetvalue(result, row, column);
}

ServerTime moment_of(const std::string& ms)
{
    return ServerTime(std::chrono::milliseconds(std::stoll(ms)));
}

// A reading with no one's badge keeps its edition's placeholder as the name.
std::string person_named(const std::string& name)
{
    const bool placeholder = name == english_texts().new_reading_name || name == spanish_texts().new_reading_name;
    return placeholder ? std::string() : name;
}

ScannerLink link_of(const std::string& word)
{
    if (word == "connected") {
        return ScannerLink::connected;
    }
    return word == "disconnected" ? ScannerLink::disconnected : ScannerLink::none;
}

// A text[] literal: each element quoted, its quotes and backslashes escaped.
std::string text_array(const std::vector<std::string>& texts)
{
    std::string array = "{";
    for (const std::string& text : texts) {
        array += array.size() > 1 ? ",\"" : "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                array += '\\';
            }
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

std::string local_time_text(ServerTime moment)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")).toStdString();
}

}  // namespace

struct DeskFeed::Impl {
    Impl(DeskFeed* owner, std::string connection, std::string name, std::chrono::seconds period);

    void connected();
    void lost(const QString& reason);
    void notified(const QString& channel, const QString& payload);
    void catch_up();
    void caught_up();
    void tick();
    void ping();
    void pump();
    void read_status(const PGresult* result);
    void read_readings(const std::string& console, const PGresult* result);
    void read_acks(const PGresult* result);
    void send_acks();
    void acknowledged(const std::string& key);
    void raise(const DeskAlarm& alarm);
    void refresh_tiles();
    ServerTime server_now() const;

    DeskFeed* const feed;
    const std::string desk_name;
    const std::chrono::seconds default_period;
    PgLink link;
    WallState wall;
    AlarmBook book;
    std::vector<TileState> tiles;

    bool caught = false;  // listening and caught up: what the wall shows is live
    bool name_checked = false;
    bool reachable = false;
    QDateTime unreachable_since;
    std::chrono::milliseconds retry = first_retry;
    QTimer reconnect;
    QTimer ticker;
    QTimer pinger;
    QElapsedTimer since_echo;
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The server's clock: its now at the last status, and the time since.
    std::optional<ServerTime> server_at_sync;
    QElapsedTimer since_sync;
    QDate day;

    // What notifications asked for, one statement of each kind at a time,
    // so that a burst costs one query per console, not one per notification.
    std::set<std::string> readings_due;
    bool readings_busy = false;
    bool status_due = false;
    bool status_busy = false;
    bool counts_due = false;
    bool counts_busy = false;

    struct Ack {
        std::string key;
        std::string comment;
    };
    std::deque<Ack> acks;
    bool ack_busy = false;
};

DeskFeed::Impl::Impl(DeskFeed* owner, std::string connection, std::string name, std::chrono::seconds period)
    : feed(owner), desk_name(std::move(name)), default_period(period), link(std::move(connection), owner)
{
    reconnect.setSingleShot(true);
    QObject::connect(&reconnect, &QTimer::timeout, feed, [this] { link.open(); });
    QObject::connect(&link, &PgLink::opened, feed, [this] { connected(); });
    QObject::connect(&link, &PgLink::lost, feed, [this](const QString& reason) { lost(reason); });
    QObject::connect(&link, &PgLink::notified, feed,
                     [this](const QString& channel, const QString& payload) { notified(channel, payload); });
    ticker.setInterval(1s);
    QObject::connect(&ticker, &QTimer::timeout, feed, [this] { tick(); });
    pinger.setInterval(echo_period);
    QObject::connect(&pinger, &QTimer::timeout, feed, [this] { ping(); });
}

// LISTEN first, so that nothing committed from now on goes unheard; then
// the catch-up by query; notifications are handled in between as they come.
void DeskFeed::Impl::connected()
{
    since_echo.start();
    link.send(listen_statement, {}, [this](const PGresult* result) {
        if (!succeeded(result)) {
            lost(QStringLiteral("LISTEN refused"));
            return;
        }
        catch_up();
    });
}

void DeskFeed::Impl::catch_up()
{
    readings_due.clear();
    readings_busy = status_busy = counts_busy = ack_busy = false;
    status_due = counts_due = false;
    day = QDate::currentDate();
    link.send(acks_statement, {text_array(book.open_keys())}, [this](const PGresult* result) { read_acks(result); });
    link.send(consoles_statement, {}, [this](const PGresult* result) {
        if (!succeeded(result)) {
            lost(QStringLiteral("console_logins unreadable"));
            return;
        }
        std::vector<std::string> consoles;
        for (int row = 0; row < PQntuples(result); ++row) {
            consoles.push_back(cell(result, row, 0));
        }
        wall.set_consoles(consoles);
        if (!name_checked) {
            name_checked = true;
            if (std::find(consoles.begin(), consoles.end(), desk_name) != consoles.end()) {
                emit feed->deskNameTaken();
            }
        }
        // Every console in full, then the wall is live: statements are answered in order.
        const std::string day_start = site_moment(local_day(day).first);
        for (const std::string& console : consoles) {
            link.send(readings_statement, {console, day_start},
                      [this, console](const PGresult* readings) { read_readings(console, readings); });
        }
        link.send(status_statement, {}, [this](const PGresult* status) { read_status(status); });
        const auto [from, to] = local_day(day);
        link.send(class_counts_sql, class_counts_parameters(from, to), [this](const PGresult* counts) {
            if (succeeded(counts)) {
                wall.set_counts(read_class_counts(counts));
            }
        });
        link.send("SELECT 1", {}, [this](const PGresult*) { caught_up(); });
    });
}

void DeskFeed::Impl::caught_up()
{
    caught = true;
    pump();
    retry = first_retry;
    if (!reachable) {
        reachable = true;
        unreachable_since = QDateTime();
        emit feed->reachabilityChanged(true, QDateTime());
    }
    tick();
    send_acks();
}

void DeskFeed::Impl::lost(const QString& reason)
{
    caught = false;
    readings_busy = status_busy = counts_busy = ack_busy = false;
    if (reachable || unreachable_since.isNull()) {
        reachable = false;
        unreachable_since = QDateTime::currentDateTime();
        std::cerr << "Kelvaro: desk: site server unreachable: " + reason.toStdString() + "\n" << std::flush;
        emit feed->reachabilityChanged(false, unreachable_since);
    }
    link.close();
    reconnect.start(retry);
    retry = std::min<std::chrono::milliseconds>(retry * 2, last_retry);
}

void DeskFeed::Impl::notified(const QString& channel, const QString& payload)
{
    const std::string what = payload.toStdString();
    if (channel == QLatin1String(echo_channel)) {
        if (payload == token) {
            since_echo.restart();
        }
        return;
    }
    if (channel == QLatin1String(readings_channel)) {
        readings_due.insert(what);
        counts_due = true;
    } else if (channel == QLatin1String(status_channel)) {
        status_due = true;
    } else if (channel == QLatin1String(acks_channel)) {
        // A hint only, as any login may notify: the table says whether it is so.
        link.send(ack_check_statement, {what}, [this](const PGresult* result) { read_acks(result); });
    }
    pump();
}

void DeskFeed::Impl::pump()
{
    if (!link.is_open()) {
        return;
    }
    if (!readings_busy && !readings_due.empty()) {
        const std::string console = *readings_due.begin();
        readings_due.erase(readings_due.begin());
        const auto& consoles = wall.consoles();
        if (std::binary_search(consoles.begin(), consoles.end(), console)) {
            readings_busy = true;
            const QDateTime day_start = local_day(QDate::currentDate()).first;
            link.send(readings_statement, {console, site_moment(day_start)},
                      [this, console](const PGresult* result) {
                          readings_busy = false;
                          read_readings(console, result);
                          pump();
                      });
        } else {
            pump();
            return;
        }
    }
    if (!status_busy && status_due) {
        status_due = false;
        status_busy = true;
        link.send(status_statement, {}, [this](const PGresult* result) {
            status_busy = false;
            read_status(result);
            pump();
        });
    }
    if (!counts_busy && counts_due) {
        counts_due = false;
        counts_busy = true;
        const auto [from, to] = local_day(QDate::currentDate());
        link.send(class_counts_sql, class_counts_parameters(from, to), [this](const PGresult* result) {
            counts_busy = false;
            if (succeeded(result)) {
                wall.set_counts(read_class_counts(result));
                refresh_tiles();
            }
            pump();
        });
    }
}

void DeskFeed::Impl::read_status(const PGresult* result)
{
    if (!succeeded(result) || PQntuples(result) == 0) {
        return;
    }
    server_at_sync = moment_of(cell(result, 0, 0));
    since_sync.start();
    for (int row = 0; row < PQntuples(result); ++row) {
        if (PQgetisnull(result, row, 1)) {
            continue;
        }
        ConsoleStatus status;
        status.last_seen = moment_of(cell(result, row, 2));
        status.link = link_of(cell(result, row, 3));
        status.link_since = moment_of(cell(result, row, 4));
        status.waiting = std::stoi(cell(result, row, 5));
        if (!PQgetisnull(result, row, 6)) {
            status.stopped_at = moment_of(cell(result, row, 6));
        }
        status.online_since = moment_of(cell(result, row, 7));
        status.period = PQgetisnull(result, row, 8) ? default_period
                                                    : std::chrono::seconds(std::stoi(cell(result, row, 8)));
        wall.set_status(cell(result, row, 1), status);
    }
    tick();
}

void DeskFeed::Impl::read_readings(const std::string& console, const PGresult* result)
{
    if (!succeeded(result)) {
        return;
    }
    std::optional<LastReading> last;
    for (int row = 0; row < PQntuples(result); ++row) {
        if (cell(result, row, 0) == "last") {
            last = LastReading{cell(result, row, 4), cell(result, row, 2), cell(result, row, 3), cell(result, row, 5)};
        } else {
            raise({DeskAlarm::Kind::high, cell(result, row, 1), console, cell(result, row, 4), cell(result, row, 3),
                   person_named(cell(result, row, 6))});
        }
    }
    wall.set_last(console, last);
    refresh_tiles();
}

void DeskFeed::Impl::read_acks(const PGresult* result)
{
    if (!succeeded(result)) {
        return;
    }
    for (int row = 0; row < PQntuples(result); ++row) {
        acknowledged(cell(result, row, 0));
    }
}

void DeskFeed::Impl::acknowledged(const std::string& key)
{
    if (book.acknowledge(key)) {
        refresh_tiles();
        emit feed->alarmAcknowledged(QString::fromStdString(key));
    }
}

void DeskFeed::Impl::raise(const DeskAlarm& alarm)
{
    if (book.raise(alarm)) {
        refresh_tiles();
        emit feed->alarmRaised(alarm);
    }
}

// One at a time; one the link dropped goes again after the next catch-up.
void DeskFeed::Impl::send_acks()
{
    if (!caught || ack_busy || acks.empty()) {
        return;
    }
    const Ack ack = acks.front();
    const std::optional<DeskAlarm> alarm = book.open_alarm(ack.key);
    if (!alarm) {
        // Another desk's acknowledgement came first.
        acks.pop_front();
        send_acks();
        return;
    }
    ack_busy = true;
    link.send(ack_statement,
              {ack.key, alarm->console, desk_name, ack.comment, std::string(audit_action::alarm_acknowledged)},
              [this, key = ack.key](const PGresult* result) {
                  ack_busy = false;
                  acks.pop_front();
                  if (!succeeded(result)) {
                      // The site will not take it (a login without the right): the
                      // alarm stays open here, and the reason is told, with no data.
                      const std::string reason = result != nullptr ? result_error(result).what() : "no answer";
                      std::cerr << "Kelvaro: desk: acknowledgement refused: " + reason + "\n" << std::flush;
                      emit feed->acknowledgementRefused(QString::fromStdString(key), QString::fromStdString(reason));
                  } else {
                      link.send("SELECT pg_notify($1, $2)", {acks_channel, key});
                      acknowledged(key);
                  }
                  send_acks();
              });
}

void DeskFeed::Impl::ping()
{
    if (!caught) {
        return;
    }
    link.send("SELECT pg_notify($1, $2)", {echo_channel, token.toStdString()});
    // Now and then in full, for what no notification tells: a console added
    // or removed, a clock's drift.
    link.send(consoles_statement, {}, [this](const PGresult* result) {
        if (!succeeded(result)) {
            return;
        }
        std::vector<std::string> consoles;
        for (int row = 0; row < PQntuples(result); ++row) {
            consoles.push_back(cell(result, row, 0));
        }
        if (consoles != wall.consoles()) {
            wall.set_consoles(consoles);
            readings_due.insert(consoles.begin(), consoles.end());
            counts_due = true;
        }
        status_due = true;
        pump();
    });
}

void DeskFeed::Impl::tick()
{
    if (link.is_open() && since_echo.isValid() && std::chrono::milliseconds(since_echo.elapsed()) > echo_limit) {
        lost(QStringLiteral("no echo from the server for 20 s"));
        return;
    }
    if (caught && day != QDate::currentDate()) {
        // A new day: the last readings and counts start again.
        day = QDate::currentDate();
        readings_due.insert(wall.consoles().begin(), wall.consoles().end());
        counts_due = true;
        pump();
    }
    if (caught && server_at_sync) {
        for (const DeskAlarm& alarm : book.wall_alarms(wall, server_now(), local_time_text)) {
            raise(alarm);
        }
    }
    refresh_tiles();
}

void DeskFeed::Impl::refresh_tiles()
{
    wall.set_high_open(book.consoles_with_open_high());
    std::vector<TileState> now = wall.tiles(server_now());
    if (now != tiles) {
        tiles = std::move(now);
        emit feed->tilesChanged();
    }
}

ServerTime DeskFeed::Impl::server_now() const
{
    if (!server_at_sync) {
        return std::chrono::time_point_cast<ServerTime::duration>(std::chrono::system_clock::now());
    }
    return *server_at_sync + std::chrono::duration_cast<ServerTime::duration>(std::chrono::milliseconds(since_sync.elapsed()));
}

DeskFeed::DeskFeed(std::string desk_connection, std::string desk_name, std::chrono::seconds heartbeat_period,
                   QObject* parent)
    : QObject(parent),
      impl_(std::make_unique<Impl>(this, std::move(desk_connection), std::move(desk_name), heartbeat_period))
{
    qRegisterMetaType<DeskAlarm>();
}

DeskFeed::~DeskFeed() = default;

void DeskFeed::start()
{
    impl_->ticker.start();
    impl_->pinger.start();
    impl_->link.open();
}

const std::vector<TileState>& DeskFeed::tiles() const
{
    return impl_->tiles;
}

void DeskFeed::acknowledge(const std::string& key, const std::string& comment)
{
    if (!impl_->book.is_open(key)) {
        return;
    }
    for (const Impl::Ack& queued : impl_->acks) {
        if (queued.key == key) {
            return;
        }
    }
    impl_->acks.push_back({key, comment});
    impl_->send_acks();
}
