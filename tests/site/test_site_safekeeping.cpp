// The site's readings in safe keeping, against a real PostgreSQL server that
// this test starts: a reading keeps its identity whatever happens to the
// working folder, each console login touches only its own console's
// readings, a refused reading stops none of the others, a site table of the
// shape before identities migrates in place, and old months leave whole.
#include <QDate>
#include <QProcess>
#include <QtTest>

#include <future>
#include <set>

#include "cerr_capture.h"
#include "pg_server.h"
#include "readings/reading_identity.h"
#include "readings/store.h"
#include "site/site_query.h"
#include "site/site_rows.h"
#include "site/site_server.h"

#include "console_rig.h"

namespace {

const std::string packaging = std::string(PACKAGING_DIR) + "/site/";

ReadingRecord reading_at(int second, const std::string& temp = "36.6°C")
{
    return reading("07:00:" + QString::number(second).rightJustified(2, '0').toStdString(), temp);
}

const StopRequested never = [] { return false; };
constexpr std::chrono::seconds answer_limit{10};

// A reading of the day, at 07:00:00, as a console stores it.
ReadingRecord reading_on(const QDate& day, const std::string& time = "07:00:00")
{
    ReadingRecord record = reading(time);
    record.date = day.toString("dd-MM-yyyy").toStdString();
    return record;
}

// What is done to the working folder between two runs of the console.
enum class Mishap { backup_restored, newest_deleted, vacuum, dump_and_reload, console_renamed, folder_copied };

// When the site's retention dropped the month of a reading still to be sent.
enum class MonthGone { before_the_console_started, while_it_forwards, never_made, never_made_past_retention };

}  // namespace

