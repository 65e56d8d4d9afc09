// The security desk's window on a live site: consoles forwarding to a real
// PostgreSQL server this test starts, desks watching it through their feeds.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "console_rig.h"
#include "desk/desk_feed.h"
#include "gui/sound/alarm_sound.h"
#include "gui/desk/desk_alarms.h"
#include "gui/desk/desk_tile.h"
#include "gui/desk/desk_wall.h"
#include "gui/desk/desk_window.h"

namespace {

using namespace std::chrono_literals;

const std::string desk_login = "desk";

// Same dd-MM-yyyy layout as the rig's fixed date, but the real day, because the tiles count
// today's readings.
std::string today_text()
{
    return QDate::currentDate().toString("dd-MM-yyyy").toStdString();
}

std::string now_text()
{
    return QTime::currentTime().toString("HH:mm:ss").toStdString();
}

// The caller gives status and colour as well as the temperature: nothing here derives one from
// another, so the three must agree.
ReadingRecord today_reading(const std::string& time, const char* temp, const char* status, const char* color)
{
    return {"E-7", "Ana Ruiz", "555", temp, status, time, today_text(), color};
}

// One desk: its feed on the desk's login and its window, as --site-view builds them.
struct Desk {
    // The members are built in the order they are declared: sound, feed, window. The window is
    // handed the other two, so it must stay last, which also makes it the first to be destroyed.
    Desk(const PgServer& server, const std::string& database, const std::string& name)
        : feed(server.connection_string(database, desk_login), name, 1s),
          window(english_texts(), feed, &sound, std::chrono::minutes(5),
                 [](QDate, BackgroundTask&) -> std::string { return {}; })
    {
        window.show();
        feed.start();
    }

    AlarmSound sound{false, nullptr};
    DeskFeed feed;
    DeskWindow window;

    // One line per tile, in the wall's order, such as "gate-1: online, ...". The tests read tiles
    // through their accessible texts, so a change in that wording breaks them.
    QStringList sentences()
    {
        QStringList all;
        for (const DeskTile* tile : window.wall().tiles()) {
            all << tile->accessibleName() + ": " + tile->accessibleDescription();
        }
        return all;
    }
};

}  // namespace

// The cases share one server, one database and three running consoles, and they run in the order
// declared. The first counts exactly one reading today at gate-1 and gate-2, so a case that
// records must come after it.
class TestDeskView : public QObject {
    Q_OBJECT

private slots:
    // The order matters: secure_site runs the role script first, because the logins created after
    // it join kelvaro_console and kelvaro_site_desk, which must exist by then.
    void initTestCase()
    {
        server_ = start_site_server();
        database_ = new_site_database(*server_, "desk");
        secure_site(*server_, database_);
        server_->query("postgres",
                       "CREATE ROLE gate_c LOGIN PASSWORD '" + login_password + "' IN ROLE kelvaro_console");
        server_->query("postgres", "CREATE ROLE " + desk_login + " LOGIN PASSWORD '" + login_password
                                       + "' IN ROLE kelvaro_site_desk");
        server_->query(database_, "INSERT INTO console_logins VALUES ('gate_c', 'gate-3')");
        // A std::map iterates by key, so consoles_[0] is gate-1, [1] is gate-2 and [2] is gate-3.
        // The cases index on that.
        const std::map<std::string, std::string> logins = {
            {"gate-1", "gate_a"}, {"gate-2", "gate_b"}, {"gate-3", "gate_c"}};
        for (const auto& [name, user] : logins) {
            consoles_.push_back(
                std::make_unique<Console>(name, server_->connection_string(database_, user)));
            // Replaces the file the constructor wrote, adding the one-second heartbeat. It has to
            // happen before start(), which reads it.
            consoles_.back()->write_ini("[site]\ndatabase=" + server_->connection_string(database_, user)
                                        + "\nconsole=" + name + "\nheartbeat_seconds=1\n");
            QVERIFY(consoles_.back()->start());
        }
    }

    void cleanupTestCase()
    {
        // The consoles stop while their server still runs; the reverse order would leave them
        // forwarding to a server that is gone.
        consoles_.clear();
        server_.reset();
    }

