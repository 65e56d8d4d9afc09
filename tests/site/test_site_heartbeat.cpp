// The console's status row: stamped with the server's clock, and a console
// clock more than a day off told of once, on standard error and in the S
// indicator's tooltip.
#include <QtTest>

#include "cerr_capture.h"
#include "console_rig.h"
#include "gui/console/gui_site_state.h"
#include "site/heartbeat.h"
#include "site/site_schema.h"

using namespace std::chrono_literals;

class SiteHeartbeatTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { server_ = start_site_server(); }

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
        const StopRequested go_on = [] { return false; };
        const SiteConnection site = connect_to_site(server_->connection_string(database, login), 10s, go_on);
        ensure_site_schema(site.get(), 10s, go_on);
        const auto offset = std::chrono::days(offset_days);
        Heartbeat heartbeat("gate-1", 1s, [offset] { return std::chrono::system_clock::now() + offset; });
        const CerrCapture cerr;
        heartbeat.beat_if_due(site.get(), [] { return 3L; }, go_on);
        QTest::qWait(1100);
        heartbeat.beat_if_due(site.get(), [] { return 0L; }, go_on);

        QVERIFY(heartbeat.clock_offset());
        QVERIFY(std::chrono::abs(*heartbeat.clock_offset() - offset) < 5s);
        QCOMPARE(cerr.text().count("clock is"), told.isEmpty() ? 0 : 1);
        QVERIFY(cerr.text().contains(told));
        // The row holds the server's moments, not the console's.
        QCOMPARE(server_->query(database, "SELECT link, waiting, abs(extract(epoch FROM now() - last_seen)) < 60 "
                                          "FROM console_status WHERE console = 'gate-1'"),
                 std::vector<std::string>{"none|0|t"});
        QCOMPARE(server_->query(database, "SELECT count(*) FROM console_presence")[0], std::string("1"));

        SiteState state;
        state.clock_off_days = offset_days;
        const QString tooltip = site_tooltip(state, english_texts());
        QCOMPARE(tooltip.contains(told) && !told.isEmpty(), !told.isEmpty());
        QCOMPARE(tooltip.split('\n').size(), told.isEmpty() ? 1 : 2);
    }

    void tooltip_in_spanish()
    {
        SiteState state;
        state.clock_off_days = -365;
        QCOMPARE(site_tooltip(state, spanish_texts()).split('\n').last(),
                 QString::fromUtf8("el reloj de este PC va 365 días por detrás del servidor del sitio"));
    }

private:
    std::unique_ptr<PgServer> server_;
};

QTEST_GUILESS_MAIN(SiteHeartbeatTest)
#include "test_site_heartbeat.moc"
