// [store] keep_days: readings and exports older than the site's retention
// period leave the console, never a reading the site still waits for.
#include <sqlite3.h>

#include <QDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/console.h"
#include "app/retention.h"
#include "readings/local_clock.h"
#include "readings/store.h"
#include "site/outbox.h"
#include "readings/store_retention.h"
#include "working_folder.h"

namespace {

using namespace std::chrono;

constexpr int history_days = 100;

// The date text of the day `back` days before today.
std::string days_ago(int back)
{
    const sys_days day = sys_days(*stored_day(read_local_clock().date_text)) - days(back);
    const year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u-%04d", unsigned(date.day()), unsigned(date.month()),
                  int(date.year()));
    return text;
}

ReadingRecord reading(const std::string& name, const std::string& date)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", "08:00:00", date, "#58ff42"};
}

// A reading for each of the last 100 days, named after how old it is, and
// one whose date is no date.
void store_100_days()
{
    database_creation();
    date_index_creation();
    write_ahead_journal_setting();
    for (int back = history_days; back >= 0; --back) {
        insertion(reading("age " + std::to_string(back), days_ago(back)));
    }
    insertion(reading("no date", "5-3-2026"));
}

void run_sql(const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(database_file_name, &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

long long count_of(const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(database_file_name, &db);
    sqlite3_stmt* statement = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// 'a', 'b' for the names given.
std::string quoted_list(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names) {
        quoted << "'" + name + "'";
    }
    return quoted.join(", ").toStdString();
}

// The outbox as after the site confirmed everything but the readings named
// in waiting, and refused those named in refused (set aside, tried again at
// the next start).
void site_waits_for(const QStringList& waiting, const QStringList& refused)
{
    outbox_setup(std::filesystem::absolute(database_file_name));
    run_sql("DELETE FROM site_outbox WHERE reading_id NOT IN "
            "(SELECT READING_ID FROM device_data WHERE NAME IN (" + quoted_list(waiting) + "))");
    run_sql("INSERT INTO site_set_aside(reading_id, reason, seq) SELECT READING_ID, "
            "'permission denied', rowid FROM device_data WHERE NAME IN (" + quoted_list(refused) + ")");
}

// An outbox of row ids, as an earlier version left it where the site has
// since been unconfigured.
void row_id_outbox_waits_for(const QStringList& waiting)
{
    run_sql("CREATE TABLE site_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, local_id INTEGER NOT NULL)");
    run_sql("INSERT INTO site_outbox(local_id) SELECT rowid FROM device_data WHERE NAME IN ("
            + quoted_list(waiting) + ")");
}

std::set<std::string> names_stored()
{
    std::set<std::string> names;
    visit_all_rows([&](const ReadingRecord& row) { names.insert(row.name); });
    return names;
}

void write_aged(const WorkingFolder& folder, const QString& name, int days_old)
{
    folder.write_file(name, "workbook");
    std::filesystem::last_write_time(folder.file(name).toStdString(),
                                     std::filesystem::file_time_type::clock::now()
                                         - hours(24 * days_old));
}

}  // namespace

class TestRetention : public QObject {
    Q_OBJECT

private slots:
    void readings_and_exports_past_keep_days_go_data()
    {
        QTest::addColumn<QStringList>("waiting");  // old readings the site has not confirmed
        QTest::addColumn<QStringList>("refused");  // old readings the site refused, set aside
        QTest::addColumn<bool>("row_id_outbox");
        QTest::newRow("no site") << QStringList() << QStringList() << false;
        QTest::newRow("site waiting for two old readings")
            << QStringList{"age 31", "age 99"} << QStringList() << false;
        QTest::newRow("one old reading waiting, an old and a recent one set aside")
            << QStringList{"age 31"} << QStringList{"age 99", "age 3"} << false;
        QTest::newRow("outbox of row ids from an earlier version")
            << QStringList{"age 31", "age 99"} << QStringList() << true;
    }

    void readings_and_exports_past_keep_days_go()
    {
        QFETCH(QStringList, waiting);
        QFETCH(QStringList, refused);
        QFETCH(bool, row_id_outbox);
        WorkingFolder folder;
        store_100_days();
        std::set<std::string> kept{"no date"};
        for (int back = 0; back <= 30; ++back) {
            kept.insert("age " + std::to_string(back));
        }
        if (row_id_outbox) {
            row_id_outbox_waits_for(waiting);
        } else if (!waiting.isEmpty() || !refused.isEmpty()) {
            site_waits_for(waiting, refused);
        }
        // A refused reading may wait for a mend that never comes: it goes as the rest.
        for (const QString& name : waiting) {
            kept.insert(name.toStdString());
        }
        QVERIFY(QDir(folder.path()).mkdir("data_log"));
        write_aged(folder, "data_log/old.xlsx", 31);
        write_aged(folder, "data_log/recent.xlsx", 29);
        write_aged(folder, "data_log/notes.txt", 90);

        std::ostringstream log;
        const RetentionCounts counts = retention_pass(30, [] { return false; }, log);

        QCOMPARE(names_stored(), kept);
        const long long deleted = history_days + 2 - static_cast<long long>(kept.size());
        QCOMPARE(counts.readings, deleted);
        QCOMPARE(counts.exports, 1LL);
        // Nor is it counted as refused once gone.
        const auto recent = std::count_if(refused.begin(), refused.end(),
                                          [&kept](const QString& name) { return kept.contains(name.toStdString()); });
        if (!refused.isEmpty()) {
            QCOMPARE(count_of("SELECT count(*) FROM site_set_aside"), static_cast<long long>(recent));
        }
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::Files),
                 (QStringList{"notes.txt", "recent.xlsx"}));
        QCOMPARE(log.str(), "Kelvaro: retention: " + std::to_string(deleted)
                                + " readings and 1 exports older than 30 days removed\n");
        // Once gone, gone: a second pass finds nothing more.
        std::ostringstream again;
        QCOMPARE(retention_pass(30, [] { return false; }, again).readings, 0LL);
    }

    void a_stop_request_ends_the_pass()
    {
        WorkingFolder folder;
        store_100_days();
        std::ostringstream log;
        QCOMPARE(retention_pass(30, [] { return true; }, log).readings, 0LL);
        QCOMPARE(row_count(), history_days + 2LL);
    }

    void keep_days_setting_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("days");  // 0: everything kept
        QTest::addColumn<bool>("complaint");
        QTest::newRow("no file") << QByteArray() << 0 << false;
        QTest::newRow("no key") << QByteArray("[link]\nport=COM3\n") << 0 << false;
        QTest::newRow("30") << QByteArray("[store]\nkeep_days=30\n") << 30 << false;
        QTest::newRow("spaces") << QByteArray("[store]\nkeep_days= 7 \n") << 7 << false;
        QTest::newRow("zero") << QByteArray("[store]\nkeep_days=0\n") << 0 << true;
        QTest::newRow("negative") << QByteArray("[store]\nkeep_days=-3\n") << 0 << true;
        QTest::newRow("words") << QByteArray("[store]\nkeep_days=a month\n") << 0 << true;
        QTest::newRow("empty") << QByteArray("[store]\nkeep_days=\n") << 0 << true;
    }

    void keep_days_setting()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, days);
        QFETCH(bool, complaint);
        WorkingFolder folder;
        if (!ini.isEmpty()) {
            folder.write_file("kelvaro.ini", ini);
        }
        std::ostringstream log;
        QCOMPARE(read_keep_days("kelvaro.ini", log).value_or(0), days);
        QCOMPARE(!log.str().empty(), complaint);
    }

    void console_applies_it_at_start_up_data()
    {
        QTest::addColumn<bool>("site_removed");
        QTest::newRow("never a site") << false;
        // Nothing empties an outbox without a site: what waited there must
        // not be kept for good.
        QTest::newRow("site removed with old readings waiting") << true;
    }

    void console_applies_it_at_start_up()
    {
        QFETCH(bool, site_removed);
        WorkingFolder folder;
        folder.add_pictures();
        store_100_days();
        if (site_removed) {
            site_waits_for({"age 31", "age 99"}, {"age 60"});
        }
        folder.write_file("kelvaro.ini", "[store]\nkeep_days=30\n");
        Console console(english_texts(), 1366);
        QTRY_COMPARE_WITH_TIMEOUT(row_count(), 32LL, 10000);
    }

    // The thread meets what no pass expects (here the working folder gone
    // under it): one line, and the console goes on.
    void a_failing_pass_is_told_in_one_line()
    {
#ifdef _WIN32
        QSKIP("Windows keeps a process's working folder from being removed");
#endif
        WorkingFolder folder;
        store_100_days();
        QVERIFY(QDir(folder.path()).mkdir("gone"));
        QVERIFY(QDir::setCurrent(folder.file("gone")));
        QVERIFY(QDir(folder.file("gone")).removeRecursively());
        std::ostringstream log;
        {
            const Retention retention(30, log);
        }
        QVERIFY(QDir::setCurrent(folder.path()));

        const QStringList lines = QString::fromStdString(log.str()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 1 && lines[0].startsWith("Kelvaro: retention: ")
                     && !lines[0].contains("readings and"),
                 log.str().c_str());
        QCOMPARE(row_count(), history_days + 2LL);
    }
};

QTEST_MAIN(TestRetention)
#include "test_retention.moc"
