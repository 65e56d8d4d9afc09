// Consoles forwarding to a real PostgreSQL server that this test starts.
#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>

#include "cerr_capture.h"
#include "pg_server.h"
#include "readings/store.h"
#include "site/site_query.h"
#include "site/site_start.h"

#include "console_rig.h"

// One server serves all cases, but init() gives each its own database, so row counts start from
// nothing. Roles and the PGPASSWORD variable outlive a case. A case that stops the server must
// start it again before it ends, or the next init() has nothing to connect to.
class TestSite : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PgServer> server_;
    std::string database_;  // a new one for each case

    // Connects as gate, which owns the case's database, so the consoles can create the table
    // themselves; no schema script runs in these tests.
    std::string site() const { return server_->connection_string(database_, login); }
    // console|texts of every site row, sorted, duplicates kept.
    std::vector<std::string> site_rows(const std::string& where = "true") const
    {
        // The columns follow the order of joined() with the console in front, so a row compares
        // directly with expected_rows. The reading's identity is left out, because ReadingRecord
        // does not carry it.
        std::vector<std::string> rows = server_->query(
            database_, "SELECT console, employee_id, name, contact, temp, status, time, date, color "
                       "FROM readings WHERE " + where);
        // Sorted here and not in SQL, so both sides of a comparison use the same byte order,
        // whatever the database's collation.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // 0 too before the first console has created the table.
    long site_count() const
    {
        // A missing table makes the query throw, and that counts as no rows yet, so the waits can
        // poll from the moment a console starts.
        try {
            return std::stol(server_->query(database_, "SELECT count(*) FROM readings").at(0));
        } catch (const std::runtime_error&) {
            return 0;
        }
    }
    // The site's rows of one console as the local store's rows, as site_rows gives them.
    std::vector<std::string> expected_rows(const std::string& console,
                                           const std::vector<ReadingRecord>& rows) const
    {
        std::vector<std::string> expected;
        for (const ReadingRecord& row : rows) {
            expected.push_back(console + "|" + joined(row));
        }
        std::sort(expected.begin(), expected.end());
        return expected;
    }

private slots:
    void initTestCase() { server_ = start_site_server(); }

    void init()
    {
        database_ = new_site_database(*server_, "site");
    }

    // unusable_site_costs_one_line changes the password in the environment. Qt Test runs this
    // after a failed case too, so the next one connects with the right password.
    void cleanup() { qputenv("PGPASSWORD", QByteArray::fromStdString(login_password)); }

    void two_consoles_readings_arrive()
    {
        Console one("gate-1", site());
        Console two("gate-2", site());
        QVERIFY(one.start());
        QVERIFY(two.start());
        for (int i = 0; i < 20; ++i) {
            const std::string time = "08:00:" + QString::number(i).rightJustified(2, '0').toStdString();
            // i % 10 gives each temperature twice: 36.3 at 08:00:03 and again at 08:00:13. The
            // time is what tells the two apart.
            one.record(reading(time, "36." + std::to_string(i % 10) + "°C"));
            two.record(reading(time, "37." + std::to_string(i % 10) + "°C"));
        }
        QVERIFY(one.states.wait_for(idle));
        QVERIFY(two.states.wait_for(idle));
        QTRY_COMPARE_WITH_TIMEOUT(site_count(), 40L, arrival_ms);

        std::vector<std::string> expected = expected_rows("gate-1", one.rows());
        const std::vector<std::string> of_two = expected_rows("gate-2", two.rows());
        expected.insert(expected.end(), of_two.begin(), of_two.end());
        // Each half is already sorted, but site_rows() sorts the whole, so the joined list has to
        // be sorted again.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(site_rows(), expected);
        // The typed columns beside the texts.
        QCOMPARE(server_->query(database_, "SELECT temperature, unit, class, "
                                           "to_char(taken_at AT TIME ZONE 'UTC', 'YYYY-MM') "
                                           "FROM readings WHERE temp = '37.3°C' LIMIT 1").at(0),
                 "37.3|C|NORMAL|2026-12");
        QCOMPARE(one.outbox_size(), 0);

        // The whole site's day, console first, in time order.
        const std::vector<SiteRow> day = site_rows_of_day(site(), date);
        QCOMPARE(day.size(), std::size_t{40});
        // Both consoles have a reading at 08:00:00, and the tie is settled by console name. Pairs
        // follow second by second, so gate-2's reading i is at index 2 * i + 1, and its last, i =
        // 19, at 39.
        QCOMPARE(day[0].console, "gate-1");
        QCOMPARE(day[1].console, "gate-2");
        QCOMPARE(joined(day[1].record), joined(two.rows()[0]));
        QCOMPARE(joined(day[39].record), joined(two.rows()[19]));
        QVERIFY(site_rows_of_day(site(), "16-12-2026").empty());
    }

    void console_name_defaults_to_the_host_name()
    {
        Console console("unused", site());
        // Rewrites the constructor's file without a console= key, so the name "unused" must not
        // reach the site.
        console.write_ini("[site]\ndatabase=" + site() + "\n");
        QVERIFY(console.start());
        console.record(reading("08:30:00"));
        QTRY_COMPARE_WITH_TIMEOUT(site_count(), 1L, arrival_ms);
        QCOMPARE(server_->query(database_, "SELECT console FROM readings").at(0),
                 QSysInfo::machineHostName().toStdString());
    }

    void consoles_starting_at_once_share_one_schema()
    {
        std::vector<std::unique_ptr<Console>> consoles;
        for (int i = 0; i < 6; ++i) {
            consoles.push_back(std::make_unique<Console>("gate-" + std::to_string(i), site()));
        }
        // All six are started before any is waited for; waiting inside this loop would let the
        // first finish the schema before the next began.
        for (auto& console : consoles) {
            console->record(reading("09:00:00"));
            QVERIFY(console->start());
        }
        for (auto& console : consoles) {
            QVERIFY(console->states.wait_for(idle));
            // Colliding while creating the tables must not show as a lost server, not even for a
            // moment, so the whole log of states is searched.
            QVERIFY(!console->states.ever(SiteState::Link::unreachable));
        }
        QCOMPARE(site_count(), 6L);
    }

    void readings_wait_while_the_server_is_stopped()
    {
        Console console("gate-1", site());
        // Capture begins before start(), so the first "forwarding to" line is included. The
        // optional lets it be ended by hand before the checks.
        std::optional<CerrCapture> errors(std::in_place);
        QVERIFY(console.start());
        console.record(reading("10:00:00"));
        QVERIFY(console.states.wait_for(idle));

        server_->stop();
        for (int i = 1; i <= 30; ++i) {
            console.record(reading("10:00:" + QString::number(i).rightJustified(2, '0').toStdString()));
        }
        // Both conditions must hold in one and the same state. 30 is the count recorded since the
        // stop: the reading of 10:00:00 had already left the outbox.
        QVERIFY(console.states.wait_for([](const SiteState& s) { return unreachable(s) && s.waiting == 30; }));
        // Recording does not depend on the server: the first reading and the thirty later ones are
        // all in the local store.
        QCOMPARE(console.rows().size(), std::size_t{31});

        server_->start();
        QVERIFY(console.states.wait_for(
            [](const SiteState& s) { return s.link == SiteState::Link::working && s.waiting == 0; }));
        QTRY_COMPARE_WITH_TIMEOUT(site_count(), 31L, arrival_ms);
        QCOMPARE(site_rows(), expected_rows("gate-1", console.rows()));
        // Stopped before the lines are read, so the forwarder cannot add another while they are
        // counted.
        console.stop();

        // One line per change: working, unreachable (however many retries), working again.
        const QStringList lines = errors->text().split('\n', Qt::SkipEmptyParts);
        errors.reset();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("Kelvaro: site: forwarding to "), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("Kelvaro: site: server unreachable, "), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith("Kelvaro: site: forwarding to "), qPrintable(lines[2]));
    }

    void killed_console_forwards_everything_once_at_its_next_start_data()
    {
        QTest::addColumn<bool>("server_running");
        QTest::addColumn<int>("readings");
        // 3000 readings keep the probe busy long enough to be killed between the first arrival and
        // the last. With the server down nothing can leave, so 200 are enough.
        QTest::newRow("killed mid-batch") << true << 3000;
        QTest::newRow("killed while the server is down") << false << 200;
    }

    void killed_console_forwards_everything_once_at_its_next_start()
    {
        QFETCH(bool, server_running);
        QFETCH(int, readings);
        // The constructor writes kelvaro.ini and creates the store. The probe finds both through
        // its working directory, so this comes before the process starts.
        Console console("gate-1", site());
        if (!server_running) {
            server_->stop();
        }
        QProcess recorder;
        recorder.setWorkingDirectory(console.path());
        recorder.start(SITE_PROBE, {"record", QString::number(readings)});
        if (server_running) {
            // Killed with part of the readings at the site, part still waiting.
            QTRY_VERIFY_WITH_TIMEOUT(site_count() > 0, arrival_ms);
        } else {
            // The probe prints "recorded" only after its last insertion, so output means that all
            // the readings are in the store.
            QVERIFY(recorder.waitForReadyRead(arrival_ms));
        }
        ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
        QVERIFY(recorder.waitForFinished());
        QVERIFY(console.outbox_size() > 0);
        // Counted from the store and not taken from the table of cases, because a probe killed
        // early may not have reached 3000.
        const long recorded = console.local_count("SELECT count(*) FROM device_data");
        QVERIFY(recorded > 0);
        if (!server_running) {
            QCOMPARE(recorded, long(readings));
            server_->start();
        }

        // A new process on the same folder, as after a crash. It exits with 0 once its outbox is
        // empty.
        QProcess forwarder;
        forwarder.setWorkingDirectory(console.path());
        forwarder.start(SITE_PROBE, {"forward"});
        QVERIFY(forwarder.waitForFinished(arrival_ms));
        QCOMPARE(forwarder.exitCode(), 0);
        // Fewer rows would mean lost readings and more would mean repeated ones. The distinct
        // count below rules out a loss hidden by a duplicate.
        QCOMPARE(site_count(), recorded);
        QCOMPARE(server_->query(database_, "SELECT count(DISTINCT reading_id) FROM readings").at(0),
                 std::to_string(recorded));
        QCOMPARE(console.outbox_size(), 0);
    }

    void edit_reaches_the_site()
    {
        Console console("gate-1", site());
        QVERIFY(console.start());
        console.record(reading("11:00:00"));
        console.record(reading("11:00:01"));
        // Same second as the one before, on purpose: an edit finds its readings by date and time,
        // so it must change both.
        console.record(reading("11:00:01"));
        QTRY_COMPARE_WITH_TIMEOUT(site_count(), 3L, arrival_ms);
        // Taken before the edit and compared after it: an edit changes the texts of a stored row
        // but not the time it was stored.
        const std::string stored_at =
            server_->query(database_, "SELECT max(stored_at) FROM readings").at(0);

        // Both readings of that second change, as they do locally.
        console.edit("E-17", "Ana Pérez", "555-0101", "11:00:01");
        QTRY_COMPARE_WITH_TIMEOUT(site_rows("name = 'Ana Pérez'").size(), std::size_t{2}, arrival_ms);
        QCOMPARE(site_rows(), expected_rows("gate-1", console.rows()));
        QCOMPARE(server_->query(database_, "SELECT max(stored_at) FROM readings").at(0), stored_at);
    }

    void sql_looking_texts_round_trip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote and statement") << "Robert'); DROP TABLE readings;--";
        QTest::newRow("always true") << "' OR '1'='1";
        QTest::newRow("parameter marker") << "$1 $2 ?";
        QTest::newRow("double quotes") << "\"readings\"";
        QTest::newRow("backslashes") << "C:\\data\\x00\\";
        QTest::newRow("dollar quoting") << "$$ SELECT 1 $$";
        QTest::newRow("accents and degree") << "Núñez 36.5°C";
        QTest::newRow("empty") << "";
    }

    void sql_looking_texts_round_trip()
    {
        QFETCH(QString, text);
        const std::string value = text.toStdString();
        // The console's name has a quote too, so that value is put to the same test as the texts.
        Console console("gate-'1", site());
        QVERIFY(console.start());
        console.record(reading("12:00:00"));
        // insertion gets ordinary texts and the edit brings in the odd ones, so they pass through
        // the local update as well as the site's.
        console.edit(value, value, value, "12:00:00");
        QVERIFY(console.states.wait_for(idle));
        QTRY_COMPARE_WITH_TIMEOUT(site_rows(), expected_rows("gate-'1", console.rows()), arrival_ms);
        const std::vector<SiteRow> day = site_rows_of_day(site(), date);
        QCOMPARE(day.size(), std::size_t{1});
        QCOMPARE(day[0].record.name, value);
        // The day asked for is an odd text as well. Pasted into the SQL it would make the
        // condition true and return the one row; as a parameter it matches no date.
        QCOMPARE(site_rows_of_day(site(), "' OR '1'='1").size(), std::size_t{0});
    }

    void restarted_console_keeps_its_identity()
    {
        Console console("gate-1", site());
        console.record(reading("13:00:00"));  // before the site was configured
        QVERIFY(console.start());
        QVERIFY(console.states.wait_for(idle));
        console.stop();
        // Recorded between two runs, so it waits in the store. The second start must send it
        // without sending the first again.
        console.record(reading("13:00:01"));
        QVERIFY(console.start());
        // start() clears the log, so this waits for an idle state of the second run.
        QVERIFY(console.states.wait_for(idle));
        QTRY_COMPARE_WITH_TIMEOUT(site_count(), 2L, arrival_ms);
        QCOMPARE(site_rows(), expected_rows("gate-1", console.rows()));
        // Two rows with two identities: the restart neither gave the first reading a new one nor
        // reused it for the second.
        QCOMPARE(server_->query(database_, "SELECT count(DISTINCT reading_id) FROM readings").at(0), "2");
    }

    void unusable_site_costs_one_line_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        QTest::newRow("no database key") << "[site]\nconsole=gate-1\n" << "" << "[site] has no database=";
        // The quote opened before kelvaro is never closed, so the text cannot be parsed and no
        // connection is tried.
        QTest::newRow("not a connection string") << "[site]\ndatabase=dbname='kelvaro\n" << ""
                                                 << "not a valid libpq connection string";
        QTest::newRow("password in the file") << "[site]\ndatabase=@SITE@ password=in-file-9Zr\n"
                                              << "in-file-9Zr" << "holds a password";
        QTest::newRow("wrong password") << "[site]\ndatabase=@SITE@\n" << "wrong-pw-4Kd"
                                        << "password authentication failed for user \"gate\"";
        // The dbname added at the end overrides the one in the site's own string. The password is
        // the right one, so the database is what fails.
        QTest::newRow("unknown database") << "[site]\ndatabase=@SITE@ dbname=nowhere\n"
                                          << login_password.c_str() << "database \"nowhere\" does not exist";
        QTest::newRow("no server there") << "[site]\ndatabase=host=/nonexistent/folder\n" << ""
                                         << "No such file or directory";
    }

    void unusable_site_costs_one_line()
    {
        QFETCH(QString, ini);
        QFETCH(QString, password);
        QFETCH(QString, line);
        Console console("gate-1", site());
        // @SITE@ can only be filled in here, because the database is new for each case. Rows
        // without it are written as they are.
        console.write_ini(ini.replace("@SITE@", QString::fromStdString(site())).toStdString());
        if (!password.isEmpty()) {
            qputenv("PGPASSWORD", password.toUtf8());
        }
        std::optional<CerrCapture> errors(std::in_place);
        // Both outcomes are allowed: a setting refused at once gives no site, and one that fails
        // on connecting gives a site that reports unreachable. Either way one line is expected.
        if (console.start()) {
            QVERIFY(console.states.wait_for(unreachable));
            QTest::qWait(1000);  // a few retries, which must stay silent
        }
        // A site that cannot be used must not stop the console from keeping its readings.
        console.record(reading("14:00:00"));
        QCOMPARE(console.rows().size(), std::size_t{1});
        console.stop();

        const QString text = errors->text();
        errors.reset();
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Kelvaro: site: ") && lines[0].contains(line), qPrintable(text));
        if (!password.isEmpty()) {
            // The password must not show up in the message, whether it came from the file or from
            // the environment. Rows with an empty one skip this, as contains("") is always true.
            QVERIFY2(!text.contains(password), qPrintable(text));
        }
    }

    void without_a_site_nothing_is_written_data()
    {
        QTest::addColumn<QString>("ini");
        // A null QString stands for no file at all, and the test tells it from a text by isNull().
        QTest::newRow("no kelvaro.ini") << QString();
        QTest::newRow("no [site] section") << "[other]\ndatabase=dbname=x\n";
    }

    void without_a_site_nothing_is_written()
    {
        QFETCH(QString, ini);
        Console console("gate-1", site());
        // The constructor always writes a file with a [site] section, so it has to go first.
        QFile::remove(console.path() + "/kelvaro.ini");
        if (!ini.isNull()) {
            console.write_ini(ini.toStdString());
        }
        CerrCapture errors;
        QVERIFY(!console.start());
        console.record(reading("15:00:00"));
        // local_count gives -1 when its query fails, so 0 also proves that the store was there and
        // could be read.
        QCOMPARE(console.local_count("SELECT count(*) FROM sqlite_master WHERE name LIKE 'site%'"), 0L);
        QCOMPARE(errors.text(), QString());
    }
};

// These cases open no windows, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
