// The gates' cases at the site, against a real PostgreSQL server that this
// test starts: a case and each change of its state reach the site once,
// after its HIGH; a gate login touches only its own console's cases; a site
// without the cases table holds up no reading; retention takes a case with
// its HIGH.
#include <QtTest>

#include "cases/case_store.h"
#include "cerr_capture.h"
#include "pg_server.h"
#include "readings/store_retention.h"
#include "site/case_outbox.h"
#include "site/outbox.h"
#include "site/site_server.h"

#include "console_rig.h"

namespace {

const std::string packaging = std::string(PACKAGING_DIR) + "/site/";
const StopRequested never = [] { return false; };
constexpr std::chrono::seconds answer_limit{10};

// The HIGH of the cases below, at 07:00:01.
ReadingRecord high_reading()
{
    return {"GUEST", "Marta Vidal", "", "38.4°C", "HIGH", "07:00:01", date, "#ff0000"};
}

// The store's statement with values bound; false when it fails.
bool local_statement(const Console& console, const char* sql, const std::vector<std::string>& values = {})
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(console.store_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    bool done = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; done && i < values.size(); ++i) {
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    done = done && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return done;
}

// The store's cases table, as the console makes it before its site starts.
void cases_table(const Console& console)
{
    case_table_creation(console.store_path());
}

// The reason the one case set aside was refused for.
QString set_aside_reason(const Console& console)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(console.store_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The forwarder may hold the file a moment.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT reason FROM site_case_set_aside", -1, &statement, nullptr);
    QString reason;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        reason = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return reason;
}

std::string reading_id_at(const Console& console, const std::string& time)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(console.store_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The forwarder may hold the file a moment.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT READING_ID FROM device_data WHERE TIME = ?1", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, time.c_str(), -1, SQLITE_TRANSIENT);
    std::string id;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        id = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return id;
}

// The HIGH recorded and its case opened, as the gate does; its identity.
std::string high_with_case(const Console& console)
{
    console.record(high_reading());
    const std::string id = reading_id_at(console, "07:00:01");
    const bool opened = local_statement(console,
                                        "INSERT INTO cases(case_id, opened_at, due_by, retest_from, retest_armed, "
                                        "state) VALUES (?1, '2026-12-15 07:00:01+01:00', "
                                        "'2026-12-15 07:30:01+01:00', '2026-12-15 07:11:00+01:00', 0, 'open')",
                                        {id});
    return opened ? id : std::string();
}

bool close_case(const Console& console, const std::string& id, const std::string& outcome,
                const std::string& comment)
{
    return local_statement(console,
                           "UPDATE cases SET state = 'closed', outcome = ?2, closed_at = '2026-12-15 07:20:30+01:00', "
                           "comment = ?3 WHERE case_id = ?1",
                           {id, outcome, comment});
}

constexpr const char* case_columns =
    "console, opened_at, due_by, retest_reading_id, retest_at, clinical_temperature, state, outcome, "
    "closed_at, closed_by, reason, comment";

}  // namespace

class TestSiteCases : public QObject {
    Q_OBJECT

    std::unique_ptr<PgServer> server_;
    std::string database_;

    std::string site(const std::string& user = login) const { return server_->connection_string(database_, user); }
    std::string one(const std::string& sql) const { return server_->query(database_, sql).at(0); }
    // The case's row at the site in UTC, empty when it has none.
    QString site_case(const std::string& id) const
    {
        if (one("SELECT to_regclass('cases') IS NULL") == "t") {
            return {};
        }
        const std::vector<std::string> rows = server_->query(
            database_, std::string("SELECT ") + case_columns + " FROM cases WHERE case_id = $1", {id});
        return rows.empty() ? QString() : QString::fromStdString(rows[0]);
    }
    long case_outbox(const Console& console) const
    {
        return console.local_count("SELECT count(*) FROM site_case_outbox");
    }
    // A HIGH of the console at the site and its case, as the owner writes them.
    std::string stored_case(const std::string& console) const
    {
        const std::string id = one("SELECT gen_random_uuid()");
        server_->query(database_, "SELECT kelvaro_month_partition(now())");
        server_->query(database_, "INSERT INTO readings(reading_id, console, taken_at, class) VALUES ($1, $2, now(), 'HIGH')",
                       {id, console});
        server_->query(database_,
                       "INSERT INTO cases(case_id, console, opened_at, due_by, state) VALUES ($1, $2, now(), "
                       "now() + interval '30 minutes', 'open')",
                       {id, console});
        return id;
    }

private slots:
    void initTestCase() { server_ = start_site_server(); }

    void init()
    {
        database_ = new_site_database(*server_, "cases");
        server_->query("postgres", "ALTER DATABASE " + database_ + " SET timezone = 'UTC'");
    }

