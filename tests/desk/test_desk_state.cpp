// The desk's pure parts, handed the server's time: a tile's sentence in
// both editions, presence from the heartbeat's age, and the alarm book.
#include <QtTest>

#include "desk/alarm_book.h"
#include "desk/tile_state.h"
#include "desk/wall_state.h"

using namespace std::chrono_literals;

namespace {

// Every moment in these tests is counted back from this fixed instant, so no result depends on the
// machine's clock. It is a whole number of hours, 57 × 365 × 24 after the epoch, so moments set
// off from it by whole seconds have no fraction.
const ServerTime t0 = ServerTime(std::chrono::hours(24 * 365 * 57));

// Builds a console that is online with its scanner connected, unless last_seen is far enough back
// from t0 to change that. stopped_at and the clock offset are left as they default, and the tests
// set them on the returned copy when a row needs them.
ConsoleStatus beating(ServerTime last_seen, std::chrono::seconds period = 10s)
{
    ConsoleStatus status;
    status.last_seen = last_seen;
    status.link = ScannerLink::connected;
    status.link_since = t0 - 1h;
    // Two hours is the 7200 s that the online rows of presence_data expect. It must stay in step
    // with them.
    status.online_since = t0 - 2h;
    status.period = period;
    return status;
}

// Stands in for the time formatter that wall_alarms takes. It ignores the moment, because the
// tests compare an alarm's key and not its wording.
std::string hhmmss(ServerTime)
{
    return "12:00:00";
}

}  // namespace

// QtTest runs the private slots, and a slot named X_data fills the rows for which X is then run,
// once per row. Each run builds its own WallState or AlarmBook, so no row sees what another left
// behind.
class DeskStateTest : public QObject {
    Q_OBJECT

private slots:
    void sentence_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<TileState>("tile");
        QTest::addColumn<QString>("sentence");

