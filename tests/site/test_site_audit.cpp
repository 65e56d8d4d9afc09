// The audit trail at the site: every console's rows reach the audit table
// once each, a gate login adds only its own console's and can neither
// change, delete nor read others', and the manager's reader reads them all.
#include <QtTest>

#include <set>

#include "pg_server.h"
#include "readings/audit_trail.h"
#include "site/site_server.h"

#include "console_rig.h"

namespace {

// Works on the store file alone, so it serves before the console starts as well as while it runs.
// The first test calls it twice on one store, so making the table must tolerate one that is
// already there. All rows carry the same action and detail; only their audit_id tells them apart.
void record_audit(const Console& console, const std::string& name, int rows)
{
    // As the console makes it at start-up.
    audit_table_creation(console.store_path());
    AuditTrail audit;
    audit.begin(console.store_path(), name);
    for (int row = 0; row < rows; ++row) {
        audit.record(audit_action::day_searched, "15-12-2026");
    }
}

// The identities in the console's own store, as the expected value for what the site holds. If the
// store cannot be opened or read, stepping yields no row and the set comes back empty, so a caller
// should also check its size.
std::set<std::string> local_audit_ids(const Console& console)
{
    std::set<std::string> ids;
    sqlite3* db = nullptr;
    sqlite3_open_v2(console.store_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT audit_id FROM audit_trail", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ids;
}

}  // namespace

// Each test plays a console that writes to its local SQLite store, then polls the outbox there and
// the tables at the site until the rows have crossed. One server serves the whole run, while each
// test has a database of its own.
class TestSiteAudit : public QObject {
    Q_OBJECT

    std::unique_ptr<PgServer> server_;
    std::string database_;

    std::string site(const std::string& user = login) const { return server_->connection_string(database_, user); }
    std::vector<std::string> site_query(const std::string& sql) const { return server_->query(database_, sql); }

    // A set hides a row stored twice, so this shows which identities arrived, not how often; the
    // count against count(DISTINCT) in the first test covers doubling.
    std::set<std::string> site_audit_ids(const std::string& console) const
    {
        std::set<std::string> ids;
        for (const std::string& id : server_->query(database_, "SELECT audit_id FROM audit WHERE console = $1", {console})) {
            ids.insert(id);
        }
        return ids;
    }

private slots:
    void initTestCase() { server_ = start_site_server(); }

    // Qt Test calls this before each data row too, so the secured and the owner's run never see
    // each other's tables or rows.
    void init()
    {
        database_ = new_site_database(*server_, "audit");
    }

    void audit_rows_reach_the_site_once_each_data()
    {
        QTest::addColumn<bool>("secured");
        QTest::newRow("gate login on a secured site") << true;
        QTest::newRow("the owner's login, which makes the table") << false;
    }

    // Rows recorded before the site was set up go too; rows sent again
    // (a confirmation lost) are not doubled.
    void audit_rows_reach_the_site_once_each()
    {
        QFETCH(bool, secured);
        if (secured) {
            secure_site(*server_, database_);
        }
        Console console("gate-1", site(secured ? "gate_a" : login));
        // These three exist before the first start, so they arrive only if starting also queues
        // rows already in the store.
        record_audit(console, "gate-1", 3);
        QVERIFY(console.start());
        record_audit(console, "gate-1", 2);
        console.record(reading("07:00:01"));
        // Sending runs in the background, so wait for the outbox to empty before the identities
        // are compared, as that comparison does not retry.
        QTRY_COMPARE_WITH_TIMEOUT(console.local_count("SELECT count(*) FROM site_audit_outbox"), 0L, arrival_ms);
        QTRY_COMPARE_WITH_TIMEOUT(site_query("SELECT count(*) FROM readings").at(0), "1", arrival_ms);
        QCOMPARE(site_audit_ids("gate-1"), local_audit_ids(console));
        // Two empty sets would also compare equal; 3 rows before the start and 2 after it must
        // make 5.
        QCOMPARE(local_audit_ids(console).size(), std::size_t{5});

        console.stop();
        // With the console stopped, all 5 identities go back into the outbox, as if the site had
        // stored them but the confirmation never came.
        QVERIFY(console.local_sql("INSERT INTO site_audit_outbox(audit_id) SELECT audit_id FROM audit_trail"));
        QVERIFY(console.start());
        QTRY_COMPARE_WITH_TIMEOUT(console.local_count("SELECT count(*) FROM site_audit_outbox"), 0L, arrival_ms);
        // Total and distinct identities, joined by a bar: a row stored twice would raise the first
        // number above 5.
        QCOMPARE(site_query("SELECT count(*), count(DISTINCT audit_id) FROM audit").at(0), "5|5");
        QCOMPARE(site_query("SELECT DISTINCT action || ': ' || detail FROM audit").at(0),
                 "day searched: 15-12-2026");
    }

