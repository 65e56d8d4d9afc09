// The desk's feed against a real server: consoles forward, the feed's
// tiles and alarms follow, through lost links and a server restart.
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "desk_rig.h"

using namespace std::chrono_literals;

namespace {

// Upper limit for the waits on live updates. The QTRY macros poll and go on as soon as their
// condition holds, so a generous value costs time only when a test is about to fail.
constexpr int live_ms = 30000;

// Gives the reading_id only when exactly one reading carries the name; none or several give an
// empty string. link_lost polls it for a non-empty result to learn that a reading has reached the
// site.
std::string reading_key(PgServer& server, const std::string& database, const std::string& name)
{
    const std::vector<std::string> ids =
        server.query(database, "SELECT reading_id FROM readings WHERE name = $1", {name});
    return ids.size() == 1 ? ids[0] : std::string();
}

// Counts the alarms raised with this one key and leaves out others in the same spy, so "raised
// once" can be told from "raised twice" whatever else the feed reported meanwhile.
int raised(const QSignalSpy& spy, const std::string& key)
{
    int count = 0;
    for (const QList<QVariant>& signal : spy) {
        count += signal.at(0).value<DeskAlarm>().key == key ? 1 : 0;
    }
    return count;
}

// Looks at the latest signal alone. Before the first signal it is false for both values of
// `reachable`, so waiting for false waits for a signal that says so, not for mere silence.
bool now_reachable(const QSignalSpy& spy, bool reachable)
{
    return !spy.isEmpty() && spy.last().at(0).toBool() == reachable;
}

// A HIGH stored now by the site's owner, taken `taken` ago by the console's
// clock ("1 day", "13 hours"), with that clock's time and date texts.
void store_high(PgServer& server, const std::string& site, const std::string& console, const std::string& taken,
                const std::string& name)
{
    // Runs before the insert and for the moment the reading will carry, not for today: "13 hours"
    // or "1 day" back can fall in the previous month.
    server.query(site, "SELECT kelvaro_month_partition(now() - $1::interval)", {taken});
    // One subselect yields t, and taken_at and both texts come from it, so they can't disagree.
    // Stored at 09:00 with "13 hours", the reading has the time 20:00:00 and the date of the day
    // before.
    server.query(site,
                 "INSERT INTO readings (reading_id, console, taken_at, temperature, unit, class, name, temp, status, "
                 "time, date, color) SELECT gen_random_uuid(), $1, t, 38.4, 'C', 'HIGH', $2, '38.4°C', 'HIGH', "
                 "to_char(t, 'HH24:MI:SS'), to_char(t, 'DD-MM-YYYY'), '#ff0000' "
                 "FROM (SELECT now() - $3::interval AS t) AS taken",
                 {console, name, taken});
}

// A status row as the site's owner forges it: every moment as given, the
// server's stamping set aside.
void forge_status(PgServer& server, const std::string& site, const std::string& values)
{
    // The switch holds for the whole table and every session, not for this insert alone, so the
    // trigger is enabled again right after it; otherwise rows written later by real consoles would
    // go unstamped too.
    server.query(site, "ALTER TABLE console_status DISABLE TRIGGER console_status_seen");
    // The values are spliced in as SQL rather than bound as parameters, which lets a caller write
    // now() - interval '13 hours' and pass several bracketed rows at once. They must follow the
    // column order given here.
    server.query(site, "INSERT INTO console_status (console, last_seen, link, link_since, waiting, clock_offset_ms, "
                       "stopped_at, online_since, heartbeat_seconds) VALUES " + values);
    server.query(site, "ALTER TABLE console_status ENABLE TRIGGER console_status_seen");
}

// Keeps the order of raising and any duplicates, so the size of the result also shows an alarm
// raised twice.
std::vector<std::string> keys_of(const QSignalSpy& spy)
{
    std::vector<std::string> keys;
    for (const QList<QVariant>& signal : spy) {
        keys.push_back(signal.at(0).value<DeskAlarm>().key);
    }
    return keys;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows its namesake runs with. Each test sets up a site of its own with new_desk_site
// and builds its feeds and consoles as locals; what they share is the server and its roles. Most
// checks poll with a time limit, because feed and consoles work while the event loop runs.
class DeskFeedTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test.
    void initTestCase() { server_ = start_site_server(); }

    // Three consoles forward; the wall's tiles say so, in name order.
    void tiles_tell_each_console()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 1s);
        feed.start();
        const auto gate1 = site_console(*server_, site, "gate_a", "gate-1");
        const auto gate2 = site_console(*server_, site, "gate_b", "gate-2");
        const auto gate3 = site_console(*server_, site, "gate_c", "gate-3");
        QVERIFY(gate1->start() && gate2->start() && gate3->start());
        // Reported straight to the forwarder, with no device involved, and for gate-1 alone: the
        // other two tiles must go on saying "scanner none".
        gate1->site()->forwarder->scanner_link_changed(ScannerLink::connected);
        const ReadingRecord normal = reading_now("36.6°C", "NORMAL", "#58ff42");
        gate1->record(normal);
        // The very same record, time included, is recorded again. It must count as a second
        // reading, hence "today 2" and "normal 2" below, and not be folded into the first.
        gate1->record(normal);
        const ReadingRecord slight = reading_now("37.6°C", "SLIGHT", "#fffc00");
        gate2->record(slight);

