#include "desk/desk_feed.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <utility>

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
// Every this long while listening, the echo; and once live, the site asked
// again for all a lost notification would hide: HIGHs, the acknowledgements
// of the alarms open here, every console's status, last reading and counts.
constexpr auto round_period = 10s;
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
    "floor(extract(epoch FROM s.online_since) * 1000)::bigint, s.heartbeat_seconds, s.clock_offset_ms "
    "FROM (VALUES (1)) AS n LEFT JOIN console_status s ON true";

// The newest reading the site stored today of every console ($1 true) or
// of those of $2, a row each, NULLs when none. By the server's moment: a
// console's clock may be a day off, its outbox hours late. $3: the day's
// first moment.
constexpr const char* last_statement =
    "SELECT l.console, r.class, r.temperature, r.time, r.color FROM console_logins l LEFT JOIN LATERAL ("
    "SELECT coalesce(class, '') AS class, coalesce(temperature::text, temp, '') AS temperature, "
    "coalesce(time, '') AS time, coalesce(color, '') AS color FROM readings "
    "WHERE console = l.console AND stored_at >= $3::timestamptz ORDER BY stored_at DESC LIMIT 1) r ON true "
    "WHERE $1::boolean OR l.console = ANY($2::text[])";

// The site's HIGHs stored in the last 12 hours that no desk has
// acknowledged, whatever the console's clock said when it took them. No
// cursor: the whole window is asked each time and the alarm book drops what
// it raised, so a reading whose transaction committed late is never skipped.
constexpr const char* highs_statement =
    "SELECT r.reading_id::text, r.console, coalesce(r.temperature::text, r.temp, ''), coalesce(r.time, ''), "
    "coalesce(r.date, ''), coalesce(r.name, ''), floor(extract(epoch FROM r.taken_at) * 1000)::bigint "
    "FROM readings r JOIN console_logins l ON l.console = r.console "
    "WHERE r.class = 'HIGH' AND r.stored_at > now() - interval '12 hours' "
    "AND NOT EXISTS (SELECT 1 FROM alarm_acks a WHERE a.alarm_key = r.reading_id::text) "
    "ORDER BY r.stored_at";

constexpr const char* acks_statement = "SELECT alarm_key FROM alarm_acks WHERE alarm_key = ANY($1::text[])";

// The acknowledgement and its audit row in one statement, so one
// transaction; a second desk's acknowledgement of the same alarm adds
// neither. The audit row names the desk and the alarm's key, no one's data.
// The site's trigger tells every desk, in the same transaction.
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

QDateTime local_moment(ServerTime moment)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

// An alarm's moment, with its date when not today.
std::string local_time_text(ServerTime moment)
{
    const QDateTime at = local_moment(moment);
    const bool today = at.date() == QDate::currentDate();
    return at.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd-MM-yyyy HH:mm:ss")).toStdString();
}

std::vector<std::string> first_column(const PGresult* result)
{
    std::vector<std::string> cells;
    for (int row = 0; row < PQntuples(result); ++row) {
        cells.push_back(cell(result, row, 0));
    }
    return cells;
}

// What the next round asks the site. Notifications only add to it, so that
// a flood of them costs one round, not one query each.
struct Due {
    bool console_list = false;
    bool every_last = false;          // every console's last reading
    std::set<std::string> last;       // these consoles' last reading
    bool highs = false;
    bool counts = false;
    bool status = false;
    std::set<std::string> acks;       // keys whose acknowledgement is looked for

    bool empty() const
    {
        return !console_list && !every_last && last.empty() && !highs && !counts && !status && acks.empty();
    }
};

}  // namespace

struct DeskFeed::Impl {
    Impl(DeskFeed* owner, std::string connection, std::string name, std::chrono::seconds period);

    void connected();
    void lost(const QString& reason);
    void notified(const QString& channel, const QString& payload);
    void ask();
    void answered();
    void read_consoles(const PGresult* result);
    void read_status(const PGresult* result);
    void read_last(const PGresult* result);
    void read_highs(const PGresult* result);
    void read_acks(const std::set<std::string>& asked, const PGresult* result);
    void periodic();
    void ask_everything();
    void tick();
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

    bool reachable = false;
    QDateTime unreachable_since;
    std::chrono::milliseconds retry = first_retry;
    QTimer reconnect;
    QTimer ticker;
    QTimer rounds;
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The server's clock: its now at the last status, and the time since.
    std::optional<ServerTime> server_at_sync;
    QElapsedTimer since_sync;
    QDate day;