    // A site that takes no audit row (here: its right to add them taken
    // back) still gets every reading; the rows wait in the outbox.
    void refused_audit_rows_hold_up_no_reading()
    {
        secure_site(*server_, database_);
        // Taken back before the console starts, so even its first audit row meets the refusal.
        server_->query(database_, "REVOKE INSERT ON audit FROM kelvaro_console");
        Console console("gate-1", site("gate_a"));
        record_audit(console, "gate-1", 2);
        QVERIFY(console.start());
        console.record(reading("07:00:01"));
        console.record(reading("07:00:02"));
        QTRY_COMPARE_WITH_TIMEOUT(site_query("SELECT count(*) FROM readings").at(0), "2", arrival_ms);
        QTRY_VERIFY_WITH_TIMEOUT(console.states.wait_for(idle, 0), arrival_ms);
        // Counted after the idle state and both readings have been seen, so the two rows are still
        // queued although the readings went through.
        QCOMPARE(console.local_count("SELECT count(*) FROM site_audit_outbox"), 2L);
        QCOMPARE(site_query("SELECT count(*) FROM audit").at(0), "0");
    }

    void gate_login_touches_only_its_own_audit_rows_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused");  // else: runs, changes and reads nothing
        // Not an error: the server filters out other consoles' rows, so the statement succeeds
        // with an empty result.
        QTest::newRow("read another console's identities") << "SELECT audit_id FROM audit WHERE console = 'gate-2'" << false;
        // Refused even for its own row, because the login may read audit_id but not detail.
        QTest::newRow("read details") << "SELECT detail FROM audit" << true;
        QTest::newRow("update its own rows") << "UPDATE audit SET detail = 'x' WHERE console = 'gate-1'" << true;
        QTest::newRow("delete its own rows") << "DELETE FROM audit WHERE console = 'gate-1'" << true;
        // A fresh identity rules out a duplicate key as the cause of the refusal.
        QTest::newRow("insert for another console")
            << "INSERT INTO audit(audit_id, console, at, action, detail) VALUES (gen_random_uuid(), 'gate-2', now(), 'exit', '')"
            << true;
        QTest::newRow("empty the table") << "TRUNCATE audit" << true;
        QTest::newRow("drop the table") << "DROP TABLE audit" << true;
    }

    void gate_login_touches_only_its_own_audit_rows()
    {
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        secure_site(*server_, database_);
        Console first("gate-1", site("gate_a"));
        Console second("gate-2", site("gate_b"));
        record_audit(first, "gate-1", 1);
        record_audit(second, "gate-2", 1);
        QVERIFY(first.start());
        QVERIFY(second.start());
        QTRY_COMPARE_WITH_TIMEOUT(site_query("SELECT count(*) FROM audit").at(0), "2", arrival_ms);
        // Ordered by identity, so the later comparison cannot fail on row order alone.
        const std::vector<std::string> before = site_query("SELECT audit_id, console, detail FROM audit ORDER BY 1");

        const SiteConnection gate = connect_to_site(site("gate_a"), std::chrono::seconds(10), [] { return false; });
        try {
            const SiteResult result =
                run_on_site(gate.get(), statement.toStdString(), {}, std::chrono::seconds(10), [] { return false; });
            QVERIFY2(!refused, "the server let it through");
            // An UPDATE or DELETE without RETURNING also gives 0 tuples, so this proves only that
            // nothing was read; the comparison with the earlier rows proves that nothing changed.
            QCOMPARE(PQntuples(result.get()), 0);
        } catch (const SiteServerError& error) {
            QVERIFY2(refused, error.what());
        }
        // Checked on both paths, whether the statement ran or was refused.
        QCOMPARE(site_query("SELECT audit_id, console, detail FROM audit ORDER BY 1"), before);

        // Its own identities only; the manager's reader reads every row.
        const SiteResult own = run_on_site(gate.get(), "SELECT audit_id FROM audit", {}, std::chrono::seconds(10),
                                           [] { return false; });
        // There is no WHERE clause, so getting 1 of the 2 rows is the server's filtering.
        QCOMPARE(PQntuples(own.get()), 1);
        const SiteConnection manager = connect_to_site(site("manager"), std::chrono::seconds(10), [] { return false; });
        const SiteResult all = run_on_site(manager.get(), "SELECT console, action, detail FROM audit", {},
                                           std::chrono::seconds(10), [] { return false; });
        QCOMPARE(PQntuples(all.get()), 2);
    }
};

QTEST_GUILESS_MAIN(TestSiteAudit)
#include "test_site_audit.moc"
