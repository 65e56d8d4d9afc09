// The console's status row: stamped with the server's clock, and a console
// clock more than a day off told of once on standard error; the clock
// measured apart from the row, and shown on the S indicator once more than
// two minutes off; and the forwarder's thread surviving whatever it meets.
#include <QtTest>

#include "cerr_capture.h"
#include "console_rig.h"
#include "gui/console/gui_site_state.h"
#include "site/heartbeat.h"
#include "site/site_schema.h"

using namespace std::chrono_literals;

// The tests work at three levels: a Heartbeat driven by hand over one connection, the colour and
// tooltip functions fed a SiteState, and a whole console from the rig with its forwarder thread.
// The server is shared, but each test that needs a database makes its own, so counts of rows start
// from nothing.
class SiteHeartbeatTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { server_ = start_site_server(); }

    // A positive offset means that the console's clock is ahead. An empty text means that nothing
    // may be said.
    void clock_offset_told_once_data()
    {
        QTest::addColumn<int>("offset_days");
        QTest::addColumn<QString>("told");
        QTest::newRow("right clock") << 0 << "";
        QTest::newRow("two days ahead") << 2 << "this PC's clock is 2 days ahead of the site server's";
        QTest::newRow("a year behind") << -365 << "this PC's clock is 365 days behind the site server's";
    }
    void clock_offset_told_once()
    {
        QFETCH(int, offset_days);
        QFETCH(QString, told);
        const std::string database = new_site_database(*server_, "heartbeat");
        // Never asks to stop, so the calls below run to their end or their timeout.
        const StopRequested go_on = [] { return false; };
        const SiteConnection site = connect_to_site(server_->connection_string(database, login), 10s, go_on);
        // The heartbeat writes into the site's tables, so they must exist before the first beat.
        ensure_site_schema(site.get(), 10s, go_on);
        const auto offset = std::chrono::days(offset_days);
        // The clock is passed in, so the console can be wrong by days without touching the
        // system's time. The interval of 1 s keeps the wait for a second beat short.
        Heartbeat heartbeat("gate-1", 1s, [offset] { return std::chrono::system_clock::now() + offset; });
        const CerrCapture cerr;
        heartbeat.beat_if_due(site.get(), [] { return 3L; }, go_on);
        // Longer than the interval, so that the second call is due and really writes.
        QTest::qWait(1100);
        heartbeat.beat_if_due(site.get(), [] { return 0L; }, go_on);

        QVERIFY(heartbeat.clock_offset());
        // The slack covers the time the exchange with the server takes.
        QVERIFY(std::chrono::abs(*heartbeat.clock_offset() - offset) < 5s);
        // Two beats met the same wrong clock, yet one message is expected. For the right clock
        // this count is the real check, as every text contains the empty one looked for below.
        QCOMPARE(cerr.text().count("clock is"), told.isEmpty() ? 0 : 1);
        QVERIFY(cerr.text().contains(told));
        // The row holds the server's moments, not the console's.
        QCOMPARE(server_->query(database, "SELECT link, waiting, abs(extract(epoch FROM now() - last_seen)) < 60 "
                                          "FROM console_status WHERE console = 'gate-1'"),
                 std::vector<std::string>{"none|0|t"});
        QCOMPARE(server_->query(database, "SELECT count(*) FROM console_presence")[0], std::string("1"));

        SiteState state;
        state.clock_offset = std::chrono::days(offset_days);
        const QString tooltip = site_tooltip(state, english_texts());
        // An empty text is contained in any tooltip, so that case is left to the line count below.
        QCOMPARE(tooltip.contains(told) && !told.isEmpty(), !told.isEmpty());
        QCOMPARE(tooltip.split('\n').size(), told.isEmpty() ? 1 : 2);
    }

    // The two offsets cover both directions and two units, days and minutes.
    void tooltip_in_spanish()
    {
        SiteState state;
        state.clock_offset = std::chrono::days(-365);
        QCOMPARE(site_tooltip(state, spanish_texts()).split('\n').last(),
                 QString::fromUtf8("el reloj de este PC va 365 días por detrás del servidor del sitio"));
        state.clock_offset = std::chrono::minutes(5);
        QCOMPARE(site_tooltip(state, spanish_texts()).split('\n').last(),
                 QString::fromUtf8("el reloj de este PC va 5 minutos por delante del servidor del sitio"));
    }

    // S turns amber while the clock is more than two minutes off, unless
    // red says something worse; the tooltip says by how much.
    void clock_off_turns_the_indicator_amber_data()
    {
        // The link travels as a plain int, which QTest can store without registering the enum, and
        // is cast back in the test.
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("refused");
        QTest::addColumn<qlonglong>("offset_seconds");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("clock_line");
        const int working = int(SiteState::Link::working);
        QTest::newRow("right clock") << working << 0 << 0LL << "yellow" << "";
        QTest::newRow("90 s ahead") << working << 0 << 90LL << "yellow" << "";
        // Exactly 120 s is still yellow, as the limit has to be exceeded.
        QTest::newRow("2 min behind") << working << 0 << -120LL << "yellow" << "";
        QTest::newRow("5 min ahead") << working << 0 << 300LL << "orange"
                                     << "this PC's clock is 5 minutes ahead of the site server's";
        QTest::newRow("3 h behind") << working << 0 << -3 * 3600LL << "orange"
                                    << "this PC's clock is 3 hours behind the site server's";
        // An unreachable site outranks the clock, so the colour is red, but the tooltip still has
        // its clock line: 172800 s make 2 days.
        QTest::newRow("2 days ahead, unreachable")
            << int(SiteState::Link::unreachable) << 0 << 2 * 86400LL << "red"
            << "this PC's clock is 2 days ahead of the site server's";
        QTest::newRow("a year behind, a reading refused")
            << working << 1 << -365 * 86400LL << "red" << "this PC's clock is 365 days behind the site server's";
        QTest::newRow("failing") << int(SiteState::Link::failing) << 0 << 0LL << "red" << "";
    }
    void clock_off_turns_the_indicator_amber()
    {
        QFETCH(int, link);
        QFETCH(int, refused);
        QFETCH(qlonglong, offset_seconds);
        QFETCH(QString, colour);
        QFETCH(QString, clock_line);
        SiteState state;
        state.link = SiteState::Link(link);
        state.refused = refused;
        state.clock_offset = std::chrono::seconds(offset_seconds);

        QCOMPARE(site_colour(state), colour);
        const QStringList lines = site_tooltip(state, english_texts()).split('\n');
        QCOMPARE(lines.size(), clock_line.isEmpty() ? 1 : 2);
        // With no clock line expected, this asks that the single line left is not empty.
        QCOMPARE(lines.last() == clock_line, !clock_line.isEmpty());
    }

    // The status row refused (the console named as another login's), the
    // clock is still measured, on the forwarder's own connection.
    void clock_measured_though_the_status_row_is_refused()
    {
        const std::string database = new_site_database(*server_, "clock");
        secure_site(*server_, database);
        // The console calls itself gate-2 but logs in as gate_a, so the site turns its status row
        // down.
        Console console("gate-2", server_->connection_string(database, "gate_a"));
        const CerrCapture cerr;
        QVERIFY(console.start());

        QVERIFY(console.states.wait_for([](const SiteState& state) {
            return state.clock_offset && std::chrono::abs(*state.clock_offset) < 5s;
        }));
        // Stopped before the messages and the table are read, so the forwarder is no longer adding
        // to either.
        console.stop();
        QVERIFY(cerr.text().contains("status not written, the site refused it"));
        QCOMPARE(server_->query(database, "SELECT count(*) FROM console_status")[0], std::string("0"));
    }

    // Whatever the forwarder's thread meets, the console goes on: here the
    // status row comes back without its offset, as an administrator's
    // trigger could leave it. Said once however often it comes back; once
    // mended, the readings that waited go.
    void failure_in_the_heartbeat_is_survived()
    {
        const std::string database = new_site_database(*server_, "thrown");
        Console console("gate-1", server_->connection_string(database, login));
        const CerrCapture cerr;
        QVERIFY(console.start());
        QVERIFY(console.states.wait_for(idle));
        // The trigger fires on UPDATE only, so the first row has to be in place before it is
        // created; otherwise the next write could be an insert and pass unharmed.
        QTRY_COMPARE_WITH_TIMEOUT(server_->query(database, "SELECT count(*) FROM console_status")[0],
                                  std::string("1"), arrival_ms);
        server_->query(database, "CREATE FUNCTION no_offset() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN NEW.clock_offset_ms := NULL; RETURN NEW; END $$");
        server_->query(database, "CREATE TRIGGER no_offset BEFORE UPDATE ON console_status "
                                 "FOR EACH ROW EXECUTE FUNCTION no_offset()");

        // A changed scanner link gives the forwarder something new to write to the status row,
        // which meets the trigger.
        console.site()->forwarder->scanner_link_changed(ScannerLink::connected);
        QVERIFY(console.states.wait_for(
            [](const SiteState& state) { return state.link == SiteState::Link::failing; }));
        // Recorded while the forwarder is failing, so it has to be kept until the trigger is gone.
        console.record(reading("08:00:00"));
        QTest::qWait(3000);  // several tries, each failing again
        server_->query(database, "DROP TRIGGER no_offset ON console_status");
        // Cleared after the mending, so that an idle state seen before the failure cannot satisfy
        // the wait.
        console.states.clear();
        QVERIFY(console.states.wait_for(idle));
        console.stop();

        QCOMPARE(server_->query(database, "SELECT count(*) FROM readings")[0], std::string("1"));
        QCOMPARE(cerr.text().count("forwarding failed"), 1);
        // A NULL reaches libpq's caller as empty text, and std::stoll throws on that; "stoll" is
        // the text its exception carries in libstdc++.
        QVERIFY2(cerr.text().contains("forwarding failed, tried again: stoll"), qPrintable(cerr.text()));
    }

private:
    std::unique_ptr<PgServer> server_;
};

QTEST_GUILESS_MAIN(SiteHeartbeatTest)
#include "test_site_heartbeat.moc"