    void case_and_its_outcome_reach_the_site_once_data()
    {
        QTest::addColumn<bool>("secured");
        QTest::newRow("gate login on a secured site") << true;
        QTest::newRow("the owner's login, which makes the table") << false;
    }

    // Each change of the case goes as an update of its one row; a case sent
    // again (a confirmation lost) is not doubled.
    void case_and_its_outcome_reach_the_site_once()
    {
        QFETCH(bool, secured);
        if (secured) {
            secure_site(*server_, database_);
        }
        Console console("gate-1", site(secured ? "gate_a" : login));
        cases_table(console);
        QVERIFY(console.start());
        const std::string id = high_with_case(console);
        QVERIFY(!id.empty());
        QTRY_COMPARE_WITH_TIMEOUT(site_case(id),
                                  "gate-1|2026-12-15 06:00:01+00|2026-12-15 06:30:01+00||||open|||||",
                                  arrival_ms);

        console.record(reading("07:11:30", "38.5°C"));
        const std::string retest = reading_id_at(console, "07:11:30");
        QVERIFY(local_statement(console,
                                "UPDATE cases SET retest_reading_id = ?2, retest_at = '2026-12-15 07:11:30+01:00', "
                                "state = 'confirmed' WHERE case_id = ?1",
                                {id, retest}));
        QVERIFY(local_statement(console, "UPDATE cases SET clinical_temperature = 38.2 WHERE case_id = ?1", {id}));
        const QString confirmed = QString::fromStdString("gate-1|2026-12-15 06:00:01+00|2026-12-15 06:30:01+00|" + retest
                                      + "|2026-12-15 06:11:30+00|38.2|confirmed|||||");
        QTRY_COMPARE_WITH_TIMEOUT(site_case(id), confirmed, arrival_ms);

        QVERIFY(close_case(console, id, "sent_home", "by taxi"));
        const QString closed = QString::fromStdString("gate-1|2026-12-15 06:00:01+00|2026-12-15 06:30:01+00|" + retest
                                   + "|2026-12-15 06:11:30+00|38.2|closed|sent_home|2026-12-15 06:20:30+00|gate-1||by taxi");
        QTRY_COMPARE_WITH_TIMEOUT(site_case(id), closed, arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(case_outbox(console), 0L, arrival_ms);

        console.stop();
        QVERIFY(console.local_sql("INSERT INTO site_case_outbox(case_id) SELECT case_id FROM cases"));
        QVERIFY(console.start());
        QTRY_COMPARE_WITH_TIMEOUT(case_outbox(console), 0L, arrival_ms);
        QCOMPARE(one("SELECT count(*) FROM cases"), "1");
        QCOMPARE(site_case(id), closed);
        QCOMPARE(console.local_count("SELECT count(*) FROM site_case_set_aside"), 0L);
        // The retest is an ordinary reading at the site too.
        QCOMPARE(one("SELECT count(*) FROM readings"), "2");
    }

    // A case the site refuses while its HIGH is refused (here: gate logins may
    // add no reading for a while) is set aside with it, and both go at the
    // next start, once mended: the case after its HIGH.
    void case_of_a_refused_high_goes_after_it()
    {
        secure_site(*server_, database_);
        server_->query(database_, "REVOKE INSERT ON readings FROM kelvaro_console");
        Console console("gate-1", site("gate_a"));
        cases_table(console);
        CerrCapture errors;
        QVERIFY(console.start());
        const std::string id = high_with_case(console);
        QTRY_COMPARE_WITH_TIMEOUT(console.local_count("SELECT count(*) FROM site_case_set_aside"), 1L, arrival_ms);
        QCOMPARE(console.local_count("SELECT count(*) FROM site_set_aside"), 1L);
        QCOMPARE(one("SELECT count(*) FROM cases"), "0");
        console.stop();
        QVERIFY2(errors.text().contains("Kelvaro: site: 1 case set aside until the next start: permission denied"),
                 qPrintable(errors.text()));
        QVERIFY2(!errors.text().contains("Marta"), qPrintable(errors.text()));

        server_->query(database_, "GRANT INSERT ON readings TO kelvaro_console");
        QVERIFY(console.start());
        QTRY_VERIFY_WITH_TIMEOUT(site_case(id).startsWith("gate-1|"), arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(case_outbox(console), 0L, arrival_ms);
        QCOMPARE(console.local_count("SELECT count(*) FROM site_case_set_aside"), 0L);
        QCOMPARE(one("SELECT count(*) FROM readings"), "1");
    }

    // A site from before cases, its scripts not yet run again: readings go
    // on, the case waits, and goes once the administrator has run them.
    void site_without_the_cases_table_holds_up_no_reading()
    {
        secure_site(*server_, database_);
        server_->query(database_, "DROP TABLE cases");
        Console console("gate-1", site("gate_a"));
        cases_table(console);
        QVERIFY(console.start());
        const std::string id = high_with_case(console);
        console.record(reading("07:05:00"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM readings"), "2", arrival_ms);
        QVERIFY(console.states.wait_for(idle));
        QCOMPARE(case_outbox(console), 1L);
        QCOMPARE(console.local_count("SELECT count(*) FROM site_case_set_aside"), 0L);
        console.stop();

        server_->run_script(database_, packaging + "site_schema.sql");
        server_->run_script(database_, packaging + "site_role.sql");
        QVERIFY(console.start());
        QTRY_VERIFY_WITH_TIMEOUT(site_case(id).startsWith("gate-1|"), arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(case_outbox(console), 0L, arrival_ms);
    }

    void case_held_under_another_console_is_set_aside_data()
    {
        QTest::addColumn<bool>("secured");
        QTest::addColumn<QString>("reason");
        // Row-level security refuses a case of another console's HIGH.
        QTest::newRow("gate logins on a secured site") << true << "permission denied";
        // The owner may insert anything: the update by console changes nothing.
        QTest::newRow("the owner's login") << false << "not this console's case at the site";
    }

    // A copy of gate-2's working folder on gate-1: its outcome for gate-2's
    // case changes nothing at the site, and is set aside, never confirmed in
    // silence.
    void case_held_under_another_console_is_set_aside()
    {
        QFETCH(bool, secured);
        QFETCH(QString, reason);
        if (secured) {
            secure_site(*server_, database_);
        }
        Console original("gate-2", site(secured ? "gate_b" : login));
        Console copy("gate-1", site(secured ? "gate_a" : login));
        cases_table(original);
        QVERIFY(original.start());
        const std::string id = high_with_case(original);
        QTRY_VERIFY_WITH_TIMEOUT(site_case(id).startsWith("gate-2|"), arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(case_outbox(original), 0L, arrival_ms);
        original.stop();
        const QString before = site_case(id);

        copy.copy_store_from(original.path());
        CerrCapture errors;
        QVERIFY(copy.start());
        QVERIFY(close_case(copy, id, "referred", ""));
        QTRY_COMPARE_WITH_TIMEOUT(copy.local_count("SELECT count(*) FROM site_case_set_aside"), 1L, arrival_ms);
        QCOMPARE(set_aside_reason(copy), reason);
        QCOMPARE(site_case(id), before);
        copy.stop();
        QVERIFY2(errors.text().contains("Kelvaro: site: 1 case set aside until the next start: " + reason),
                 qPrintable(errors.text()));
    }

    void gate_login_touches_only_its_own_cases_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused");  // else: runs, changes and reads nothing
        QTest::newRow("read another console's identities")
            << "SELECT case_id FROM cases WHERE console = 'gate-2'" << false;
        QTest::newRow("read the outcomes") << "SELECT outcome FROM cases" << true;
        QTest::newRow("close another console's case")
            << "UPDATE cases SET state = 'closed', outcome = 'sent_home', closed_at = now(), closed_by = 'gate-2' "
               "WHERE console = 'gate-2'"
            << false;
        QTest::newRow("close its own as another console")
            << "UPDATE cases SET state = 'closed', outcome = 'sent_home', closed_at = now(), closed_by = 'gate-2' "
               "WHERE console = 'gate-1'"
            << true;
        QTest::newRow("move its own to another console") << "UPDATE cases SET console = 'gate-2'" << true;
        QTest::newRow("change when its own opened") << "UPDATE cases SET opened_at = now()" << true;
        QTest::newRow("open one for another console")
            << "INSERT INTO cases(case_id, console, opened_at, due_by, state) "
               "VALUES ('00000000-0000-4000-8000-00000000000a', 'gate-2', now(), now(), 'open')"
            << true;
        QTest::newRow("open one of another console's HIGH")
            << "INSERT INTO cases(case_id, console, opened_at, due_by, state) "
               "VALUES ('00000000-0000-4000-8000-00000000000b', 'gate-1', now(), now(), 'open')"
            << true;
        QTest::newRow("open one for no HIGH")
            << "INSERT INTO cases(case_id, console, opened_at, due_by, state) "
               "VALUES (gen_random_uuid(), 'gate-1', now(), now(), 'open')"
            << true;
        QTest::newRow("close its own with no outcome")
            << "UPDATE cases SET state = 'closed', closed_at = now() WHERE console = 'gate-1'" << true;
        QTest::newRow("delete its own") << "DELETE FROM cases WHERE console = 'gate-1'" << true;
        QTest::newRow("empty the table") << "TRUNCATE cases" << true;
    }

    void gate_login_touches_only_its_own_cases()
    {
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        secure_site(*server_, database_);
        server_->query("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'desk') THEN "
                                   "CREATE ROLE desk LOGIN PASSWORD '" + login_password
                                       + "' IN ROLE kelvaro_site_desk; END IF; END $$");
        stored_case("gate-1");
        stored_case("gate-2");
        // A HIGH of each with no case yet.
        server_->query(database_, "INSERT INTO readings(reading_id, console, taken_at, class) VALUES "
                                  "('00000000-0000-4000-8000-00000000000a', 'gate-1', now(), 'HIGH'), "
                                  "('00000000-0000-4000-8000-00000000000b', 'gate-2', now(), 'HIGH')");
        const std::string all = std::string("SELECT ") + case_columns + " FROM cases ORDER BY 1";
        const std::vector<std::string> before = server_->query(database_, all);

        const SiteConnection gate = connect_to_site(site("gate_a"), answer_limit, never);
        try {
            const SiteResult result = run_on_site(gate.get(), statement.toStdString(), {}, answer_limit, never);
            QVERIFY2(!refused, "the server let it through");
            QCOMPARE(std::string(PQcmdTuples(result.get())), std::string("0"));
        } catch (const SiteServerError& error) {
            QVERIFY2(refused, error.what());
        }
        QCOMPARE(server_->query(database_, all), before);

        // Its own identities only; the manager's reader and the desk read every case.
        const SiteResult own = run_on_site(gate.get(), "SELECT case_id FROM cases", {}, answer_limit, never);
        QCOMPARE(PQntuples(own.get()), 1);
        for (const char* reader : {"manager", "desk"}) {
            const SiteConnection connection = connect_to_site(site(reader), answer_limit, never);
            const SiteResult every =
                run_on_site(connection.get(), std::string("SELECT ") + case_columns + " FROM cases", {}, answer_limit,
                            never);
            QCOMPARE(PQntuples(every.get()), 2);
        }
    }

    // The console's own retention keeps a HIGH sent whose case still waits
    // (the case goes with its HIGH), and takes it once the case has gone.
    void local_retention_keeps_a_high_whose_case_waits()
    {
        Console console("gate-1", site());
        cases_table(console);
        outbox_setup(console.store_path());
        case_outbox_setup(console.store_path());
        const std::string id = high_with_case(console);
        QVERIFY(!id.empty());
        // The HIGH has reached the site; its case has not.
        QVERIFY(console.local_sql("DELETE FROM site_outbox"));
        const std::chrono::year_month_day after_the_high{std::chrono::year{2027}, std::chrono::January,
                                                         std::chrono::day{1}};
        QCOMPARE(delete_readings_before(console.store_path(), after_the_high, [] { return false; }), 0LL);
        QCOMPARE(console.local_count("SELECT count(*) FROM cases"), 1L);

        QVERIFY(console.local_sql("DELETE FROM site_case_outbox"));
        QCOMPARE(delete_readings_before(console.store_path(), after_the_high, [] { return false; }), 1LL);
        QCOMPARE(console.local_count("SELECT count(*) FROM cases"), 0L);
    }

    // The month of an old HIGH dropped takes its case, and only its case;
    // the scripts run again keep the cases they hold.
    void retention_takes_a_case_with_its_high()
    {
        secure_site(*server_, database_);
        const std::string kept = stored_case("gate-1");
        const std::string old = one("SELECT gen_random_uuid()");
        server_->query(database_, "SELECT kelvaro_month_partition(now() - interval '200 days')");
        server_->query(database_,
                       "INSERT INTO readings(reading_id, console, taken_at, class) "
                       "VALUES ($1, 'gate-1', now() - interval '200 days', 'HIGH')",
                       {old});
        server_->query(database_,
                       "INSERT INTO cases(case_id, console, opened_at, due_by, state, outcome, closed_at, closed_by) "
                       "VALUES ($1, 'gate-1', now() - interval '200 days', now() - interval '200 days', 'closed', "
                       "'referred', now() - interval '200 days', 'gate-1')",
                       {old});
        server_->run_script(database_, packaging + "site_schema.sql");
        server_->run_script(database_, packaging + "site_role.sql");
        QCOMPARE(one("SELECT count(*) FROM cases"), "2");

        QVERIFY(std::stoi(one("SELECT kelvaro_site_retention(30)")) >= 1);
        QCOMPARE(server_->query(database_, "SELECT case_id FROM cases"), std::vector<std::string>{kept});
    }
};

QTEST_GUILESS_MAIN(TestSiteCases)
#include "test_site_cases.moc"
