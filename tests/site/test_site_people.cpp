// The site's people directory at a console: kept locally, refreshed, read
// only; and a badge's person on the reading the site receives.
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <libpq-fe.h>

#include <sstream>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "pg_server.h"
#include "people/people_copy.h"
#include "reader_rig.h"
#include "readings/store.h"
#include "site/site_people.h"

namespace {

using namespace std::chrono_literals;

const std::string gate_password = "gate-people-9Tw";

QStringList listed(const People& people)
{
    QStringList rows;
    for (const auto& [badge, person] : people) {
        rows << QString::fromStdString(badge + "=" + person.employee_id + "|" + person.name + "|" + person.contact);
    }
    rows.sort();
    return rows;
}

// A store in a folder of its own.
struct Store {
    QTemporaryDir folder;
    std::filesystem::path path() const { return folder.filePath(database_file_name).toStdString(); }
    Store()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        database_creation();
        QDir::setCurrent(previous);
    }
};

}  // namespace

class TestSitePeople : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PgServer> server_;
    std::string gate_;

    void fill_people()
    {
        server_->query("site", "DELETE FROM people");
        server_->query("site", "INSERT INTO people VALUES ('0001', 'E-1', 'Ana Ruiz', 'ana@example.org'), "
                               "('0002', 'E-2', 'Bea Soto', NULL)");
    }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<PgServer>();
        server_->create_database("site");
        server_->run_script("site", std::string(PACKAGING_DIR) + "/site/site_schema.sql");
        server_->run_script("site", std::string(PACKAGING_DIR) + "/site/site_role.sql");
        server_->query("postgres", "CREATE ROLE gate LOGIN PASSWORD '" + gate_password + "' IN ROLE kelvaro_console");
        server_->query("site", "INSERT INTO console_logins VALUES ('gate', 'gate-1')");
        qputenv("PGPASSWORD", QByteArray::fromStdString(gate_password));
        gate_ = server_->connection_string("site", "gate");
    }

    void init() { fill_people(); }

    void directory_is_refreshed()
    {
        Store store;
        PeopleDirectory directory;
        std::ostringstream log;
        {
            SitePeople people(gate_, store.path(), directory, log, 300ms);
            QTRY_COMPARE(listed(*load_people_copy(store.path())),
                         (QStringList{"0001=E-1|Ana Ruiz|ana@example.org", "0002=E-2|Bea Soto|"}));
            QCOMPARE(directory.find("0001")->name, "Ana Ruiz");

            server_->query("site", "UPDATE people SET name = 'Ana Ruiz Gil' WHERE badge = '0001'");
            server_->query("site", "DELETE FROM people WHERE badge = '0002'");
            server_->query("site", "INSERT INTO people VALUES ('0003', 'E-3', 'Carl Ode', 'c@example.org')");

            QTRY_VERIFY(directory.find("0003").has_value());
            QCOMPARE(directory.find("0001")->name, "Ana Ruiz Gil");
            QVERIFY(!directory.find("0002"));
            QTRY_COMPARE(listed(*load_people_copy(store.path())),
                         (QStringList{"0001=E-1|Ana Ruiz Gil|ana@example.org", "0003=E-3|Carl Ode|c@example.org"}));
        }
        QVERIFY2(!QString::fromStdString(log.str()).contains("Ana"), log.str().c_str());
    }

    // The copy saved while the server was up serves a console started
    // while it is down.
    void copy_serves_while_the_server_is_down()
    {
        Store store;
        {
            PeopleDirectory directory;
            std::ostringstream log;
            SitePeople people(gate_, store.path(), directory, log);
            QTRY_VERIFY(directory.find("0002").has_value());
        }
        server_->stop();
        PeopleDirectory directory;
        std::ostringstream log;
        {
            SitePeople people(gate_, store.path(), directory, log);
            QTRY_VERIFY(directory.find("0001").has_value());
            QCOMPARE(directory.size(), 2u);
        }
        server_->start();
        const QString told = QString::fromStdString(log.str());
        QVERIFY2(told.contains("Kelvaro: site: people directory not refreshed: "), qPrintable(told));
        QVERIFY2(!told.contains("Ana") && !told.contains("0001"), qPrintable(told));
    }

    void gate_login_cannot_change_it_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("insert") << "INSERT INTO people VALUES ('9999', 'E-9', 'Mallory', NULL)";
        QTest::newRow("update") << "UPDATE people SET name = 'Mallory' WHERE badge = '0001'";
        QTest::newRow("delete") << "DELETE FROM people";
        QTest::newRow("truncate") << "TRUNCATE people";
        QTest::newRow("alter") << "ALTER TABLE people ADD COLUMN photo bytea";
        QTest::newRow("drop") << "DROP TABLE people";
    }

    void gate_login_cannot_change_it()
    {
        QFETCH(QString, statement);
        PGconn* gate = PQconnectdb(gate_.c_str());
        QCOMPARE(PQstatus(gate), CONNECTION_OK);
        PGresult* read = PQexec(gate, "SELECT count(*) FROM people");
        QCOMPARE(PQresultStatus(read), PGRES_TUPLES_OK);
        PQclear(read);
        PGresult* change = PQexec(gate, statement.toUtf8().constData());
        const QString state = QString::fromLatin1(PQresultErrorField(change, PG_DIAG_SQLSTATE));
        PQclear(change);
        PQfinish(gate);
        QCOMPARE(state, "42501");  // insufficient privilege, or not the owner
        QCOMPARE(server_->query("site", "SELECT name FROM people WHERE badge = '0001'"),
                 std::vector<std::string>{"Ana Ruiz"});
        QCOMPARE(server_->query("site", "SELECT count(*) FROM people"), std::vector<std::string>{"2"});
    }

    // The site receives the reading with the badge's person, and the next
    // one with the placeholders.
    void badge_then_burst_reaches_the_site()
    {
        WorkingFolder folder;
        folder.add_pictures();
        folder.write_file("kelvaro.ini", QByteArray::fromStdString("[site]\ndatabase=" + gate_ + "\nconsole=gate-1\n"));
        database_creation();
        Console console(english_texts(), 1366);
        console.window().show();
        QApplication::setActiveWindow(&console.window());
        QVERIFY(QTest::qWaitForWindowActive(&console.window()));
        QTRY_VERIFY_WITH_TIMEOUT(console.people().find("0001").has_value(), 15000);
        FakeScanner fake;
        console.link().start(fake.path());
        QVERIFY(QTest::qWaitFor([&] { return fake.wait_for(READ_REQUEST, 1ms); }, timeout_ms));

        for (const char c : std::string("0001")) {
            QTest::keyClick(console.window().windowHandle(), c);
        }
        QTest::keyClick(console.window().windowHandle(), Qt::Key_Return);
        // In full, or cut short to fit with the full name as its tooltip, as fonts make it.
        const auto* name = console.view().findChild<QLabel*>("photo_name_value");
        QTRY_COMPARE(name->toolTip().isEmpty() ? name->text() : name->toolTip(), "Ana Ruiz");
        QVERIFY(fake.send(burst.toStdString()));
        QTRY_COMPARE(console.view().table().topLevelItemCount(), 1);
        QTRY_VERIFY(!name->isVisible());
        const auto* mac = console.view().findChild<QLabel*>("macshow1");
        QVERIFY(past_last_burst(fake, [mac] { return mac->text(); }));
        QVERIFY(fake.send(burst.toStdString()));

        const std::string sent = "SELECT employee_id || '|' || name || '|' || contact FROM readings "
                                 "WHERE console = 'gate-1' ORDER BY 1";
        QTRY_COMPARE_WITH_TIMEOUT(server_->query("site", sent).size(), 2u, 15000);
        QCOMPARE(server_->query("site", sent),
                 (std::vector<std::string>{"E-1|Ana Ruiz|ana@example.org", "GUEST|NAME|CONTACT"}));
        fake.hang_up();
    }

    // The console's status row follows its scanner: none before any port,
    // connected, then disconnected once it is unplugged.
    void scanner_link_reaches_the_site()
    {
        WorkingFolder folder;
        folder.add_pictures();
        folder.write_file("kelvaro.ini", QByteArray::fromStdString("[site]\ndatabase=" + gate_
                                                                   + "\nconsole=gate-1\nheartbeat_seconds=60\n"));
        database_creation();
        Console console(english_texts(), 1366);
        const std::string link = "SELECT link FROM console_status WHERE console = 'gate-1'";
        QTRY_COMPARE_WITH_TIMEOUT(server_->query("site", link), std::vector<std::string>{"none"}, 15000);
        FakeScanner fake;
        console.link().start(fake.path());
        // Well within the minute between heartbeats: the change goes at once.
        QTRY_COMPARE_WITH_TIMEOUT(server_->query("site", link), std::vector<std::string>{"connected"}, 15000);
        fake.unplug();
        QTRY_COMPARE_WITH_TIMEOUT(server_->query("site", link), std::vector<std::string>{"disconnected"}, 15000);
    }
};

QTEST_MAIN(TestSitePeople)
#include "test_site_people.moc"