        TileState busy;
        busy.presence = Presence::online;
        busy.link = ScannerLink::connected;
        // The last field, the colour, has no place in the expected sentence; the other three
        // appear in this order.
        busy.last = LastReading{"14:03:07", "NORMAL", "36.6", "#58ff42"};
        // The order is total, low, normal, slight, high, as the expected "today 12: low 0, normal
        // 11, slight 1, high 0" shows.
        busy.today = {12, 0, 11, 1, 0};
        QTest::newRow("online, a reading") << false << busy
            << "online, scanner connected, 0 waiting, last 14:03:07 NORMAL 36.6, today 12: low 0, normal 11, "
               "slight 1, high 0";
        TileState quiet;
        quiet.presence = Presence::stale;
        quiet.link = ScannerLink::disconnected;
        quiet.waiting = 3;
        QTest::newRow("stale, none yet") << false << quiet
            << "stale, scanner disconnected, 3 waiting, last none, today 0: low 0, normal 0, slight 0, high 0";
        // Presence and link are not set here, so this row also pins their defaults: offline, and
        // no scanner.
        TileState off;
        off.last = LastReading{"09:00:01", "HIGH", "38.4", "#ff0000"};
        off.today = {1, 0, 0, 0, 1};
        QTest::newRow("offline, no scanner") << false << off
            << "offline, scanner none, 0 waiting, last 09:00:01 HIGH 38.4, today 1: low 0, normal 0, slight 0, high 1";
        // The stored category stays HIGH in both editions and is turned into ALTA only when the
        // sentence is made.
        QTest::newRow("Spanish words") << true << off
            << QString::fromUtf8("fuera de línea, sin escáner, 0 en espera, última 09:00:01 ALTA 38.4, "
                                 "hoy 1: baja 0, normal 0, leve 0, alta 1");
        TileState stopped;
        stopped.presence = Presence::stopped;
        stopped.stopped_at = "14:03";
        QTest::newRow("stopped") << false << stopped
            << "stopped at 14:03, scanner none, 0 waiting, last none, today 0: low 0, normal 0, slight 0, high 0";
        QTest::newRow("stopped, Spanish") << true << stopped
            << QString::fromUtf8("detenida a las 14:03, sin escáner, 0 en espera, última ninguna, "
                                 "hoy 0: baja 0, normal 0, leve 0, alta 0");
        TileState behind = busy;
        // A negative offset means the console's clock is behind. The rest is copied from busy, so
        // the sentence may differ only by its ending.
        behind.clock_offset = -std::chrono::milliseconds(24h);
        QTest::newRow("clock behind") << false << behind
            << "online, scanner connected, 0 waiting, last 14:03:07 NORMAL 36.6, today 12: low 0, normal 11, "
               "slight 1, high 0, clock 1 day behind";
        QTest::newRow("clock behind, Spanish") << true << behind
            << QString::fromUtf8("en línea, escáner conectado, 0 en espera, última 14:03:07 NORMAL 36.6, "
                                 "hoy 12: baja 0, normal 11, leve 1, alta 0, reloj 1 día atrasado");
    }
    void sentence()
    {
        QFETCH(bool, spanish);
        QFETCH(TileState, tile);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(tile_sentence(tile, spanish ? spanish_texts() : english_texts())), sentence);
    }

    // Stale after 3 periods without a heartbeat, offline after 6, stopped at
    // once on a clean stop. A period beyond an hour, as a login may write,
    // counts as an hour: the console still goes offline, and no comparison overflows.
    void presence_data()
    {
        QTest::addColumn<int>("silent_s");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("period_s");
        QTest::addColumn<int>("presence");
        // Seconds in the present state: counted from online_since while online, from the last
        // heartbeat when stale or offline, and from stopped_at after a clean stop.
        QTest::addColumn<int>("since_s");
        QTest::newRow("beating") << 5 << false << 10 << int(Presence::online) << 7200;
        // With a period of 10 s the limits are 30 s and 60 s. This row and the next two show that
        // a limit belongs to the worse state: 29 is online, 30 is stale, 60 is offline.
        QTest::newRow("just short of stale") << 29 << false << 10 << int(Presence::online) << 7200;
        QTest::newRow("3 periods") << 30 << false << 10 << int(Presence::stale) << 30;
        QTest::newRow("6 periods") << 60 << false << 10 << int(Presence::offline) << 60;
        QTest::newRow("clean stop") << 1 << true << 10 << int(Presence::stopped) << 1;
        QTest::newRow("period of 10^9 s, 6 h silent") << 6 * 3600 << false << 1000000000 << int(Presence::offline)
                                                        << 6 * 3600;
        // Counted as an hour, the period puts the stale limit at exactly 3 h, which this silence
        // just reaches.
        QTest::newRow("period of 2^31-1 s, 3 h silent") << 3 * 3600 << false << 2147483647 << int(Presence::stale)
                                                          << 3 * 3600;
        // Multiplied as it is, a period of 0 would put both limits at 0 and make the console
        // offline. Stale means a longer period is used: 1 s, for example, gives limits of 3 s and
        // 6 s, with 5 s between them.
        QTest::newRow("period of 0 s, 5 s silent") << 5 << false << 0 << int(Presence::stale) << 5;
    }
    void presence()
    {
        QFETCH(int, silent_s);
        QFETCH(bool, stopped);
        QFETCH(int, period_s);
        QFETCH(int, presence);
        QFETCH(int, since_s);
        ConsoleStatus status = beating(t0 - std::chrono::seconds(silent_s), std::chrono::seconds(period_s));
        if (stopped) {
            status.stopped_at = status.last_seen;
        }
        WallState wall;
        // The names are given out of order on purpose: gate-1 must come first whatever its
        // presence. gate-2 never gets a status.
        wall.set_consoles({"gate-2", "gate-1"});
        wall.set_status("gate-1", status);
        const std::vector<TileState> tiles = wall.tiles(t0);
        // A failed QCOMPARE returns from the test, so the indexing below is not reached with too
        // few tiles.
        QCOMPARE(tiles.size(), 2u);
        QCOMPARE(tiles[0].console, std::string("gate-1"));
        QCOMPARE(int(tiles[0].presence), presence);
        QCOMPARE(tiles[0].since, std::optional(std::chrono::seconds(since_s)));
        // Before its first heartbeat a console is offline, since no known time.
        QCOMPARE(tiles[1].presence, Presence::offline);
        QCOMPARE(tiles[1].since, std::nullopt);
    }

    // The console's clock on its tile only beyond 2 minutes off, in the
    // largest unit it reaches.
    void clock_on_tile_data()
    {
        // 64 bits are needed: 270 days is 23,328,000,000 ms, too much for a 32-bit int.
        QTest::addColumn<qint64>("offset_ms");
        QTest::addColumn<QString>("ending");
        // The limit itself is still within tolerance. Since the sentence must end in "high 0", a
        // clock note after it would fail the row.
        QTest::newRow("2 minutes ahead") << qint64(120000) << "high 0";
        QTest::newRow("2 minutes behind") << qint64(-120000) << "high 0";
        QTest::newRow("just over 2 minutes behind") << qint64(-121000) << "high 0, clock 2 minutes behind";
        QTest::newRow("5 minutes ahead") << qint64(300000) << "high 0, clock 5 minutes ahead";
        // 179 minutes comes out as 3 hours, so the value is rounded to the nearest unit, not cut
        // down to 2.
        QTest::newRow("1 minute short of 3 hours behind") << qint64(-(3 * 3600 - 60) * 1000)
                                                          << "high 0, clock 3 hours behind";
        QTest::newRow("a day behind") << qint64(-86400000 - 5000) << "high 0, clock 1 day behind";
        QTest::newRow("about 9 months ahead") << qint64(270LL * 86400000) << "high 0, clock 270 days ahead";
    }
    void clock_on_tile()
    {
        QFETCH(qint64, offset_ms);
        QFETCH(QString, ending);
        ConsoleStatus status = beating(t0);
        status.clock_offset = std::chrono::milliseconds(offset_ms);
        WallState wall;
        wall.set_consoles({"gate-1"});
        wall.set_status("gate-1", status);
        const QString sentence = QString::fromStdString(tile_sentence(wall.tiles(t0).at(0), english_texts()));
        QVERIFY2(sentence.endsWith(ending), qPrintable(sentence));
    }

    void alarm_raised_once_until_acknowledged()
    {
        AlarmBook book;
        const DeskAlarm high{DeskAlarm::Kind::high, "7c1e", "gate-1", "14:03:07", "38.4", ""};
        QVERIFY(book.raise(high));
        QVERIFY(!book.raise(high));
        QCOMPARE(book.consoles_with_open_high(), std::set<std::string>{"gate-1"});
        QVERIFY(book.acknowledge("7c1e"));
        // Only the first acknowledgement of a key reports a change.
        QVERIFY(!book.acknowledge("7c1e"));
        QVERIFY(book.consoles_with_open_high().empty());
        // Acknowledged before this desk saw it: never raised.
        QVERIFY(!book.acknowledge("9d00"));
        QVERIFY(!book.raise({DeskAlarm::Kind::high, "9d00", "gate-2", "", "", ""}));
    }

    // A console offline, or online with its scanner gone a minute, calls
    // for one alarm, keyed by the moment, however long ago that was; a
    // console stopped cleanly calls for none.
    void wall_alarms_data()
    {
        QTest::addColumn<int>("silent_s");
        // -1 leaves the scanner connected; 0 or more is how many seconds ago it went.
        QTest::addColumn<int>("link_gone_s");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("key");
        QTest::newRow("beating, scanner connected") << 1 << -1 << false << "";
        // 40 s lies between the limits of 30 s and 60 s that the default 10 s period gives, and
        // stale alone raises nothing.
        QTest::newRow("stale") << 40 << -1 << false << "";
        QTest::newRow("offline") << 60 << -1 << false << "offline:gate-1:" + iso(t0 - 60s);
        QTest::newRow("offline for a day") << 24 * 3600 << -1 << false << "offline:gate-1:" + iso(t0 - 24h);
        QTest::newRow("stopped an hour ago") << 3600 << -1 << true << "";
        QTest::newRow("scanner gone 59 s") << 1 << 59 << false << "";
        QTest::newRow("scanner gone 60 s") << 1 << 60 << false << "scanner:gate-1:" + iso(t0 - 60s);
        QTest::newRow("scanner gone 13 h") << 1 << 13 * 3600 << false << "scanner:gate-1:" + iso(t0 - 13h);
    }
    void wall_alarms()
    {
        QFETCH(int, silent_s);
        QFETCH(int, link_gone_s);
        QFETCH(bool, stopped);
        QFETCH(QString, key);
        ConsoleStatus status = beating(t0 - std::chrono::seconds(silent_s));
        if (stopped) {
            status.stopped_at = status.last_seen;
        }
        if (link_gone_s >= 0) {
            status.link = ScannerLink::disconnected;
            // beating() sets link_since an hour back, so without this line even the 59 s row would
            // be past the minute.
            status.link_since = t0 - std::chrono::seconds(link_gone_s);
        }
        WallState wall;
        wall.set_consoles({"gate-1"});
        wall.set_status("gate-1", status);
        AlarmBook book;
        const std::vector<DeskAlarm> due = book.wall_alarms(wall, t0, hhmmss);
        QCOMPARE(due.size(), key.isEmpty() ? 0u : 1u);
        if (!key.isEmpty()) {
            QCOMPARE(QString::fromStdString(due[0].key), key);
            QVERIFY(book.raise(due[0]));
            // Five seconds later the condition still holds, but its key is built from when it
            // began, not from now, so the book knows it as already raised.
            QVERIFY(book.wall_alarms(wall, t0 + 5s, hhmmss).empty());
        }
    }

private:
    // Writes the moment as keys carry it: UTC, with milliseconds. The expected keys match only
    // while the alarm book uses the same form.
    static QString iso(ServerTime moment)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
    }
};

QTEST_GUILESS_MAIN(DeskStateTest)
#include "test_desk_state.moc"