        QTRY_COMPARE_WITH_TIMEOUT(tile_of(feed, "gate-1"),
                                  "online, scanner connected, 0 waiting, last " + normal.time
                                      + " NORMAL 36.6, today 2: low 0, normal 2, slight 0, high 0",
                                  live_ms);
        QTRY_COMPARE_WITH_TIMEOUT(tile_of(feed, "gate-2"),
                                  "online, scanner none, 0 waiting, last " + slight.time
                                      + " SLIGHT 37.6, today 1: low 0, normal 0, slight 1, high 0",
                                  live_ms);
        // gate-3 has recorded nothing, so its tile can rest on its status alone: "last none" and
        // zero counts rather than no tile.
        QTRY_COMPARE_WITH_TIMEOUT(tile_of(feed, "gate-3"),
                                  std::string("online, scanner none, 0 waiting, last none, "
                                              "today 0: low 0, normal 0, slight 0, high 0"),
                                  live_ms);
        std::vector<std::string> order;
        for (const TileState& tile : feed.tiles()) {
            order.push_back(tile.console);
        }
        QCOMPARE(order, (std::vector<std::string>{"gate-1", "gate-2", "gate-3"}));
    }

    // A HIGH reaches both desks once; one desk's acknowledgement closes it
    // at the other, is kept with an audit row that names no one, and a desk
    // started later does not raise it again.
    void high_raised_everywhere_and_acknowledged_once()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed first(server_->connection_string(site, desk_login), "desk-1", 1s);
        DeskFeed second(server_->connection_string(site, desk_login), "desk-2", 1s);
        // The spies are attached before start(), so a signal sent as early as that is caught too.
        // The exact counts at the end depend on missing none.
        QSignalSpy first_up(&first, &DeskFeed::reachabilityChanged);
        QSignalSpy second_up(&second, &DeskFeed::reachabilityChanged);
        QSignalSpy first_alarms(&first, &DeskFeed::alarmRaised);
        QSignalSpy second_alarms(&second, &DeskFeed::alarmRaised);
        QSignalSpy second_acks(&second, &DeskFeed::alarmAcknowledged);
        first.start();
        second.start();
        // Both desks must be connected before the HIGH is recorded; otherwise the delay measured
        // below would include their connecting, and the alarm could come from their first look at
        // the site.
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(first_up, true) && now_reachable(second_up, true), live_ms);
        const auto gate = site_console(*server_, site, "gate_a", "gate-1");
        QVERIFY(gate->start());

        const ReadingRecord high = reading_now("38.4°C", "HIGH", "#ff0000", "Ana Ruiz");
        gate->record(high);
        QTRY_VERIFY_WITH_TIMEOUT(!first_alarms.isEmpty() && !second_alarms.isEmpty(), live_ms);
        // Read once both spies have fired, so it covers the slower desk and the polling step of
        // the wait. It is this process's clock set against the server's stored_at, so the
        // difference means something only while the two agree: 5000 and 5400 would give 400 ms.
        const qint64 raised_at = QDateTime::currentMSecsSinceEpoch();
        const std::string key = reading_key(*server_, site, "Ana Ruiz");
        // From the batch's transaction start, so at least commit to signal.
        const qint64 stored_at = std::stoll(server_->query(
            site, "SELECT floor(extract(epoch FROM stored_at) * 1000)::bigint FROM readings")[0]);
        qInfo("HIGH: commit to alarmRaised at most %lld ms", raised_at - stored_at);
        QVERIFY(raised_at - stored_at < 10000);

        const DeskAlarm alarm = first_alarms.first().at(0).value<DeskAlarm>();
        QCOMPARE(alarm.kind, DeskAlarm::Kind::high);
        // For a HIGH the alarm's key is the reading_id itself, with no prefix, unlike the keys of
        // offline and scanner alarms, which begin with their kind and console.
        QCOMPARE(alarm.key, key);
        QCOMPARE(alarm.console, std::string("gate-1"));
        QCOMPARE(alarm.time, high.time);
        // The number alone: the console recorded "38.4°C", and the alarm carries it without the
        // unit.
        QCOMPARE(alarm.temperature, std::string("38.4"));
        QCOMPARE(alarm.person, std::string("Ana Ruiz"));
        // Checked before the acknowledgement, so that the false awaited later is a real change.
        // Index 0 is gate-1, the one console at this site.
        QVERIFY(second.tiles().at(0).high_open);

        QElapsedTimer ack_time;
        ack_time.start();
        first.acknowledge(key, "seen at the door");
        QTRY_COMPARE_WITH_TIMEOUT(second_acks.size(), 1, live_ms);
        qInfo("acknowledgement at one desk to the other: %lld ms", ack_time.elapsed());
        QCOMPARE(second_acks.first().at(0).toString().toStdString(), key);
        // Polled on its own, since the tile need not change at the same moment as the signal
        // arrives.
        QTRY_VERIFY_WITH_TIMEOUT(!second.tiles().at(0).high_open, live_ms);
        // acknowledge() was given only a key and a comment; the row must still name the alarm's
        // console and the acknowledging desk. The cells are joined by '|'.
        QCOMPARE(server_->query(site, "SELECT alarm_key, console, desk, comment FROM alarm_acks"),
                 std::vector<std::string>{key + "|gate-1|desk-1|seen at the door"});
        // The audit row's console column holds the desk's name here, and its detail is the alarm's
        // key alone, not the person's name or the comment.
        const std::vector<std::string> audit =
            server_->query(site, "SELECT console, action, detail FROM audit WHERE console = 'desk-1'");
        QCOMPARE(audit, std::vector<std::string>{"desk-1|alarm acknowledged|" + key});

        // Acknowledged again, at the other desk: nothing more is written.
        second.acknowledge(key, "again");
        // Nothing is meant to happen, so there is no condition to poll for; a fixed pause gives an
        // unwanted second write time to show.
        QTest::qWait(1000);
        // Counts the whole table without a filter, so a row written under desk-2's name would be
        // found as well.
        QCOMPARE(server_->query(site, "SELECT count(*) FROM audit")[0], std::string("1"));

        DeskFeed later(server_->connection_string(site, desk_login), "desk-3", 1s);
        QSignalSpy later_up(&later, &DeskFeed::reachabilityChanged);
        QSignalSpy later_alarms(&later, &DeskFeed::alarmRaised);
        later.start();
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(later_up, true), live_ms);
        // Being reachable doesn't prove that the feed has finished with the alarms it found, so it
        // gets a further moment before the count of 0 is believed.
        QTest::qWait(1500);
        QCOMPARE(raised(later_alarms, key), 0);
        QCOMPARE(raised(first_alarms, key), 1);
        QCOMPARE(raised(second_alarms, key), 1);
    }

    // A HIGH with no one's badge keeps the edition's placeholder as its
    // name at the site: the alarm names no one rather than "NAME".
    void placeholder_names_no_person_data()
    {
        QTest::addColumn<QString>("stored_name");
        // The desk is set up alike for both rows, so it must know either language's placeholder
        // without being told which edition the console runs.
        QTest::newRow("English") << "NAME";
        QTest::newRow("Spanish") << "NOMBRE";
    }

    void placeholder_names_no_person()
    {
        QFETCH(QString, stored_name);
        const std::string site = new_desk_site(*server_);
        DeskFeed desk(server_->connection_string(site, desk_login), "desk-1", 1s);
        QSignalSpy alarms(&desk, &DeskFeed::alarmRaised);
        desk.start();
        const auto gate = site_console(*server_, site, "gate_a", "gate-1");
        QVERIFY(gate->start());
        gate->record(reading_now("38.4°C", "HIGH", "#ff0000", stored_name.toStdString()));
        QTRY_VERIFY_WITH_TIMEOUT(!alarms.isEmpty(), live_ms);
        QCOMPARE(alarms.first().at(0).value<DeskAlarm>().person, std::string());
    }

    // The desk's link lost, its login refused meanwhile: the feed says so,
    // a HIGH committed meanwhile is raised once it is back, and the HIGH
    // raised before is not raised again.
    void link_lost_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("backend terminated") << false;
        QTest::newRow("server restarted") << true;
    }
    void link_lost()
    {
        QFETCH(bool, restart);
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 1s);
        QSignalSpy reachability(&feed, &DeskFeed::reachabilityChanged);
        QSignalSpy alarms(&feed, &DeskFeed::alarmRaised);
        feed.start();
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), live_ms);
        const auto gate = site_console(*server_, site, "gate_a", "gate-1");
        QVERIFY(gate->start());
        gate->record(reading_now("38.9°C", "HIGH", "#ff0000", "before"));
        QTRY_COMPARE_WITH_TIMEOUT(alarms.size(), 1, live_ms);
        const std::string before = reading_key(*server_, site, "before");

        // NOLOGIN refuses new connections but leaves open ones alone, so the link still has to be
        // cut below. The order matters: cut first, the feed could be back before the refusal took
        // hold, and there would be no outage to see. The role's setting is stored by the server
        // and so outlasts a restart.
        server_->query("postgres", "ALTER ROLE " + desk_login + " NOLOGIN");
        if (restart) {
            server_->stop();
            server_->start();
        } else {
            // Ends the desk's sessions only, so the console's own link stays up in this row. In
            // the restart row the console loses its link as well and has to recover before
            // "meanwhile" can be stored.
            server_->query("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                       "WHERE usename = '" + desk_login + "'");
        }
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, false), live_ms);
        // The signal's second argument is a moment, and it must be set when the feed reports the
        // link lost.
        QVERIFY(!reachability.last().at(1).toDateTime().isNull());
        gate->record(reading_now("39.1°C", "HIGH", "#ff0000", "meanwhile"));
        // Asked through the server's own connection, since the desk can't log in. The reading has
        // to be committed during the outage, or the test would show ordinary delivery instead of
        // catching up.
        QTRY_VERIFY_WITH_TIMEOUT(!reading_key(*server_, site, "meanwhile").empty(), live_ms);
        const std::string meanwhile = reading_key(*server_, site, "meanwhile");
        QCOMPARE(raised(alarms, meanwhile), 0);

        // The role belongs to the server and not to this site, so the tests that follow need its
        // login back too.
        server_->query("postgres", "ALTER ROLE " + desk_login + " LOGIN");
        QElapsedTimer back;
        back.start();
        // A tighter limit than live_ms: the feed has to retry often enough to be back within 10 s
        // of being let in.
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), 10000);
        qInfo("back %lld ms after the login was allowed again", back.elapsed());
        QTRY_COMPARE_WITH_TIMEOUT(raised(alarms, meanwhile), 1, live_ms);
        // The wait above ends at the first raise and would miss a second one. After this pause
        // both keys are counted again, "before" included, which the feed meets once more on
        // reconnecting.
        QTest::qWait(1500);
        QCOMPARE(raised(alarms, meanwhile), 1);
        QCOMPARE(raised(alarms, before), 1);
    }

    // A console whose clock is a day behind: its HIGH is raised all the
    // same, with its date, as is one that reached the site 13 hours after
    // it was taken; its tile counts them, and says how far off its clock is.
    void clock_behind_raised()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 1s);
        QSignalSpy reachability(&feed, &DeskFeed::reachabilityChanged);
        QSignalSpy alarms(&feed, &DeskFeed::alarmRaised);
        feed.start();
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), live_ms);
        // -86400000 ms is 24 * 3600 * 1000, one day behind. Nothing refreshes this forged row, so
        // its heartbeat is set to 3600 s: the console would turn stale only after three hours, and
        // no offline alarm can upset the count of two.
        forge_status(*server_, site, "('gate-1', now(), 'none', now(), 0, -86400000, NULL, now(), 3600)");
        store_high(*server_, site, "gate-1", "1 day", "behind");
        // gate-2 has no status row at all, only this reading, and its HIGH must be raised even so.
        store_high(*server_, site, "gate-2", "13 hours", "late");
        QTRY_COMPARE_WITH_TIMEOUT(alarms.size(), 2, live_ms);

        // Ordered by name, "behind" comes before "late", so texts[0] below is the reading of the
        // slow clock, as "behind|date time".
        const std::vector<std::string> texts = server_->query(
            site, "SELECT name, date || ' ' || time FROM readings ORDER BY name");
        for (const QList<QVariant>& signal : alarms) {
            const DeskAlarm alarm = signal.at(0).value<DeskAlarm>();
            // The two alarms may come in either order, so the console decides which name to
            // expect.
            const std::string name = alarm.console == "gate-1" ? "behind" : "late";
            QCOMPARE(alarm.person, name);
            // The text for "late" is left unchecked because it depends on the hour of the run: 13
            // hours before 15:00 is 02:00 the same day, but before 09:00 it is 20:00 the day
            // before.
            if (name == "behind") {
                // Not taken today by its own clock: the alarm says which day.
                QCOMPARE(name + "|" + alarm.time, texts[0]);
            }
        }
        const std::string time = server_->query(site, "SELECT time FROM readings WHERE name = 'behind'")[0];
        // "today" is the console's own day. Its clock runs a day behind, so a reading taken a day
        // ago by the server's clock counts as today's, giving "today 1" and "high 1".
        QTRY_COMPARE_WITH_TIMEOUT(tile_of(feed, "gate-1"),
                                  "online, scanner none, 0 waiting, last " + time
                                      + " HIGH 38.4, today 1: low 0, normal 0, slight 0, high 1, clock 1 day behind",
                                  live_ms);
    }

    // A notification lost (a writer that died after its COMMIT, a site's
    // triggers off): the HIGH is raised, and another desk's acknowledgement
    // seen, by asking again every 10 s.
    void lost_notifications_asked_again()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 1s);
        QSignalSpy reachability(&feed, &DeskFeed::reachabilityChanged);
        QSignalSpy alarms(&feed, &DeskFeed::alarmRaised);
        QSignalSpy acks(&feed, &DeskFeed::alarmAcknowledged);
        feed.start();
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), live_ms);
        // Switched off only once the feed is connected, so the HIGH stored next can't be part of
        // what the feed reads at its start and has to be found by asking again.
        server_->query(site, "ALTER TABLE readings DISABLE TRIGGER readings_notify");
        server_->query(site, "ALTER TABLE alarm_acks DISABLE TRIGGER alarm_acks_notify");
        QElapsedTimer unannounced;
        unannounced.start();
        store_high(*server_, site, "gate-1", "1 second", "unannounced");
        // Waits longer than the 11 s allowed below, so a feed that is a little late still gets its
        // time reported before the check fails. The 11 s are the 10 s between two questions and
        // one second to spare.
        QTRY_COMPARE_WITH_TIMEOUT(alarms.size(), 1, 15000);
        qInfo("HIGH with no notification raised after %lld ms", unannounced.elapsed());
        QVERIFY(unannounced.elapsed() <= 11000);

        const std::string key = alarms.first().at(0).value<DeskAlarm>().key;
        unannounced.restart();
        // Written straight into the table under another desk's name, so this feed has no
        // acknowledge() call of its own to learn from.
        server_->query(site, "INSERT INTO alarm_acks (alarm_key, console, desk) VALUES ($1, 'gate-1', 'desk-2')",
                       {key});
        QTRY_COMPARE_WITH_TIMEOUT(acks.size(), 1, 15000);
        qInfo("acknowledgement with no notification seen after %lld ms", unannounced.elapsed());
        QVERIFY(unannounced.elapsed() <= 11000);
        QVERIFY(!feed.tiles().at(0).high_open);
    }

    // Whoever writes a reading, a status or an acknowledgement, the site
    // announces it in the writing transaction: nothing, until it commits.
    void every_writer_notifies_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("payload");
        // A reading and a status announce their console, an acknowledgement the key of its alarm.
        // The last row's key belongs to no alarm at the site, and it must be announced all the
        // same.
        QTest::newRow("reading") << "INSERT INTO readings (reading_id, console, taken_at) "
                                    "VALUES (gen_random_uuid(), 'gate-2', now())"
                                 << "kelvaro_readings" << "gate-2";
        QTest::newRow("status") << "INSERT INTO console_status (console, last_seen, link, link_since, waiting, "
                                   "online_since, heartbeat_seconds) VALUES ('gate-2', now(), 'none', now(), 0, "
                                   "now(), 10)"
                                << "kelvaro_status" << "gate-2";
        QTest::newRow("acknowledgement") << "INSERT INTO alarm_acks (alarm_key, console, desk) "
                                            "VALUES ('offline:gate-2:x', 'gate-2', 'desk-1')"
                                         << "kelvaro_acks" << "offline:gate-2:x";
    }
    void every_writer_notifies()
    {
        QFETCH(QString, sql);
        QFETCH(QString, channel);
        QFETCH(QString, payload);
        const std::string site = new_desk_site(*server_);
        // Called before the transaction opens, for the month the reading row is inserted into.
        server_->query(site, "SELECT kelvaro_month_partition(now())");
        // A bare connection instead of a DeskFeed, so the payload is seen exactly as the server
        // sends it. Outside a transaction block LISTEN takes effect at once, and so before the
        // writer begins.
        PGconn* listener = PQconnectdb(server_->connection_string(site, desk_login).c_str());
        PQclear(PQexec(listener, ("LISTEN " + channel.toStdString()).c_str()));
        PGconn* writer = PQconnectdb(server_->connection_string(site, "postgres").c_str());
        PQclear(PQexec(writer, "BEGIN"));
        PGresult* written = PQexec(writer, sql.toUtf8().constData());
        QCOMPARE(PQresultStatus(written), PGRES_COMMAND_OK);
        PQclear(written);
        std::vector<std::string> payloads;
        // PQnotifies hands out only what libpq has already read from the socket, so an empty query
        // makes the round trip first. The payloads gather in the captured vector across calls,
        // which lets the polling below keep what an earlier call heard. Each PGnotify belongs to
        // the caller and is freed here.
        const auto heard = [listener, &payloads] {
            PQclear(PQexec(listener, "SELECT 1"));
            while (PGnotify* notice = PQnotifies(listener)) {
                payloads.push_back(notice->extra);
                PQfreemem(notice);
            }
            return payloads;
        };
        // Time for a notification sent too early to arrive. PostgreSQL delivers a transaction's
        // notifications only at its commit, so nothing may be heard yet.
        QTest::qWait(200);
        QCOMPARE(heard(), std::vector<std::string>{});
        PQclear(PQexec(writer, "COMMIT"));
        PQfinish(writer);
        // Compares the whole list, so a second notification gathered by then fails the test just
        // as a missing one does.
        QTRY_COMPARE_WITH_TIMEOUT(heard(), std::vector<std::string>{payload.toStdString()}, 5000);
        PQfinish(listener);
    }

    // A gate login floods the acknowledgements' channel: the desk stays
    // live, and a HIGH stored after the flood is raised at once.
    void notification_flood_survived()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 1s);
        QSignalSpy reachability(&feed, &DeskFeed::reachabilityChanged);
        QSignalSpy alarms(&feed, &DeskFeed::alarmRaised);
        feed.start();
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), live_ms);
        // Each payload is a different number because PostgreSQL folds equal payloads on one
        // channel within a transaction into one; a constant would send a single notification
        // instead of 400000.
        const AsLogin flood = as_login(*server_, site, "gate_b",
                                       "SELECT count(pg_notify('kelvaro_acks', g::text)) "
                                       "FROM generate_series(1, 400000) AS g");
        QVERIFY(flood.ok);
        store_high(*server_, site, "gate-1", "1 second", "after the flood");
        QTRY_COMPARE_WITH_TIMEOUT(alarms.size(), 1, live_ms);
        // Past the time a dead link is noticed in.
        QTest::qWait(22000);
        // The one signal is the first "reachable". A link taken for dead and replaced during the
        // flood would have added at least a false and another true.
        QCOMPARE(reachability.size(), 1);
    }

    // A listener whose backend stops answering, its socket still open, is
    // noticed by the missing echo and replaced.
    void silent_link_noticed()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 1s);
        QSignalSpy reachability(&feed, &DeskFeed::reachabilityChanged);
        feed.start();
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), live_ms);
        const std::vector<std::string> pids = server_->query(
            "postgres", "SELECT pid FROM pg_stat_activity WHERE usename = '" + desk_login + "'");
        // The feed must hold exactly one connection; with a second one, pausing pids[0] might
        // leave the listener running.
        QCOMPARE(pids.size(), 1u);
        server_->pause_backend(pids[0], true);
        QElapsedTimer silent;
        silent.start();
        // The wait is longer than the 20.5 s allowed below, so a late discovery is still timed and
        // reported before the check fails.
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, false), 25000);
        qInfo("silent link noticed after %lld ms", silent.elapsed());
        QVERIFY(silent.elapsed() <= 20500);
        // Let run again so that no stopped process is left on the server the other tests use.
        server_->pause_backend(pids[0], false);
        QTRY_VERIFY_WITH_TIMEOUT(now_reachable(reachability, true), live_ms);
    }

    // On the server's clock: a killed console goes stale after 3
    // heartbeats, offline after 6, and raises one offline alarm; one that
    // exits cleanly is offline at once, long before it could go stale.
    void presence_follows_heartbeat()
    {
        const std::string site = new_desk_site(*server_);
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 10s);
        QSignalSpy alarms(&feed, &DeskFeed::alarmRaised);
        feed.start();
        // This Console is never started: it provides the ini file and the directory in which the
        // probe runs. The forwarding console is a separate process because only a process can be
        // killed without any chance to write its stop.
        const auto killed = site_console(*server_, site, "gate_b", "gate-2", 1);
        QProcess probe;
        probe.setWorkingDirectory(killed->path());
        probe.start(SITE_PROBE, {"record", "0"});
        QVERIFY(probe.waitForReadyRead(live_ms));
        const auto clean = site_console(*server_, site, "gate_a", "gate-1", 10);
        QVERIFY(clean->start());
        // Takes the tile's sentence up to its first comma: "online, scanner none, ..." gives
        // "online". "no tile" has no comma and comes back whole, so a missing tile simply fails to
        // match.
        const auto presence_of = [&feed](const std::string& console) {
            const std::string sentence = tile_of(feed, console);
            return sentence.substr(0, sentence.find(','));
        };
        QTRY_COMPARE_WITH_TIMEOUT(presence_of("gate-2"), std::string("online"), live_ms);
        QTRY_COMPARE_WITH_TIMEOUT(presence_of("gate-1"), std::string("online"), live_ms);

        probe.kill();
        probe.waitForFinished();
        // With a heartbeat of 1 s, stale is due after about 3 s and offline after about 6 s, each
        // well inside its wait. Between the two there must be no alarm yet.
        QTRY_COMPARE_WITH_TIMEOUT(presence_of("gate-2"), std::string("stale"), 10000);
        QCOMPARE(alarms.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(presence_of("gate-2"), std::string("offline"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(alarms.size(), 1, 5000);
        const DeskAlarm offline = alarms.first().at(0).value<DeskAlarm>();
        QCOMPARE(offline.kind, DeskAlarm::Kind::offline);
        QCOMPARE(offline.console, std::string("gate-2"));
        QVERIFY(QString::fromStdString(offline.key).startsWith("offline:gate-2:"));

        QElapsedTimer stopped;
        stopped.start();
        clean->stop();
        // Read directly after stop(), so the moment has to be stored by the time stop() returns.
        const std::string stopped_at = server_->query(
            site, "SELECT to_char(stopped_at, 'HH24:MI') FROM console_status WHERE console = 'gate-1'")[0];
        QTRY_COMPARE_WITH_TIMEOUT(presence_of("gate-1"), "stopped at " + stopped_at, 5000);
        qInfo("clean exit shown stopped after %lld ms", stopped.elapsed());
        // gate-1's heartbeat is 10 s, so silence alone would make it stale only after 30 s; below
        // 20 s the tile can only have followed the recorded stop.
        QVERIFY(stopped.elapsed() < 20000);
        // A clean stop is no fault: no alarm for it.
        QTest::qWait(1500);
        QCOMPARE(alarms.size(), 1);
    }

    // Offline and scanner alarms, however old, are raised by a desk that
    // starts, as by one that was running: once, and none a desk acknowledged.
    void restarted_desk_raises_wall_alarms()
    {
        const std::string site = new_desk_site(*server_);
        // One alarm for each console. gate-1 and gate-3 have a heartbeat of 10 s and so are
        // offline after 60 s; they were last seen 13 hours and 120 s ago. gate-2 was seen just now
        // and has a heartbeat of an hour, so only its scanner, disconnected for 13 hours, is at
        // fault.
        forge_status(*server_, site,
                     "('gate-1', now() - interval '13 hours', 'none', now() - interval '1 day', 0, 0, NULL, "
                     "now() - interval '1 day', 10), "
                     "('gate-2', now(), 'disconnected', now() - interval '13 hours', 0, 0, NULL, "
                     "now() - interval '1 day', 3600), "
                     "('gate-3', now() - interval '2 minutes', 'none', now() - interval '1 hour', 0, 0, NULL, "
                     "now() - interval '1 hour', 10)");
        // Each call builds a new feed and destroys it on return, so calling it again is a desk
        // restarted. It waits for the expected number of alarms, then a little longer to catch any
        // beyond it.
        const auto raised_by_a_desk = [this, &site](const std::string& name, int expected) {
            DeskFeed desk(server_->connection_string(site, desk_login), name, 1s);
            QSignalSpy alarms(&desk, &DeskFeed::alarmRaised);
            desk.start();
            // Fewer than expected: the comparisons below say which.
            static_cast<void>(QTest::qWaitFor([&alarms, expected] { return alarms.size() >= expected; }, live_ms));
            QTest::qWait(1500);
            std::vector<std::string> kinds;
            for (const QList<QVariant>& signal : alarms) {
                const DeskAlarm alarm = signal.at(0).value<DeskAlarm>();
                // Cuts the key at its second colon, since the rest isn't known here. In
                // "offline:gate-1:..." the first colon is at 7, the search from 8 finds the next
                // at 14, and 14 characters leave "offline:gate-1".
                kinds.push_back(alarm.key.substr(0, alarm.key.find(':', alarm.key.find(':') + 1)));
            }
            // The order in which the alarms are raised isn't part of the test, so the kinds are
            // sorted for comparison; the full keys returned beside them are not.
            std::sort(kinds.begin(), kinds.end());
            return std::pair(kinds, keys_of(alarms));
        };
        const auto [first, keys] = raised_by_a_desk("desk-1", 3);
        QCOMPARE(first, (std::vector<std::string>{"offline:gate-1", "offline:gate-3", "scanner:gate-2"}));
        const auto [again, same_keys] = raised_by_a_desk("desk-1", 3);
        QCOMPARE(again, first);
        QCOMPARE(same_keys.size(), keys.size());

        for (const std::string& key : keys) {
            if (key.starts_with("scanner:")) {
                // Acknowledged in the name of a desk that never ran: whose acknowledgement it is
                // must make no difference to desk-1.
                server_->query(site, "INSERT INTO alarm_acks (alarm_key, console, desk) VALUES ($1, 'gate-2', 'x')",
                               {key});
            }
        }
        const auto [after_ack, unused] = raised_by_a_desk("desk-1", 2);
        QCOMPARE(after_ack, (std::vector<std::string>{"offline:gate-1", "offline:gate-3"}));
    }

    // Runs statements under the real logins against rows that two live consoles have written. The
    // cases share one database and run in order, so an accepted change stays in place for those
    // after it.
    void row_level_security()
    {
        const std::string site = new_desk_site(*server_);
        const auto gate1 = site_console(*server_, site, "gate_a", "gate-1");
        const auto gate2 = site_console(*server_, site, "gate_b", "gate-2");
        QVERIFY(gate1->start() && gate2->start());
        gate1->record(reading_now("36.6°C", "NORMAL", "#58ff42"));
        // The cases name exact rows, so the reading and both status rows have to be at the site
        // before the first one runs.
        QTRY_COMPARE_WITH_TIMEOUT(server_->query(site, "SELECT count(*) FROM readings")[0], std::string("1"),
                                  live_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server_->query(site, "SELECT count(*) FROM console_status")[0],
                                  std::string("2"), live_ms);
        server_->query(site, "INSERT INTO alarm_acks (alarm_key, console, desk) VALUES ('k', 'gate-1', 'desk-1')");

        struct Case {
            const char* what;
            std::string user;
            std::string sql;
            // Tells whether the server took the statement, not whether it changed anything.
            // Updating another console's status is taken and matches no row, as row security hides
            // it, so it is true with no rows; inserting such a row is an error and so false.
            bool ok;
            std::vector<std::string> rows;
        };
        const Case cases[] = {
            {"desk reads readings", desk_login, "SELECT console FROM readings", true, {"gate-1"}},
            {"desk reads every status", desk_login, "SELECT console FROM console_status ORDER BY 1", true,
             {"gate-1", "gate-2"}},
            {"desk adds no reading", desk_login,
             "INSERT INTO readings (reading_id, console, taken_at) VALUES (gen_random_uuid(), 'gate-1', now())",
             false, {}},
            {"desk changes no reading", desk_login, "UPDATE readings SET name = 'x'", false, {}},
            {"desk deletes no reading", desk_login, "DELETE FROM readings", false, {}},
            {"desk changes no status", desk_login, "UPDATE console_status SET waiting = 9", false, {}},
            {"desk changes no acknowledgement", desk_login, "UPDATE alarm_acks SET comment = 'x'", false, {}},
            {"desk writes no audit row as a console", desk_login,
             "INSERT INTO audit VALUES (gen_random_uuid(), 'gate-1', now(), 'x', 'x')", false, {}},
            {"gate reads its own status only", "gate_b", "SELECT console FROM console_status", true, {"gate-2"}},
            {"gate changes no other status", "gate_b",
             "UPDATE console_status SET waiting = 9 WHERE console = 'gate-1' RETURNING console", true, {}},
            {"gate adds no other status", "gate_b",
             "INSERT INTO console_status (console, last_seen, link, link_since, waiting, online_since, "
             "heartbeat_seconds) VALUES ('gate-3', now(), 'none', now(), 0, now(), 10)",
             false, {}},
            {"gate reads no acknowledgement", "gate_b", "SELECT * FROM alarm_acks", false, {}},
            {"gate reads no presence", "gate_b", "SELECT * FROM console_presence", false, {}},
            // A period the desk would never call stale is refused.
            {"gate's heartbeat beyond an hour refused", "gate_b",
             "UPDATE console_status SET heartbeat_seconds = 1000000000", false, {}},
            {"gate's heartbeat of an hour taken", "gate_b",
             "UPDATE console_status SET heartbeat_seconds = 3600 RETURNING heartbeat_seconds", true, {"3600"}},
            // The server's clock, whatever the console sends.
            {"gate's own moment overruled", "gate_b",
             "UPDATE console_status SET last_seen = now() + interval '1 day' "
             "RETURNING last_seen < now() + interval '1 minute'",
             true, {"t"}},
        };
        for (const Case& c : cases) {
            const AsLogin outcome = as_login(*server_, site, c.user, c.sql);
            QVERIFY2(outcome.ok == c.ok, c.what);
            // as_login collects rows only from an accepted statement, so a refused case always
            // compares with an empty list.
            QVERIFY2(outcome.rows == c.rows, c.what);
        }
    }

    // A site set up by the previous version, a status row out of bounds
    // included: its scripts run again add the triggers and the bound, and
    // a third run changes nothing.
    void existing_site_brought_up_to_date()
    {
        const std::string site = new_desk_site(*server_);
        for (const char* trigger : {"readings_notify ON readings", "console_status_notify ON console_status",
                                    "alarm_acks_notify ON alarm_acks"}) {
            server_->query(site, std::string("DROP TRIGGER ") + trigger);
        }
        server_->query(site, "ALTER TABLE console_status DROP CONSTRAINT console_status_heartbeat_seconds_check");
        // The older, looser rule, with no upper bound. It has to be in place before the next line,
        // whose heartbeat of 1000000000 s the current rule refuses.
        server_->query(site, "ALTER TABLE console_status ADD CHECK (heartbeat_seconds > 0)");
        forge_status(*server_, site, "('gate-2', now(), 'none', now(), 0, 0, NULL, now(), 1000000000)");
        const std::string packaging = std::string(PACKAGING_DIR) + "/site/";
        for (int run = 0; run < 2; ++run) {
            // The schema goes first, as the roles' script works on what it creates. The loop's
            // first pass brings the old site up to date; the second must find nothing left to do.
            server_->run_script(site, packaging + "site_schema.sql");
            server_->run_script(site, packaging + "site_role.sql");
        }
        // PostgreSQL copies a row trigger of a partitioned table to each partition and records the
        // parent's id there. tgparentid = 0 counts only the triggers declared on the tables
        // themselves.
        QCOMPARE(server_->query(site, "SELECT count(*) FROM pg_trigger WHERE tgname IN "
                                      "('readings_notify', 'console_status_notify', 'alarm_acks_notify') "
                                      "AND tgparentid = 0")[0],
                 std::string("3"));
        // A run that added the bound afresh each time, under a new name, would raise this count.
        QCOMPARE(server_->query(site, "SELECT count(*) FROM pg_constraint "
                                      "WHERE conrelid = 'console_status'::regclass AND contype = 'c'")[0],
                 std::string("2"));
        // The old row still holds its excessive heartbeat. PostgreSQL checks the whole new row on
        // any update, so changing `waiting` alone is refused, while the next statement, which also
        // sets the heartbeat to 60, is taken.
        QVERIFY(!as_login(*server_, site, "gate_b", "UPDATE console_status SET waiting = 1").ok);
        QVERIFY(as_login(*server_, site, "gate_b", "UPDATE console_status SET waiting = 1, heartbeat_seconds = 60")
                    .ok);
    }

    // Any login may listen: every payload names a console or an alarm,
    // never a temperature, a name or a badge; one notification per batch.
    void payloads_name_no_one()
    {
        const std::string site = new_desk_site(*server_);
        // Listens as a gate login other than the one forwarding, and before that console starts,
        // so that it hears everything from the first status on.
        PGconn* listener = PQconnectdb(server_->connection_string(site, "gate_b").c_str());
        PQclear(PQexec(listener, "LISTEN kelvaro_readings; LISTEN kelvaro_status; LISTEN kelvaro_acks"));
        const auto gate = site_console(*server_, site, "gate_a", "gate-1", 10);
        QVERIFY(gate->start());
        QTRY_COMPARE_WITH_TIMEOUT(server_->query(site, "SELECT count(*) FROM console_status")[0],
                                  std::string("1"), live_ms);
        gate->stop();
        // Recorded while the console forwards nothing: the 20 go in one batch.
        for (int i = 0; i < 20; ++i) {
            gate->record(reading_now("38.4°C", "HIGH", "#ff0000", "Ana Ruiz"));
        }
        DeskFeed feed(server_->connection_string(site, desk_login), "desk-1", 10s);
        QSignalSpy alarms(&feed, &DeskFeed::alarmRaised);
        feed.start();
        QVERIFY(gate->start());
        // Keeps the HIGH alarms only, as the console's stop and restart are not what is counted
        // here.
        const auto highs = [&alarms] {
            std::vector<std::string> keys;
            for (const QList<QVariant>& signal : alarms) {
                const DeskAlarm alarm = signal.at(0).value<DeskAlarm>();
                if (alarm.kind == DeskAlarm::Kind::high) {
                    keys.push_back(alarm.key);
                }
            }
            return keys;
        };
        QTRY_COMPARE_WITH_TIMEOUT(highs().size(), 20u, live_ms);
        // Goes through a copy of the keys, so signals arriving during the acknowledgements can't
        // disturb the loop.
        for (const std::string& key : highs()) {
            feed.acknowledge(key, "");
        }
        QTRY_COMPARE_WITH_TIMEOUT(server_->query(site, "SELECT count(*) FROM alarm_acks")[0], std::string("20"),
                                  live_ms);
        // The rows being in the table doesn't mean that the listener's socket has their
        // notifications yet.
        QTest::qWait(1000);

        std::map<std::string, std::vector<std::string>> heard;
        // Reads what has arrived without sending a query; PQnotifies alone would not look at the
        // socket.
        PQconsumeInput(listener);
        while (PGnotify* notice = PQnotifies(listener)) {
            heard[notice->relname].push_back(notice->extra);
            PQfreemem(notice);
        }
        PQfinish(listener);
        // Twenty readings but a single "gate-1": the batch is one transaction, and its
        // announcements come to one. The acknowledgements below carry twenty different keys and so
        // stay twenty.
        QCOMPARE(heard["kelvaro_readings"], std::vector<std::string>{"gate-1"});
        // Only checked for not being empty, since the number of status notifications depends on
        // how many heartbeats fell within the test.
        QVERIFY(!heard["kelvaro_status"].empty());
        QCOMPARE(heard["kelvaro_acks"].size(), 20u);
        const std::vector<std::string> keys = server_->query(site, "SELECT reading_id FROM readings");
        for (const auto& [channel, payloads] : heard) {
            for (const std::string& payload : payloads) {
                // A HIGH's key is its reading_id, so the acknowledgements' payloads are looked up
                // among the readings' ids; anything that is neither such an id nor the console's
                // name fails and is printed.
                const bool identity = payload == "gate-1" || std::find(keys.begin(), keys.end(), payload) != keys.end();
                QVERIFY2(identity, payload.c_str());
            }
        }
    }

private:
    // Set in initTestCase and kept until the test object goes. Feeds and consoles are locals of
    // the tests, so they are gone before the server is.
    std::unique_ptr<PgServer> server_;
};

// Runs the tests under a QCoreApplication: signals and timers get their event loop, and no display
// is needed. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(DeskFeedTest)
#include "test_desk_feed.moc"