    // Three consoles forward; the desk's wall has their three tiles in
    // name order, each with its sentence.
    void three_consoles_three_tiles()
    {
        consoles_[0]->record(today_reading(now_text(), "36.6°C", "NORMAL", "#58ff42"));
        consoles_[1]->record(today_reading(now_text(), "35.1°C", "LOW", "#ff7ff4"));
        for (auto& console : consoles_) {
            QVERIFY(console->states.wait_for(idle));
        }
        Desk desk(*server_, database_, "desk-1");
        // The rest is a regular expression for gate-1 and gate-2, whose times vary, and plain text
        // for gate-3, which has recorded nothing.
        const auto sentence = [](const char* console, const std::string& rest) {
            return QString::fromUtf8(console) + ": online, scanner none, 0 waiting, " + QString::fromStdString(rest);
        };
        QTRY_COMPARE_WITH_TIMEOUT(desk.sentences().size(), 3, arrival_ms);
        // Each tile's figures come as the feed reads them: waited for whole.
        const QStringList wanted = {
            sentence("gate-1", "last \\d\\d:\\d\\d:\\d\\d NORMAL 36.6, today 1: low 0, normal 1, slight 0, high 0"),
            sentence("gate-2", "last \\d\\d:\\d\\d:\\d\\d LOW 35.1, today 1: low 1, normal 0, slight 0, high 0"),
        };
        // Indexing shown[0] and shown[1] relies on the wait above for three tiles.
        const auto matches = [&] {
            const QStringList shown = desk.sentences();
            return QRegularExpression("^" + wanted[0] + "$").match(shown[0]).hasMatch()
                   && QRegularExpression("^" + wanted[1] + "$").match(shown[1]).hasMatch();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(matches(), qPrintable(desk.sentences().join('\n')), arrival_ms);
        const QStringList shown = desk.sentences();
        QCOMPARE(shown[2], sentence("gate-3", "last none, today 0: low 0, normal 0, slight 0, high 0"));
    }

    // A HIGH at one console opens the alarm window at both desks and turns
    // its tile red; acknowledged at one, with a comment, the other's window
    // says so and its sound stops.
    void high_raised_at_two_desks_and_acknowledged_at_one()
    {
        Desk first(*server_, database_, "desk-1");
        Desk second(*server_, database_, "desk-2");
        QTRY_COMPARE_WITH_TIMEOUT(first.sentences().size(), 3, arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(second.sentences().size(), 3, arrival_ms);

        consoles_[1]->record(today_reading(now_text(), "38.6°C", "HIGH", "#ff0000"));
        QVERIFY(consoles_[1]->states.wait_for(idle));
        // Looks the window up afresh at each call and gives null until it exists, so the waits
        // below can poll it.
        const auto alarm_window = [](Desk& desk) -> AlarmWindow* {
            for (auto* window : desk.window.findChildren<AlarmWindow*>()) {
                if (window->accessibleName() == "HIGH at gate-2") {
                    return window;
                }
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(alarm_window(first) != nullptr, arrival_ms);
        // From the reading's commit at the site to the window, on the server's clock.
        const auto since_stored = server_->query(
            database_, "SELECT round(extract(epoch FROM clock_timestamp() - max(stored_at)) * 1000) "
                       "FROM readings WHERE console = 'gate-2' AND class = 'HIGH'");
        qInfo("HIGH's commit to the first desk's window: at most %s ms", since_stored.at(0).c_str());
        QTRY_VERIFY_WITH_TIMEOUT(alarm_window(second) != nullptr, arrival_ms);
        AlarmWindow* window = alarm_window(first);
        QStringList shown;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            shown << label->text();
        }
        // contains() on a list matches whole entries: one label must read exactly "38.6", without
        // the unit.
        QVERIFY2(shown.contains("38.6") && shown.contains("Ana Ruiz"), qPrintable(shown.join('|')));
        QVERIFY(first.window.alarms().ringing());
        QVERIFY(second.window.alarms().ringing());
        // Tiles stand in name order, so index 1 is gate-2.
        QTRY_VERIFY_WITH_TIMEOUT(first.window.wall().tiles()[1]->palette().color(QPalette::Window)
                                     == QColor(0xff, 0x30, 0x30),
                                 arrival_ms);

        // The comment is typed before the click, since the click is what sends the
        // acknowledgement.
        window->findChild<QLineEdit*>("alarm_comment")->setText("guard at the door");
        QTest::mouseClick(window->findChild<QPushButton*>("acknowledge"), Qt::LeftButton);
        // Checked without waiting: the desk that acknowledges falls silent at once, while the
        // second has to hear of it through its feed.
        QVERIFY(!first.window.alarms().ringing());
        QTRY_VERIFY_WITH_TIMEOUT(alarm_window(second)->acknowledged(), 5000);
        QVERIFY(!second.window.alarms().ringing());
        const auto acks = server_->query(database_, "SELECT console, desk, comment FROM alarm_acks");
        // The whole table is compared, so one click must leave exactly one row, under the name of
        // the desk that clicked.
        QCOMPARE(acks, (std::vector<std::string>{"gate-2|desk-1|guard at the door"}));
        QTRY_VERIFY_WITH_TIMEOUT(second.window.wall().tiles()[1]->palette().color(QPalette::Window)
                                     == QColor(Qt::white),
                                 arrival_ms);
    }

    // The server gone: the desk greys its tiles under the banner, and
    // comes back by itself once the server does.
    void server_restart_greys_the_wall_until_it_is_back()
    {
        Desk desk(*server_, database_, "desk-1");
        QTRY_COMPARE_WITH_TIMEOUT(desk.sentences().size(), 3, arrival_ms);
        const QLabel* banner = desk.window.wall().banner();
        QVERIFY(!banner->isVisible());

        server_->stop();
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 25000);
        QVERIFY2(banner->text().startsWith("Site server unreachable since "), qPrintable(banner->text()));
        QVERIFY(banner->text().endsWith(", retrying"));
        // Not waited for: the tiles must already be disabled when the banner is seen.
        for (const DeskTile* tile : desk.window.wall().tiles()) {
            QVERIFY(!tile->isEnabled());
        }
        // The desk is neither rebuilt nor told anything; its own retries have to find the server
        // again.
        server_->start();
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 10000 + 2000);
        for (const DeskTile* tile : desk.window.wall().tiles()) {
            QVERIFY(tile->isEnabled());
        }
    }

private:
    std::unique_ptr<PgServer> server_;
    std::string database_;
    // Declared after server_, so the consoles are destroyed first even if cleanupTestCase has not
    // emptied the list.
    std::vector<std::unique_ptr<Console>> consoles_;
};

// The desk's windows are widgets, so a QApplication must exist before any case runs. The result of
// qExec becomes the exit code, 0 when all cases pass.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestDeskView test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_desk_view.moc"