    // One link's life, begun afresh whenever a link opens or is lost: its
    // statements' answers die with it.
    struct Session {
        bool listening = false;
        bool live = false;        // its first round answered: what the wall shows is live
        QElapsedTimer since_echo;
        Due due;
        int awaited = 0;          // answers the round in flight still awaits
        // Offline and scanner alarms waiting for the site to say whether a
        // desk acknowledged them already.
        std::map<std::string, DeskAlarm> unchecked;
        bool ack_busy = false;
    };
    Session session;

    struct Ack {
        std::string key;
        std::string comment;
    };
    std::deque<Ack> acks;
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
    rounds.setInterval(round_period);
    QObject::connect(&rounds, &QTimer::timeout, feed, [this] { periodic(); });
}

// LISTEN first, so that nothing committed from now on goes unheard; then
// the first round asks for everything, and its answers make the wall live;
// notifications are gathered meanwhile.
void DeskFeed::Impl::connected()
{
    session = {};
    session.since_echo.start();
    day = QDate::currentDate();
    link.send(listen_statement, {}, [this](const PGresult* result) {
        if (!succeeded(result)) {
            lost(QStringLiteral("LISTEN refused"));
            return;
        }
        session.listening = true;
        ask_everything();
    });
}

void DeskFeed::Impl::lost(const QString& reason)
{
    session = {};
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

// A hint only, as any login may notify: what it names is asked of the site.
// Only names the desk knows are kept, so that a flood cannot grow the round.
void DeskFeed::Impl::notified(const QString& channel, const QString& payload)
{
    const std::string what = payload.toStdString();
    Due& due = session.due;
    if (channel == QLatin1String(echo_channel)) {
        if (payload == token) {
            session.since_echo.restart();
        }
        return;
    }
    if (channel == QLatin1String(readings_channel)) {
        const auto& consoles = wall.consoles();
        if (std::binary_search(consoles.begin(), consoles.end(), what)) {
            due.last.insert(what);
            due.highs = due.counts = true;
        }
    } else if (channel == QLatin1String(status_channel)) {
        due.status = true;
    } else if (channel == QLatin1String(acks_channel)) {
        if (book.is_open(what)) {
            due.acks.insert(what);
        }
    }
    ask();
}

// One round at a time: what is due goes in one statement of each kind, and
// what comes due meanwhile waits for the next round.
void DeskFeed::Impl::ask()
{
    if (!session.listening || session.awaited > 0 || session.due.empty()) {
        return;
    }
    const Due due = std::exchange(session.due, {});
    const auto send = [this](const char* sql, std::vector<std::string> values, auto read) {
        ++session.awaited;
        link.send(sql, std::move(values), [this, read](const PGresult* result) {
            read(result);
            answered();
        });
    };
    if (due.console_list) {
        send(consoles_statement, {}, [this](const PGresult* result) { read_consoles(result); });
    }
    if (due.status) {
        send(status_statement, {}, [this](const PGresult* result) { read_status(result); });
    }
    const auto [day_start, day_end] = local_day(day);
    if (due.every_last || !due.last.empty()) {
        send(last_statement,
             {due.every_last ? "true" : "false", text_array({due.last.begin(), due.last.end()}),
              site_moment(day_start)},
             [this](const PGresult* result) { read_last(result); });
    }
    if (due.counts) {
        send(stored_counts_sql, class_counts_parameters(day_start, day_end), [this](const PGresult* result) {
            if (succeeded(result)) {
                wall.set_counts(read_class_counts(result));
            }
        });
    }
    if (due.highs) {
        send(highs_statement, {}, [this](const PGresult* result) { read_highs(result); });
    }
    if (!due.acks.empty()) {
        send(acks_statement, {text_array({due.acks.begin(), due.acks.end()})},
             [this, asked = due.acks](const PGresult* result) { read_acks(asked, result); });
    }
}

void DeskFeed::Impl::answered()
{
    if (--session.awaited > 0) {
        return;
    }
    if (!session.live) {
        session.live = true;
        retry = first_retry;
        if (!reachable) {
            reachable = true;
            unreachable_since = QDateTime();
            emit feed->reachabilityChanged(true, QDateTime());
        }
        send_acks();
    }
    tick();
    ask();
}
void DeskFeed::Impl::read_consoles(const PGresult* result)
{
    if (!succeeded(result)) {
        return;
    }
    std::vector<std::string> consoles = first_column(result);
    if (consoles != wall.consoles()) {
        // A console added or removed: the others' tiles are asked for in full too.
        wall.set_consoles(std::move(consoles));
        session.due.every_last = session.due.counts = true;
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
                                                    : std::chrono::seconds(std::stoll(cell(result, row, 8)));
        if (!PQgetisnull(result, row, 9)) {
            status.clock_offset = std::chrono::milliseconds(std::stoll(cell(result, row, 9)));
        }
        wall.set_status(cell(result, row, 1), status);
    }
}

void DeskFeed::Impl::read_last(const PGresult* result)
{
    if (!succeeded(result)) {
        return;
    }
    for (int row = 0; row < PQntuples(result); ++row) {
        std::optional<LastReading> last;
        if (!PQgetisnull(result, row, 1)) {
            last = LastReading{cell(result, row, 3), cell(result, row, 1), cell(result, row, 2), cell(result, row, 4)};
        }
        wall.set_last(cell(result, row, 0), last);
    }
}

// The reading's own time, as its console showed it, and its date too when
// it was not taken today.
void DeskFeed::Impl::read_highs(const PGresult* result)
{
    if (!succeeded(result)) {
        return;
    }
    for (int row = 0; row < PQntuples(result); ++row) {
        const bool today = local_moment(moment_of(cell(result, row, 6))).date() == QDate::currentDate();
        const std::string time = today ? cell(result, row, 3) : cell(result, row, 4) + " " + cell(result, row, 3);
        raise({DeskAlarm::Kind::high, cell(result, row, 0), cell(result, row, 1), time, cell(result, row, 2),
               person_named(cell(result, row, 5))});
    }
}

// Of the keys asked, those the site holds are acknowledged; an offline or
// scanner alarm it does not hold is raised now.
void DeskFeed::Impl::read_acks(const std::set<std::string>& asked, const PGresult* result)
{
    if (!succeeded(result)) {
        return;
    }
    const std::vector<std::string> held = first_column(result);
    for (const std::string& key : held) {
        acknowledged(key);
    }
    for (const std::string& key : asked) {
        const auto unchecked = session.unchecked.find(key);
        if (unchecked != session.unchecked.end()) {
            if (std::find(held.begin(), held.end(), key) == held.end()) {
                raise(unchecked->second);
            }
            session.unchecked.erase(unchecked);
        }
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

// One at a time; one the link dropped goes again once the next link is live.
void DeskFeed::Impl::send_acks()
{
    if (!session.live || session.ack_busy || acks.empty()) {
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
    session.ack_busy = true;
    link.send(ack_statement,
              {ack.key, alarm->console, desk_name, ack.comment, std::string(audit_action::alarm_acknowledged)},
              [this, key = ack.key](const PGresult* result) {
                  session.ack_busy = false;
                  acks.pop_front();
                  if (!succeeded(result)) {
                      // The site will not take it (a login without the right): the
                      // alarm stays open here, and the reason is told, with no data.
                      const std::string reason = result != nullptr ? result_error(result).what() : "no answer";
                      std::cerr << "Kelvaro: desk: acknowledgement refused: " + reason + "\n" << std::flush;
                  } else {
                      acknowledged(key);
                  }
                  send_acks();
              });
}

// The echo whenever the link listens, however long a round takes; once
// live, everything asked again, for what a lost notification would hide and
// what no notification tells (a console added or removed, a clock's drift).
void DeskFeed::Impl::periodic()
{
    if (session.listening) {
        link.send("SELECT pg_notify($1, $2)", {echo_channel, token.toStdString()});
    }
    if (session.live) {
        ask_everything();
    }
}

void DeskFeed::Impl::ask_everything()
{
    Due& due = session.due;
    due.console_list = due.every_last = due.highs = due.counts = due.status = true;
    const std::vector<std::string> open = book.open_keys();
    due.acks.insert(open.begin(), open.end());
    ask();
}

void DeskFeed::Impl::tick()
{
    if (link.is_open() && session.since_echo.isValid()
        && std::chrono::milliseconds(session.since_echo.elapsed()) > echo_limit) {
        lost(QStringLiteral("no echo from the server for 20 s"));
        return;
    }
    if (session.live && day != QDate::currentDate()) {
        // A new day: the last readings and counts start again.
        day = QDate::currentDate();
        session.due.every_last = session.due.counts = true;
    }
    if (session.live && server_at_sync) {
        for (const DeskAlarm& alarm : book.wall_alarms(wall, server_now(), local_time_text)) {
            if (session.unchecked.emplace(alarm.key, alarm).second) {
                session.due.acks.insert(alarm.key);
            }
        }
    }
    ask();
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
    impl_->rounds.start();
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