class TestSiteSafekeeping : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PgServer> server_;
    std::string database_;

    std::string site(const std::string& user = login) const
    {
        return server_->connection_string(database_, user);
    }
    std::string one(const std::string& sql) const { return server_->query(database_, sql).at(0); }
    // Every site row: identity -> console|texts.
    std::map<std::string, std::string> site_by_id() const
    {
        std::map<std::string, std::string> rows;
        for (const std::string& row : server_->query(
                 database_, "SELECT reading_id, console, employee_id, name, contact, temp, status, "
                            "time, date, color FROM readings")) {
            rows[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
        }
        return rows;
    }
    SiteConnection connect_as(const std::string& user) const
    {
        SiteConnection connection = connect_to_site(site(user), answer_limit, never);
        run_on_site(connection.get(), "SET TIME ZONE 'UTC'", {}, answer_limit, never);
        return connection;
    }
    int partitions() const
    {
        return std::stoi(one("SELECT count(*) FROM pg_inherits WHERE inhparent = 'readings'::regclass"));
    }
    // A site table from before identities, keyed by console, store identity and row id.
    void old_shape_site() const
    {
        server_->query(database_, "CREATE TABLE readings (console text NOT NULL, store_id text NOT NULL, "
                                  "local_id bigint NOT NULL, employee_id text, name text, contact text, "
                                  "temp text, status text, time text, date text, color text, "
                                  "stored_at timestamptz NOT NULL DEFAULT now(), "
                                  "PRIMARY KEY (console, store_id, local_id))");
        server_->query(database_, "CREATE INDEX readings_day ON readings (date, time)");
    }

private slots:
    void initTestCase() { server_ = start_site_server(); }

    void init()
    {
        database_ = new_site_database(*server_, "safe");
    }

    void reading_keeps_its_identity_data()
    {
        QTest::addColumn<Mishap>("mishap");
        QTest::newRow("backup restored") << Mishap::backup_restored;
        QTest::newRow("newest rows deleted, new ones stored") << Mishap::newest_deleted;
        QTest::newRow("VACUUM") << Mishap::vacuum;
        QTest::newRow("dump and reload") << Mishap::dump_and_reload;
        QTest::newRow("console renamed") << Mishap::console_renamed;
        QTest::newRow("working folder copied to a second kiosk") << Mishap::folder_copied;
    }

    // The site ends with every reading exactly once, and a reading changes
    // there only by an edit.
    void reading_keeps_its_identity()
    {
        QFETCH(Mishap, mishap);
        Console console("gate-1", site());
        Console kiosk("gate-2", site());
        QTemporaryDir backup;
        QVERIFY(console.start());
        for (int i = 0; i < 3; ++i) {
            console.record(reading_at(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        console.stop();
        for (const QString suffix : {"", "-wal", "-shm"}) {
            const QString name = QString::fromLatin1(database_file_name) + suffix;
            QFile::copy(console.path() + "/" + name, backup.filePath(name));
        }
        QVERIFY(console.start());
        for (int i = 3; i < 6; ++i) {
            console.record(reading_at(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        console.stop();
        const std::map<std::string, std::string> before = site_by_id();
        QCOMPARE(before.size(), std::size_t{6});

        switch (mishap) {
        case Mishap::backup_restored:
            console.copy_store_from(backup.path());
            break;
        case Mishap::newest_deleted:
            QVERIFY(console.local_sql("DELETE FROM device_data WHERE rowid > 4"));
            break;
        case Mishap::vacuum:
            // Renumbers the rows after the gap.
            QVERIFY(console.local_sql("DELETE FROM device_data WHERE rowid = 1; VACUUM"));
            break;
        case Mishap::dump_and_reload: {
            QVERIFY(console.local_sql("DELETE FROM device_data WHERE rowid = 2"));
            QProcess dump;
            dump.setWorkingDirectory(console.path());
            dump.start("sh", {"-c", "sqlite3 Mydatabase2.db .dump > dump.sql && rm Mydatabase2.db* "
                                    "&& sqlite3 Mydatabase2.db < dump.sql"});
            QVERIFY(dump.waitForFinished() && dump.exitCode() == 0);
            break;
        }
        case Mishap::console_renamed:
            console.write_ini("[site]\ndatabase=" + site() + "\nconsole=gate-1-renamed\n");
            break;
        case Mishap::folder_copied:
            kiosk.copy_store_from(console.path());
            QVERIFY(kiosk.start());
            kiosk.record(reading_at(30, "37.0°C"));
            kiosk.edit("K-2", "Kiosk Edit", "k@x", "07:00:04");
            break;
        }
        QVERIFY(console.start());
        console.record(reading_at(10, "36.1°C"));
        console.record(reading_at(11, "36.2°C"));
        console.edit("E-1", "Edited Once", "555", "07:00:03");
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        if (mishap == Mishap::folder_copied) {
            QTRY_COMPARE_WITH_TIMEOUT(kiosk.outbox_size(), 0, arrival_ms);
        }
        console.stop();
        kiosk.stop();

        const std::map<std::string, std::string> after = site_by_id();
        QCOMPARE(one("SELECT count(*) = count(DISTINCT reading_id) FROM readings"), "t");
        // Every reading still held locally is there with its local texts, under
        // the console that first sent it; the others are there as they were.
        std::map<std::string, std::string> expected = before;
        const auto overlay = [&expected](const std::string& id, const std::string& texts) {
            const std::string console = expected.contains(id) ? expected[id].substr(0, expected[id].find('|'))
                                                              : texts.substr(0, texts.find('|'));
            expected[id] = console + texts.substr(texts.find('|'));
        };
        // An edit of a reading the site holds under another name changes
        // nothing there: it is set aside.
        const bool renamed = mishap == Mishap::console_renamed;
        const std::string name = renamed ? "gate-1-renamed" : "gate-1";
        for (const auto& [id, texts] : console.readings_by_id(name)) {
            if (!renamed || texts.find("Edited Once") == std::string::npos) {
                overlay(id, texts);
            }
        }
        QCOMPARE(console.local_count("SELECT count(*) FROM site_set_aside"), renamed ? 1L : 0L);
        if (mishap == Mishap::folder_copied) {
            // The copy's own readings; not its edit of one the first kiosk sent.
            for (const auto& [id, texts] : kiosk.readings_by_id("gate-2")) {
                if (!before.contains(id)) {
                    overlay(id, texts);
                }
            }
            QCOMPARE(kiosk.local_count("SELECT count(*) FROM site_set_aside"), 1L);
        }
        QCOMPARE(after, expected);
    }

    void edit_of_a_reading_held_under_another_console_data()
    {
        QTest::addColumn<Mishap>("mishap");
        QTest::newRow("console renamed at the site") << Mishap::console_renamed;
        QTest::newRow("working folder copied to a second kiosk") << Mishap::folder_copied;
    }

    // The site changes no row for such an edit; it is never confirmed in
    // silence, but set aside with its reason, and the console's own readings
    // go on.
    void edit_of_a_reading_held_under_another_console()
    {
        QFETCH(Mishap, mishap);
        secure_site(*server_, database_);
        Console console("gate-1", site("gate_a"));
        Console kiosk("gate-2", site("gate_b"));
        QVERIFY(console.start());
        console.record(reading_at(1));
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        console.stop();
        const std::map<std::string, std::string> before = site_by_id();
        QCOMPARE(before.size(), std::size_t{1});

        Console* editing = &console;
        if (mishap == Mishap::console_renamed) {
            server_->query(database_, "UPDATE console_logins SET console = 'gate-1-renamed' WHERE login = 'gate_a'");
            console.write_ini("[site]\ndatabase=" + site("gate_a") + "\nconsole=gate-1-renamed\n");
        } else {
            kiosk.copy_store_from(console.path());
            editing = &kiosk;
        }
        CerrCapture errors;
        QVERIFY(editing->start());
        editing->edit("E-9", "Late Edit", "555", "07:00:01");
        const auto refused_edit = [](const SiteState& s) {
            return s.link == SiteState::Link::working && s.waiting == 0 && s.refused == 1
                   && s.refusal == "not this console's reading at the site";
        };
        QVERIFY(editing->states.wait_for(refused_edit));
        editing->record(reading_at(2));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM readings"), "2", arrival_ms);
        editing->stop();

        for (const auto& [id, texts] : before) {
            QCOMPARE(site_by_id().at(id), texts);
        }
        QCOMPARE(editing->local_count("SELECT count(*) FROM site_set_aside WHERE reason = "
                                      "'not this console''s reading at the site'"),
                 1L);
        const QString text = errors.text();
        QVERIFY2(text.contains("Kelvaro: site: 1 reading refused: not this console's reading at the site"),
                 qPrintable(text));
        QVERIFY2(!text.contains("Late Edit"), qPrintable(text));
    }

    // Two readings of one second: the edit of one reaches the site for that
    // reading alone.
    void an_edit_reaches_the_site_for_that_reading_alone()
    {
        Console console("gate-1", site());
        QVERIFY(console.start());
        console.record(reading_at(1, "36.1°C"));
        console.record(reading_at(1, "36.2°C"));
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        std::string chosen;
        for (const auto& [id, texts] : console.readings_by_id("gate-1")) {
            if (texts.find("36.2") != std::string::npos) {
                chosen = id;
            }
        }
        {
            const InFolder here(console.path());
            update_identity({"E-7", "Ann Lee", "555"}, {chosen, date, "07:00:01"});
        }
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        console.stop();

        QCOMPARE(site_by_id(), console.readings_by_id("gate-1"));
        QCOMPARE(one("SELECT count(*) FROM readings WHERE name = 'Ann Lee'"), "1");
    }

    void insertion_of_the_eight_columns_alone_data()
    {
        QTest::addColumn<bool>("with_site");
        QTest::newRow("with a site") << true;
        QTest::newRow("the site removed from kelvaro.ini") << false;
    }

    // Another program, or a console rolled back to the version before
    // identities, inserts the eight columns alone: never refused. The row
    // gets its identity at the next start and, with a site, reaches it once.
    void insertion_of_the_eight_columns_alone()
    {
        QFETCH(bool, with_site);
        Console console("gate-1", site());
        QVERIFY(console.start());
        console.record(reading_at(1));
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        if (!with_site) {
            console.stop();
            console.write_ini("[store]\nkeep_days=30\n");
            QVERIFY(!console.start());
            QCOMPARE(console.local_count("SELECT count(*) FROM sqlite_master WHERE name LIKE 'site_outbox%'"), 0L);
        }

        const std::string eight_columns =
            "INSERT INTO device_data( EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS,TIME,DATE,COLOR) "
            "VALUES( 'E-9', 'Other Program', '555', '36.7°C', 'NORMAL', '07:00:02', '" + date + "', '#58ff42')";
        QVERIFY(console.local_sql(eight_columns.c_str()));
        console.stop();
        for (int start = 0; start < 2; ++start) {
            QCOMPARE(console.start(), with_site);
            if (with_site) {
                QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
            }
            console.stop();
        }

        QCOMPARE(console.local_count("SELECT count(*) FROM device_data WHERE READING_ID IS NULL"), 0L);
        QCOMPARE(console.readings_by_id("gate-1").size(), std::size_t{2});
        if (with_site) {
            QCOMPARE(site_by_id(), console.readings_by_id("gate-1"));
        }
    }

    void gate_login_touches_only_its_own_readings_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused");  // else: runs, changes and reads nothing
        QTest::newRow("update another console's row") << "UPDATE readings SET name = 'x' WHERE console = 'gate-2'" << false;
        QTest::newRow("read another console's rows") << "SELECT reading_id FROM readings WHERE console = 'gate-2'" << false;
        QTest::newRow("read names") << "SELECT name FROM readings" << true;
        QTest::newRow("delete a row") << "DELETE FROM readings WHERE console = 'gate-1'" << true;
        QTest::newRow("change a temperature") << "UPDATE readings SET temperature = 35.0, temp = '35.0°C' WHERE console = 'gate-1'" << true;
        QTest::newRow("move a row to another console") << "UPDATE readings SET console = 'gate-2'" << true;
        QTest::newRow("insert for another console")
            << "INSERT INTO readings(reading_id, console, taken_at) VALUES (gen_random_uuid(), 'gate-2', now())" << true;
        QTest::newRow("read a partition directly") << "SELECT * FROM readings_2026_12" << true;
        QTest::newRow("read other logins") << "SELECT * FROM console_logins WHERE login <> session_user" << false;
        QTest::newRow("change its login's console") << "UPDATE console_logins SET console = 'gate-2'" << true;
        QTest::newRow("empty the table") << "TRUNCATE readings" << true;
        QTest::newRow("drop the table") << "DROP TABLE readings" << true;
        QTest::newRow("create a table") << "CREATE TABLE other(x int)" << true;
        QTest::newRow("create a temporary table") << "CREATE TEMPORARY TABLE other(x int)" << true;
    }

    void gate_login_touches_only_its_own_readings()
    {
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        secure_site(*server_, database_);
        Console first("gate-1", site("gate_a"));
        Console second("gate-2", site("gate_b"));
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.record(reading_at(1));
        second.record(reading_at(2));
        first.edit("E-1", "Li", "x", "07:00:01");
        QTRY_COMPARE_WITH_TIMEOUT(first.outbox_size(), 0, arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(second.outbox_size(), 0, arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM readings WHERE name = 'Li'"), "1", arrival_ms);
        QVERIFY(!first.states.ever(SiteState::Link::unreachable));
        const std::map<std::string, std::string> before = site_by_id();

        const SiteConnection gate = connect_as("gate_a");
        const StopRequested never = [] { return false; };
        try {
            const SiteResult result = run_on_site(gate.get(), statement.toStdString(), {},
                                                  std::chrono::seconds(10), never);
            QVERIFY2(!refused, "the server let it through");
            QCOMPARE(PQntuples(result.get()), 0);
            const std::string changed = PQcmdTuples(result.get());
            QVERIFY2(changed.empty() || changed == "0", changed.c_str());
        } catch (const SiteServerError& error) {
            QVERIFY2(refused, error.what());
        }
        QCOMPARE(site_by_id(), before);

        // The whole site is the manager's reader login's, not a gate's.
        QVERIFY_THROWS_EXCEPTION(SiteServerError, site_rows_of_day(site("gate_a"), date));
        QCOMPARE(site_rows_of_day(site("manager"), date).size(), std::size_t{2});
        QCOMPARE(one("SELECT has_database_privilege('public', current_database(), 'CONNECT') OR "
                     "has_database_privilege('public', current_database(), 'TEMP')"),
                 "f");
    }

    void refused_reading_is_set_aside_and_the_others_go_on()
    {
        secure_site(*server_, database_);
        // The administrator's own rule: a reading the server refuses, with a
        // message and a DETAIL that quote the person.
        server_->query(database_,
                       "CREATE FUNCTION refuse_high() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF NEW.temp = '41.0°C' THEN RAISE EXCEPTION 'refused for %', NEW.name "
                       "USING ERRCODE = '42501', DETAIL = 'contact ' || NEW.contact; END IF; "
                       "RETURN NEW; END $$");
        server_->query(database_, "CREATE TRIGGER refuse_high BEFORE INSERT ON readings FOR EACH ROW "
                                  "EXECUTE FUNCTION refuse_high()");
        Console console("gate-1", site("gate_a"));
        CerrCapture errors;
        QVERIFY(console.start());
        console.record(reading_at(1, "36.1°C"));
        console.record(reading_at(2, "41.0°C"));
        console.record(reading_at(3, "36.3°C"));
        console.edit("E-77", "Ana Secret", "ana@example", "07:00:02");
        const auto refused_one = [](const SiteState& s) {
            return s.link == SiteState::Link::working && s.waiting == 0 && s.refused == 1;
        };
        QVERIFY(console.states.wait_for(refused_one));
        QCOMPARE(one("SELECT string_agg(temp, ',' ORDER BY temp) FROM readings"), "36.1°C,36.3°C");
        QCOMPARE(site_state_text({SiteState::Link::working, 0, 1, "permission denied", {}}),
                 "1 reading refused: permission denied");

        // The next readings arrive and go on while it stays aside.
        console.record(reading_at(4, "36.4°C"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM readings"), "3", arrival_ms);
        QCOMPARE(console.local_count("SELECT count(*) FROM site_set_aside WHERE reason = 'permission denied'"), 1L);
        console.stop();
        const QString text = errors.text();
        QVERIFY2(text.contains("Kelvaro: site: 1 reading refused: permission denied"), qPrintable(text));
        for (const char* personal : {"Ana", "Secret", "ana@example", "E-77", "41.0", "contact"}) {
            QVERIFY2(!text.contains(personal), qPrintable(text));
        }

        // Mended at the site, it goes at the next start.
        server_->query(database_, "DROP TRIGGER refuse_high ON readings");
        QVERIFY(console.start());
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM readings"), "4", arrival_ms);
        QVERIFY(console.states.wait_for([](const SiteState& s) { return idle(s) && s.refused == 0; }));
    }

    void three_troubles_three_messages()
    {
        const std::vector<std::pair<SiteState, std::string>> cases{
            {{SiteState::Link::unreachable, 4, 0, "", {}}, "server unreachable, 4 waiting"},
            {{SiteState::Link::store_unreadable, 0, 0, "", {}}, "local store unreadable"},
            {{SiteState::Link::working, 0, 2, "check violated", {}}, "2 readings refused: check violated"},
            {{SiteState::Link::working, 7, 0, "", {}}, "7"},
        };
        for (const auto& [state, text] : cases) {
            QCOMPARE(site_state_text(state), text);
        }
    }

    void typed_values_of_a_reading_data()
    {
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("typed");  // temperature|unit|class, "-" for none
        QTest::newRow("Celsius") << "36.5°C" << "#58ff42" << "36.5|C|NORMAL";
        QTest::newRow("Fahrenheit") << "97.7°F" << "#fffc00" << "97.7|F|SLIGHT";
        QTest::newRow("below zero") << "-5°C" << "#ff7ff4" << "-5.0|C|LOW";
        QTest::newRow("no unit") << "41.2" << "#ff0000" << "41.2|-|HIGH";
        QTest::newRow("too large for the column") << "2999°C" << "#58ff42" << "-|-|NORMAL";
        QTest::newRow("no number") << "abc" << "#000000" << "-|-|-";
        QTest::newRow("empty") << "" << "" << "-|-|-";
    }

    void typed_values_of_a_reading()
    {
        QFETCH(QString, temp);
        QFETCH(QString, colour);
        QFETCH(QString, typed);
        ReadingRecord record = reading("08:00:00", temp.toStdString());
        record.color = colour.toStdString();
        const std::string found = temperature_of(record.temp).value_or("-") + "|"
                                  + unit_of(record.temp).value_or("-") + "|"
                                  + class_of(record).value_or("-");
        QCOMPARE(QString::fromStdString(found), typed);
    }

    // A site and a console both from before identities, with readings
    // waiting in the console's outbox and one reading at the site twice
    // under two console names.
    void site_table_of_the_old_shape_migrates_in_place()
    {
        const std::string store_id = "0123456789abcdef0123456789abcdef";
        old_shape_site();
        Console console("gate-1", site());
        QVERIFY(console.local_sql("DROP TABLE device_data; DROP TABLE IF EXISTS site_identity; "
                                  "CREATE TABLE device_data(EMPLOYEE_ID text, NAME text, CONTACT text, "
                                  "TEMP text, STATUS text,TIME text,DATE text, COLOR text)"));
        const std::string old_store =
            "CREATE TABLE site_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, local_id INTEGER NOT NULL);"
            "CREATE TRIGGER site_outbox_insertion AFTER INSERT ON device_data "
            "BEGIN INSERT INTO site_outbox(local_id) VALUES (new.rowid); END;"
            "CREATE TRIGGER site_outbox_edit AFTER UPDATE ON device_data "
            "BEGIN INSERT INTO site_outbox(local_id) VALUES (new.rowid); END;"
            "CREATE TABLE site_identity(store_id TEXT NOT NULL);"
            "INSERT INTO site_identity VALUES ('" + store_id + "');";
        QVERIFY(console.local_sql(old_store.c_str()));
        for (int i = 1; i <= 5; ++i) {
            const ReadingRecord r = reading_at(i, "36." + std::to_string(i) + "°C");
            const std::string insert = "INSERT INTO device_data VALUES ('GUEST', 'NAME', 'CONTACT', '"
                                       + r.temp + "', 'NORMAL', '" + r.time + "', '" + r.date + "', '#58ff42')";
            QVERIFY(console.local_sql(insert.c_str()));
            if (i <= 3) {
                server_->query(database_, "INSERT INTO readings(console, store_id, local_id, employee_id, "
                                          "name, contact, temp, status, time, date, color) VALUES "
                                          "('gate-1', $1, $2, 'GUEST', 'NAME', 'CONTACT', $3, 'NORMAL', $4, $5, '#58ff42')",
                               {store_id, std::to_string(i), r.temp, r.time, r.date});
            }
        }
        // Sent before: rows 1 to 3; the console was renamed, and an edit sent row 2 again.
        QVERIFY(console.local_sql("DELETE FROM site_outbox WHERE local_id <= 3; "
                                  "UPDATE device_data SET NAME = 'Renamed Edit' WHERE rowid = 2"));
        server_->query(database_, "INSERT INTO readings(console, store_id, local_id, employee_id, name, "
                                  "contact, temp, status, time, date, color, stored_at) "
                                  "SELECT 'gate-1-new', store_id, local_id, employee_id, 'Renamed Edit', contact, "
                                  "temp, status, time, date, color, stored_at + interval '1 hour' "
                                  "FROM readings WHERE local_id = 2");
        QCOMPARE(one("SELECT count(*) FROM readings"), "4");

        server_->run_script(database_, packaging + "site_migrate.sql");
        QCOMPARE(one("SELECT count(*) FROM readings"), "3");
        QCOMPARE(one("SELECT console || '|' || name FROM readings WHERE time = '07:00:02'"), "gate-1|Renamed Edit");
        QCOMPARE(one("SELECT reading_id FROM readings WHERE time = '07:00:03'"), derived_reading_id(store_id, 3));
        QCOMPARE(one("SELECT temperature || unit || class FROM readings WHERE time = '07:00:01'"), "36.1CNORMAL");
        QCOMPARE(one("SELECT to_regclass('readings_before_identities') IS NULL AND "
                     "(SELECT relkind FROM pg_class WHERE relname = 'readings') = 'p'"), "t");
        server_->run_script(database_, packaging + "site_migrate.sql");  // again: nothing changes
        server_->run_script(database_, packaging + "site_role.sql");
        make_site_logins(*server_, database_);
        console.write_ini("[site]\ndatabase=" + site("gate_a") + "\nconsole=gate-1\n");

        QVERIFY(console.start());
        console.record(reading_at(6));
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        console.stop();
        QCOMPARE(console.local_count("SELECT count(*) FROM site_set_aside"), 0L);
        QCOMPARE(site_by_id(), console.readings_by_id("gate-1"));
        QCOMPARE(one("SELECT count(*) FROM readings"), "6");
    }

    // A working folder copied to a second kiosk before identities: both
    // kiosks' row 2 share store identity and row id, yet are two readings;
    // row 1 the copy sent again as its own, the same reading.
    void migration_keeps_different_consoles_readings_apart()
    {
        const std::string store_id = "fedcba9876543210fedcba9876543210";
        old_shape_site();
        const std::string insert =
            "INSERT INTO readings(console, store_id, local_id, name, temp, status, time, date, color, "
            "stored_at) VALUES ($1, $2, $3, $4, $5, $6, $7, '15-12-2026', $8, now() + $9::interval)";
        const std::vector<std::vector<std::string>> rows{
            {"gate-1", store_id, "1", "Carol", "36.6°C", "NORMAL", "07:00:01", "#58ff42", "0 s"},
            {"gate-2", store_id, "1", "Carol", "36.6°C", "NORMAL", "07:00:01", "#58ff42", "1 hour"},
            {"gate-1", store_id, "2", "Alice", "38.5°C", "HIGH", "07:00:02", "#ff0000", "1 s"},
            {"gate-2", store_id, "2", "Bob", "36.5°C", "NORMAL", "07:05:00", "#58ff42", "2 s"},
        };
        for (const std::vector<std::string>& row : rows) {
            server_->query(database_, insert, row);
        }

        server_->run_script(database_, packaging + "site_migrate.sql");
        const std::vector<std::string> migrated = server_->query(
            database_, "SELECT console, name, temp, class FROM readings ORDER BY time");
        QCOMPARE(migrated, (std::vector<std::string>{"gate-1|Carol|36.6°C|NORMAL",
                                                     "gate-1|Alice|38.5°C|HIGH",
                                                     "gate-2|Bob|36.5°C|NORMAL"}));
        QCOMPARE(one("SELECT count(DISTINCT reading_id) FROM readings"), "3");
        // The one stored first answers to the identity its console derives.
        QCOMPARE(one("SELECT reading_id FROM readings WHERE name = 'Alice'"), derived_reading_id(store_id, 2));
        QCOMPARE(one("SELECT reading_id FROM readings WHERE name = 'Carol'"), derived_reading_id(store_id, 1));
    }

    void identity_is_unique_across_transactions_data()
    {
        QTest::addColumn<QString>("copy_taken_at");
        QTest::addColumn<bool>("first_commits");
        QTest::newRow("same moment") << "2026-12-15 07:00:00+00:00" << true;
        QTest::newRow("another moment of the month") << "2026-12-15 09:00:00+00:00" << true;
        QTest::newRow("another month") << "2026-11-15 07:00:00+00:00" << true;
        QTest::newRow("first rolled back") << "2026-11-15 07:00:00+00:00" << false;
    }

    // Two gates send one reading at once, each in its own transaction: the
    // second waits for the first, and the reading is there once.
    void identity_is_unique_across_transactions()
    {
        QFETCH(QString, copy_taken_at);
        QFETCH(bool, first_commits);
        secure_site(*server_, database_);
        server_->query(database_, "SELECT kelvaro_month_partition('2026-11-15'), kelvaro_month_partition('2026-12-15')");
        const ForwardedRow sent{random_reading_id(), reading("07:00:00"), "2026-12-15 07:00:00+00:00"};
        ForwardedRow copy = sent;
        copy.taken_at = copy_taken_at.toStdString();
        copy.record.name = "Copy";

        const SiteConnection first = connect_as("gate_a");
        const SiteConnection second = connect_as("gate_b");
        run_on_site(first.get(), "BEGIN", {}, answer_limit, never);
        run_on_site(first.get(), insert_statement(1), row_values("gate-1", {sent}), answer_limit, never);
        auto inserted = std::async(std::launch::async, [&] {
            const SiteResult result = run_on_site(second.get(), insert_statement(1),
                                                  row_values("gate-2", {copy}), answer_limit, never);
            return PQntuples(result.get());
        });
        const std::string waits = "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid = "
                                  + std::to_string(PQbackendPID(second.get()));
        QTRY_VERIFY(inserted.wait_for(std::chrono::seconds(0)) == std::future_status::ready || one(waits) == "1");
        run_on_site(first.get(), first_commits ? "COMMIT" : "ROLLBACK", {}, answer_limit, never);

        QCOMPARE(inserted.get(), first_commits ? 0 : 1);
        const std::string id = sent.reading_id;
        QCOMPARE(server_->query(database_, "SELECT console, name FROM readings WHERE reading_id = $1", {id}),
                 std::vector<std::string>{first_commits ? "gate-1|NAME" : "gate-2|Copy"});
    }

    // A site from before the identities' own key: running the schema again
    // gives the readings it holds their keys, so a copy sent later, with
    // another moment, is still skipped.
    void schema_run_again_keys_the_readings_held()
    {
        server_->run_script(database_, packaging + "site_schema.sql");
        server_->query(database_, "SELECT kelvaro_month_partition('2026-11-15'), kelvaro_month_partition('2026-12-15')");
        const ForwardedRow sent{random_reading_id(), reading("07:00:00"), "2026-12-15 07:00:00+00:00"};
        server_->query(database_, insert_statement(1), row_values("gate-1", {sent}));
        server_->query(database_, "DROP TABLE reading_ids");
        server_->run_script(database_, packaging + "site_schema.sql");

        ForwardedRow copy = sent;
        copy.taken_at = "2026-11-15 07:00:00+00:00";
        QCOMPARE(server_->query(database_, insert_statement(1), row_values("gate-1", {copy})).size(), std::size_t{0});
        QCOMPARE(one("SELECT count(*) FROM readings"), "1");
    }

    void gate_cannot_lock_the_site_with_partitions_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("a far moment") << "SELECT kelvaro_month_partition('3100-01-01')";
        QTest::newRow("a moment long past") << "SELECT kelvaro_month_partition('1990-06-01')";
        QTest::newRow("a five-digit year") << "SELECT kelvaro_month_partition('10000-01-01')";
        QTest::newRow("240 months in one statement")
            << "SELECT kelvaro_month_partition(m) FROM generate_series(timestamptz '3100-01-01', "
               "'3119-12-01', interval '1 month') m";
    }

    // A gate's transaction left open after asking for far months holds no
    // lock on readings, and another gate's readings go in meanwhile.
    void gate_cannot_lock_the_site_with_partitions()
    {
        QFETCH(QString, statement);
        secure_site(*server_, database_);
        const SiteConnection gate = connect_as("gate_b");
        run_on_site(gate.get(), "BEGIN", {}, answer_limit, never);
        QString refusal = "none";
        try {
            run_on_site(gate.get(), statement.toStdString(), {}, answer_limit, never);
        } catch (const SiteServerError& error) {
            refusal = QString::fromStdString(error.sqlstate());
        }
        QCOMPARE(one("SELECT count(*) FROM pg_locks WHERE relation = 'readings'::regclass AND "
                     "mode = 'AccessExclusiveLock' AND pid = " + std::to_string(PQbackendPID(gate.get()))),
                 "0");

        const SiteConnection other = connect_as("gate_a");
        const ForwardedRow row{random_reading_id(), reading("07:00:00"), taken_at_now()};
        run_on_site(other.get(), partition_statement, {month_of(row)}, answer_limit, never);
        const SiteResult inserted = run_on_site(other.get(), insert_statement(1), row_values("gate-1", {row}),
                                                answer_limit, never);
        QCOMPARE(PQntuples(inserted.get()), 1);
        run_on_site(gate.get(), "ROLLBACK", {}, answer_limit, never);
        QCOMPARE(refusal, QString(month_too_far_sqlstate));
        QCOMPARE(partitions(), 1);
    }

    // On a site that lets its logins make temporary tables, a gate's own
    // temporary "readings" would name the gate as the table's owner, and so
    // let it make months as far ahead as it likes.
    void temporary_table_cannot_stand_in_for_the_sites()
    {
        secure_site(*server_, database_);
        server_->query(database_, "GRANT TEMPORARY ON DATABASE " + database_ + " TO kelvaro_console");
        const SiteConnection gate = connect_as("gate_a");
        run_on_site(gate.get(), "CREATE TEMPORARY TABLE readings (x int)", {}, answer_limit, never);
        QString refusal = "none";
        try {
            run_on_site(gate.get(), "SELECT kelvaro_month_partition('3100-01-01')", {}, answer_limit, never);
        } catch (const SiteServerError& error) {
            refusal = QString::fromStdString(error.sqlstate());
        }
        QCOMPARE(refusal, QString(month_too_far_sqlstate));
        QCOMPARE(partitions(), 0);
    }

    // A gate making next month's partition while another gate's insertion
    // is in progress gives up soon, rather than queue every console's
    // insertions behind it.
    void partition_gives_up_waiting_for_the_lock()
    {
        secure_site(*server_, database_);
        server_->query(database_, "SELECT kelvaro_month_partition(now())");
        const SiteConnection busy = connect_as("gate_b");
        const ForwardedRow row{random_reading_id(), reading("07:00:00"), taken_at_now()};
        run_on_site(busy.get(), "BEGIN", {}, answer_limit, never);
        run_on_site(busy.get(), insert_statement(1), row_values("gate-2", {row}), answer_limit, never);

        const SiteConnection gate = connect_as("gate_a");
        const std::string next_month =
            "SELECT kelvaro_month_partition((date_trunc('month', now()) + interval '1 month') AT TIME ZONE 'UTC')";
        try {
            run_on_site(gate.get(), next_month, {}, answer_limit, never);
            QFAIL("made while the table was in use");
        } catch (const SiteServerError& error) {
            QCOMPARE(QString::fromStdString(error.sqlstate()), QString("55P03"));  // lock_not_available
        }
        run_on_site(busy.get(), "COMMIT", {}, answer_limit, never);
        run_on_site(gate.get(), next_month, {}, answer_limit, never);
        QCOMPARE(partitions(), 2);
    }

    void reading_of_a_month_gone_data()
    {
        QTest::addColumn<MonthGone>("gone");
        QTest::addColumn<int>("keep_days");  // the console's own retention; 0 for none
        QTest::addColumn<bool>("removed");   // else set aside
        QTest::newRow("dropped before the console started, past keep_days")
            << MonthGone::before_the_console_started << 30 << true;
        QTest::newRow("dropped before the console started, no keep_days")
            << MonthGone::before_the_console_started << 0 << false;
        // As with the console's clock behind: the reading is new to it.
        QTest::newRow("dropped before the console started, within keep_days")
            << MonthGone::before_the_console_started << 400 << false;
        QTest::newRow("dropped while it forwards, within keep_days")
            << MonthGone::while_it_forwards << 400 << false;
        QTest::newRow("never made, too far from now") << MonthGone::never_made << 30 << false;
        QTest::newRow("never made, older than the site keeps") << MonthGone::never_made_past_retention << 30 << false;
    }

    // A reading of a month the site's retention dropped goes locally too only
    // when the console's own retention removes it anyway, counted on standard
    // error and never sent again; any other is set aside with its reason and
    // kept, as a reading of a month the site never had is, however old.
    void reading_of_a_month_gone()
    {
        QFETCH(MonthGone, gone);
        QFETCH(int, keep_days);
        QFETCH(bool, removed);
        secure_site(*server_, database_);
        const QDate today = QDate::currentDate();
        const QDate last_month = today.addDays(1 - today.day()).addDays(-1);
        const QDate old_day = gone == MonthGone::while_it_forwards ? last_month : today.addMonths(-3);
        const std::string old_date = old_day.toString("dd-MM-yyyy").toStdString();
        const auto old_month_partitions = [&] {
            return one("SELECT count(*) FROM pg_class WHERE relname = 'readings_"
                       + old_day.toString("yyyy_MM").toStdString() + "'");
        };
        const bool never_made = gone == MonthGone::never_made || gone == MonthGone::never_made_past_retention;
        if (!never_made) {
            server_->query(database_, "SELECT kelvaro_month_partition($1)", {old_day.toString(Qt::ISODate).toStdString()});
        }
        if (gone == MonthGone::before_the_console_started || gone == MonthGone::never_made_past_retention) {
            server_->query(database_, "SELECT kelvaro_site_retention(30)");
        }
        Console console("gate-1", site("gate_a"));
        if (keep_days > 0) {
            console.keep_days = keep_days;
        }
        CerrCapture errors;
        QVERIFY(console.start());
        if (gone == MonthGone::while_it_forwards) {
            console.record(reading_on(old_day, "06:00:00"));
            QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM readings"), "1", arrival_ms);
            server_->query(database_, "SELECT kelvaro_site_retention(0)");
        }
        ReadingRecord old_reading = reading_on(old_day);
        old_reading.name = "Old Person";
        console.record(old_reading);
        console.record(reading_on(today));
        // Today's reading comes after the old one in the outbox.
        const std::string todays = "SELECT count(*) FROM readings WHERE date = '"
                                   + today.toString("dd-MM-yyyy").toStdString() + "'";
        QTRY_COMPARE_WITH_TIMEOUT(one(todays), "1", arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(console.outbox_size(), 0, arrival_ms);
        QCOMPARE(one("SELECT count(*) FROM readings WHERE date = '" + old_date + "'"), "0");
        console.stop();

        const long kept = console.local_count("SELECT count(*) FROM device_data WHERE NAME = 'Old Person'");
        const long set_aside = console.local_count("SELECT count(*) FROM site_set_aside");
        QCOMPARE(old_month_partitions(), "0");
        const QString text = errors.text();
        if (removed) {
            QCOMPARE(kept, 0L);
            QCOMPARE(set_aside, 0L);
            QVERIFY2(text.contains("Kelvaro: site: 1 readings past keep_days, of months the site no longer "
                                   "keeps, removed here too"),
                     qPrintable(text));
        } else {
            QCOMPARE(kept, 1L);
            QCOMPARE(set_aside, 1L);
            QVERIFY2(text.contains(never_made ? "1 reading refused: month too far from now"
                                              : "1 reading refused: month no longer kept at the site"),
                     qPrintable(text));
            QVERIFY2(!text.contains("removed here too"), qPrintable(text));
        }
        QVERIFY2(!text.contains("Old Person"), qPrintable(text));
    }

    void retention_drops_whole_old_months()
    {
        server_->run_script(database_, packaging + "site_schema.sql");
        for (const char* age : {"200 days", "100 days", "40 days", "1 day"}) {
            server_->query(database_, std::string("SELECT kelvaro_month_partition(now() - interval '") + age + "')");
            server_->query(database_, std::string("INSERT INTO readings(reading_id, console, taken_at) "
                                                  "VALUES (gen_random_uuid(), 'gate-1', now() - interval '") + age + "')");
        }
        const std::string months = "SELECT count(*) FROM pg_inherits WHERE inhparent = 'readings'::regclass";
        const int made = std::stoi(one(months));
        const int dropped = std::stoi(one("SELECT kelvaro_site_retention(30)"));
        // 200 and 100 days ago always ended more than 30 days ago; the month of
        // 40 days ago may not have.
        QVERIFY2(dropped >= 2 && dropped <= 3, std::to_string(dropped).c_str());
        QCOMPARE(one("SELECT count(*) FROM readings WHERE taken_at < now() - interval '90 days'"), "0");
        QCOMPARE(one("SELECT count(*) FROM readings WHERE taken_at > now() - interval '2 days'"), "1");
        QCOMPARE(one("SELECT bool_and(taken_at > now() - interval '30 days' - interval '31 days') FROM readings"), "t");
        // The present and next months are there ahead.
        QCOMPARE(one("SELECT to_regclass('readings_' || to_char(now() AT TIME ZONE 'UTC' + interval '1 month', 'YYYY_MM')) IS NOT NULL"), "t");
        QVERIFY(std::stoi(one(months)) >= made - dropped);
        QCOMPARE(one("SELECT kelvaro_site_retention(30)"), "0");
    }

    // A long read of an old month holds it: retention gives up rather than
    // queue every console's insertions behind its wait, and drops the month
    // once the read has ended.
    void retention_gives_way_to_a_long_read()
    {
        server_->run_script(database_, packaging + "site_schema.sql");
        server_->query(database_, "SELECT kelvaro_month_partition(now() - interval '200 days')");
        // As the script's runner, who owns the tables and the function.
        const SiteConnection reader = connect_as("postgres");
        run_on_site(reader.get(), "BEGIN; SELECT count(*) FROM readings", {}, answer_limit, never);
        const SiteConnection owner = connect_as("postgres");
        try {
            run_on_site(owner.get(), "SELECT kelvaro_site_retention(30)", {}, std::chrono::seconds(20), never);
            QFAIL("retention dropped a month that a query was reading");
        } catch (const SiteServerError& error) {
            QVERIFY2(std::string(error.what()).find("lock timeout") != std::string::npos, error.what());
        }
        run_on_site(reader.get(), "COMMIT", {}, answer_limit, never);
        QCOMPARE(one("SELECT kelvaro_site_retention(30)"), "1");
    }
};

QTEST_GUILESS_MAIN(TestSiteSafekeeping)
#include "test_site_safekeeping.moc"
