/*
 * Runs the store of readings against real SQLite files, with a temporary folder as the working
 * directory of each test, because the store opens its files by relative names. Readings go in
 * through insertion(), ReadingInserter or UnstoredReadings, and the results are read back through
 * the store or through RawConnection, a second connection that also plays the other program
 * holding a lock or adding rows. Rows are compared as joined texts. Several tests use a second
 * thread or wait out a lock, so their delays must stay in proportion to the store's busy wait.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "readings/reading_identity.h"
#include "readings/store.h"
#include "readings/unstored_readings.h"

namespace {

// A relative name: it leads to the file in whatever folder init() has made current.
const QString database_path = QString::fromLatin1(database_file_name);

// The table with its eight columns, without identity and moment. sqlite_master gives back the
// statement's own text, so the spacing matters, also where a comma has no space after it. The
// tests of older stores create their table with it.
const char* const expected_create_statement =
    "CREATE TABLE device_data(EMPLOYEE_ID text, NAME text, CONTACT text, TEMP text, "
    "STATUS text,TIME text,DATE text, COLOR text)";

// The date comes before the time here, but the record holds the time before the date.
ReadingRecord reading(const std::string& date, const std::string& time, const std::string& temp = "36.5°C")
{
    return {"GUEST", "NAME", "CONTACT", temp, "NORMAL", time, date, "#58ff42"};
}

// Takes the record by value, so the caller's own stays as it was and can still serve as the
// expected row of a reading that was not edited.
ReadingRecord with_identity(ReadingRecord record, const std::string& id, const std::string& name,
                            const std::string& contact)
{
    record.employee_id = id;
    record.name = name;
    record.contact = contact;
    return record;
}

// Rows as readable texts, so that a failed comparison shows what differs.
QStringList texts_of(const std::vector<ReadingRecord>& rows)
{
    // All eight columns go into the text, so a difference in any one of them makes the comparison
    // fail.
    QStringList texts;
    for (const ReadingRecord& row : rows) {
        texts << QStringList{QString::fromStdString(row.employee_id), QString::fromStdString(row.name),
                             QString::fromStdString(row.contact), QString::fromStdString(row.temp),
                             QString::fromStdString(row.status), QString::fromStdString(row.time),
                             QString::fromStdString(row.date), QString::fromStdString(row.color)}
                     .join(u'|');
    }
    return texts;
}

// Drops the identities, for comparisons that concern the visible columns only.
std::vector<ReadingRecord> records_of(const std::vector<IdentifiedReading>& readings)
{
    std::vector<ReadingRecord> records;
    for (const IdentifiedReading& reading : readings) {
        records.push_back(reading.record);
    }
    return records;
}

// A connection of its own, as another thread or process would hold one.
class RawConnection {
public:
    explicit RawConnection(const QString& path)
    {
        // sqlite3_open makes a missing file, which the tests of older stores rely on. It gives a
        // handle even when it fails, and that handle must be closed too, so the pointer takes it
        // whatever the result; a file that is no database shows itself at the first statement.
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &raw);
        connection_.reset(raw);
    }

    // Runs one or more statements separated by semicolons. No busy timeout is set on this
    // connection, so a statement that meets another connection's lock gives false at once instead
    // of waiting.
    bool execute(const char* sql)
    {
        return sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // A failing statement is not reported: the list is then empty, or holds the rows read until
    // the failure. The test that copies the database takes an empty list as the sign of a torn
    // copy.
    QStringList first_column(const char* sql)
    {
        QStringList values;
        sqlite3_exec(connection_.get(), sql, collect, &values, nullptr);
        return values;
    }

private:
    // Called by sqlite3_exec once for each row. A NULL arrives as a null pointer and becomes an
    // empty text, which is why some queries use coalesce to make it visible. A result other than 0
    // would end the query early.
    static int collect(void* values, int, char** columns, char**)
    {
        static_cast<QStringList*>(values)->append(QString::fromUtf8(columns[0]));
        return 0;
    }

    // Closing rolls back a transaction still open and gives up its locks. sqlite3_exec finalizes
    // its own statements, so none is left to keep the connection from closing.
    struct Closer {
        void operator()(sqlite3* connection) const { sqlite3_close(connection); }
    };
    std::unique_ptr<sqlite3, Closer> connection_;
};

// A missing or unreadable file gives the same empty array as an empty file.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held, since WriteOnly alone truncates it.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. They lack the
// header SQLite looks for, hence its message "file is not a database".
QByteArray random_bytes()
{
    QByteArray bytes(4096, '\0');
    QRandomGenerator generator(7);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Gives the bytes of a sound database that has another program's table only. The inner block
// closes the connection before the file is read, and the bytes outlive the temporary folder.
QByteArray database_without_readings_table()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("other.db");
    {
        RawConnection other(path);
        other.execute("CREATE TABLE visitors(NAME text)");
        other.execute("INSERT INTO visitors VALUES('Ann')");
    }
    return bytes_of(path);
}

// The message of the StoreError that `operation` raises, or nothing when it raises none.
QString store_error_of(const std::function<void()>& operation)
{
    // Only StoreError becomes a text. An exception of another type passes through and fails the
    // test that called this.
    try {
        operation();
    } catch (const StoreError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The name is there for the failure message, since one test runs all the operations in a loop.
struct NamedOperation {
    const char* name;
    std::function<void()> run;
};

// Calls that need a file with the readings table already in it. database_creation() is not among
// them, because it makes what is missing. Each function builds its arguments when it runs, and the
// list itself is built once.
const std::vector<NamedOperation>& operations_on_existing_database()
{
    static const std::vector<NamedOperation> operations{
        {"insertion", [] { insertion(reading("05-03-2026", "10:00:00")); }},
        {"rows_of_day", [] { rows_of_day("05-03-2026"); }},
        {"all_rows", [] { all_rows(); }},
        {"visit_all_rows", [] { visit_all_rows([](const ReadingRecord&) {}); }},
        {"update_identity", [] { update_identity("E7", "Ann", "555", "05-03-2026", "10:00:00"); }},
    };
    return operations;
}

}  // namespace

class TestStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creation_makes_the_table_in_a_fresh_folder();
    void kept_inserter_follows_the_file_under_its_name_data();
    void kept_inserter_follows_the_file_under_its_name();
    void creation_again_keeps_every_row();
    void missing_database_is_an_error_and_not_created();
    void foreign_file_is_kept_and_operations_fail_data();
    void foreign_file_is_kept_and_operations_fail();
    void day_matches_exact_date_text_data();
    void day_matches_exact_date_text();
    void all_rows_come_oldest_first();
    void date_index_serves_the_day_in_insertion_order();
    void readings_stored_before_identities_get_them_once();
    void moments_across_a_change_of_offset_and_progress();
    void each_reading_gets_its_own_identity_and_moment();
    void start_up_settings_leave_a_foreign_file_as_it_is();
    void reading_is_stored_while_every_row_is_read();
    void visiting_stops_at_a_throwing_visitor_and_frees_the_file();
    void texts_round_trip_data();
    void texts_round_trip();
    void null_columns_read_as_empty_texts();
    void update_changes_every_row_of_that_second();
    void update_without_matching_row_changes_nothing_data();
    void update_without_matching_row_changes_nothing();
    void operation_waits_for_a_briefly_held_lock();
    void operation_fails_when_lock_is_kept();
    void kept_reading_goes_in_before_the_next();
    void unstored_readings_wait_in_a_private_file_for_the_next_start();
    void a_kept_file_not_read_at_start_is_never_replaced_data();
    void a_kept_file_not_read_at_start_is_never_replaced();
    void an_empty_file_is_a_new_store();
    void an_edit_changes_the_chosen_reading_alone();
    void an_edit_never_waits_for_a_held_store_data();
    void an_edit_never_waits_for_a_held_store();
    void a_copy_of_the_file_alone_holds_the_readings_stored_before();

private:
    // Deletes the folder with all its files when reset.
    std::unique_ptr<QTemporaryDir> folder_;
    // The working directory before the test, to which cleanup() returns.
    QString previous_folder_;
};

// Qt Test calls this before each test function and again for each row of its data, so no row finds
// files left by another. A failed check here keeps the test itself from running in the wrong
// folder.
void TestStore::init()
{
    previous_folder_ = QDir::currentPath();
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    QVERIFY(QDir::setCurrent(folder_->path()));
}

// Also called after a failed test. The folder must be left before it is deleted: Windows does not
// remove a process's current directory, and elsewhere the process would stand in a folder that is
// gone.
void TestStore::cleanup()
{
    QDir::setCurrent(previous_folder_);
    folder_.reset();
}

void TestStore::kept_inserter_follows_the_file_under_its_name_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed: refused, nothing written unseen") << false;
    QTest::newRow("replaced: the new file takes it") << true;
}

// The kept connection must never go on writing to a file the name no longer
// leads to: a reading written there would be lost without a word.
void TestStore::kept_inserter_follows_the_file_under_its_name()
{
#ifdef _WIN32
    QSKIP("Windows does not remove or replace a file that is open");
#endif
    QFETCH(bool, replaced);
    database_creation();
    write_ahead_journal_setting();
    ReadingInserter inserter;
    // Goes through before the file is touched, so that the inserter holds a connection to the file
    // removed below.
    inserter.insert(identified(reading("15-12-2026", "08:00:00")));
    QCOMPARE(all_rows().size(), std::size_t{1});

    // Outside Windows an open file loses only its name and can still be written through its
    // handle, so a plain insertion would succeed out of sight. The log and the shared memory file
    // go too, or a new database of the same name would meet the old one's log. They may be absent,
    // so their removal is not checked.
    QVERIFY(QFile::remove(database_path));
    QFile::remove(database_path + "-wal");
    QFile::remove(database_path + "-shm");
    if (replaced) {
        database_creation();
        inserter.insert(identified(reading("15-12-2026", "09:00:00")));
        // Only the 09:00:00 reading is there: the one of 08:00:00 went with the old file, and the
        // new one must not be stored twice.
        QCOMPARE(texts_of(all_rows()), texts_of({reading("15-12-2026", "09:00:00")}));
    } else {
        QVERIFY_THROWS_EXCEPTION(StoreError, inserter.insert(identified(reading("15-12-2026", "09:00:00"))));
        // The refusal must not leave a new empty file under the name either.
        QVERIFY(!QFile::exists(database_path));
    }
}

void TestStore::creation_makes_the_table_in_a_fresh_folder()
{
    database_creation();

    QVERIFY(QFile::exists(database_path));
    RawConnection check(database_path);
    // The table as created, with each reading's identity and moment beside it.
    QCOMPARE(check.first_column("SELECT sql FROM sqlite_master WHERE name = 'device_data'"),
             QStringList{QString(expected_create_statement).chopped(1) + ", READING_ID text, TAKEN_AT text)"});
    // A day without readings in a fresh store gives no rows, not an error.
    QVERIFY(rows_of_day("05-03-2026").empty());
}

void TestStore::creation_again_keeps_every_row()
{
    database_creation();
    const std::vector<ReadingRecord> rows{reading("05-03-2026", "10:00:00"), reading("06-03-2026", "11:00:00")};
    for (const ReadingRecord& row : rows) {
        insertion(row);
    }

    // A second creation, as at a later start, meets a table that has rows. It must neither make
    // the table anew nor change the order of what is there.
    database_creation();

    QCOMPARE(texts_of(all_rows()), texts_of(rows));
}

void TestStore::missing_database_is_an_error_and_not_created()
{
    for (const NamedOperation& operation : operations_on_existing_database()) {
        // The message is the file's name, a colon and SQLite's own text.
        QCOMPARE(store_error_of(operation.run), database_path + ": unable to open database file");
        // Checked after each operation, because a file made by one of them would change what the
        // next one meets.
        QVERIFY2(!QFile::exists(database_path), operation.name);
    }
}

void TestStore::foreign_file_is_kept_and_operations_fail_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");

    const QString no_table = database_path + ": no such table: device_data";
    QTest::newRow("random bytes") << random_bytes() << database_path + ": file is not a database";
    // This file opens without trouble and fails only when a statement names the table, so the
    // message differs from that of the random bytes.
    QTest::newRow("database without the table") << database_without_readings_table() << no_table;
}

void TestStore::foreign_file_is_kept_and_operations_fail()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    QVERIFY(write_file(database_path, contents));

    // Creation must return without an exception and leave the file as it is, byte for byte. The
    // operations after it are what report the trouble.
    database_creation();
    QCOMPARE(bytes_of(database_path), contents);

    for (const NamedOperation& operation : operations_on_existing_database()) {
        QCOMPARE(store_error_of(operation.run), message);
        QVERIFY2(bytes_of(database_path) == contents, operation.name);
    }
}

void TestStore::day_matches_exact_date_text_data()
{
    QTest::addColumn<QString>("date_text");
    QTest::addColumn<QStringList>("expected_times");

    QTest::newRow("day-month-year") << "05-03-2026" << QStringList{"09:00:00", "18:30:00"};
    QTest::newRow("no leading zeros") << "5-3-2026" << QStringList{};
    QTest::newRow("year first") << "2026-03-05" << QStringList{};
    QTest::newRow("slashes") << "05/03/2026" << QStringList{};
    QTest::newRow("trailing space") << "05-03-2026 " << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

// The date is matched as stored text and not converted: "5-3-2026" names the same day to a reader
// but finds nothing. The row of the 6th stands between the two of the 5th, so the result also
// shows that other days are left out.
void TestStore::day_matches_exact_date_text()
{
    QFETCH(QString, date_text);
    QFETCH(QStringList, expected_times);
    database_creation();
    insertion(reading("05-03-2026", "09:00:00"));
    insertion(reading("06-03-2026", "09:00:00"));
    insertion(reading("05-03-2026", "18:30:00"));

    QStringList times;
    for (const ReadingRecord& row : rows_of_day(date_text.toStdString())) {
        times << QString::fromStdString(row.time);
    }

    QCOMPARE(times, expected_times);
}

void TestStore::all_rows_come_oldest_first()
{
    database_creation();
    // Deliberately out of date and time order: rows come back as inserted.
    const std::vector<ReadingRecord> rows{reading("07-03-2026", "23:00:00"), reading("05-03-2026", "12:00:00"),
                                          reading("06-03-2026", "08:00:00"), reading("05-03-2026", "07:00:00")};
    for (const ReadingRecord& row : rows) {
        insertion(row);
    }

    QCOMPARE(texts_of(all_rows()), texts_of(rows));
    // Within the day the order is that of insertion too: 12:00:00 went in before 07:00:00 and
    // comes first.
    QCOMPARE(texts_of(rows_of_day("05-03-2026")), texts_of({rows[1], rows[3]}));
}

void TestStore::date_index_serves_the_day_in_insertion_order()
{
    database_creation();
    // The clock went back an hour at 03:00: TIME goes backwards within the day.
    const std::vector<ReadingRecord> rows{reading("25-10-2026", "02:59:00"), reading("26-10-2026", "02:30:00"),
                                          reading("25-10-2026", "02:10:00"), reading("25-10-2026", "02:40:00")};
    insertion(rows[0]);
    insertion(rows[1]);
    // The index is made between the insertions, so it must cover rows already there as well as
    // later ones. The second call shows that making it again does no harm.
    date_index_creation();
    date_index_creation();
    insertion(rows[2]);
    insertion(rows[3]);

    // In order of TIME the result would be 02:10, 02:40, 02:59. Insertion order gives 02:59,
    // 02:10, 02:40, the order in which the readings were taken.
    QCOMPARE(texts_of(rows_of_day("25-10-2026")), texts_of({rows[0], rows[2], rows[3]}));
    RawConnection other(database_path);
    // Indexes that SQLite makes for itself have no SQL text, so the condition leaves only those
    // the store created.
    QCOMPARE(other.first_column("SELECT name FROM sqlite_master WHERE type='index' AND sql NOT NULL "
                                "ORDER BY name"),
             (QStringList{"device_data_date", "device_data_reading_id"}));
}

// A file of the version before identities, with readings, its site identity
// and readings waiting in its outbox: each reading gets the identity derived
// from the store's identity and its row id, and the outbox refers to them.
void TestStore::readings_stored_before_identities_get_them_once()
{
    {
        RawConnection old(database_path);
        QVERIFY(old.execute(expected_create_statement));
        // The trigger queues the row id at any UPDATE of device_data. Were it still there while
        // identities are filled in, the outbox would gain an entry for each of the three rows, and
        // the check that it holds only 2 would fail.
        QVERIFY(old.execute("CREATE TABLE site_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "local_id INTEGER NOT NULL);"
                            "CREATE TRIGGER site_outbox_edit AFTER UPDATE ON device_data "
                            "BEGIN INSERT INTO site_outbox(local_id) VALUES (new.rowid); END;"
                            "CREATE TABLE site_identity(store_id TEXT NOT NULL);"
                            "INSERT INTO site_identity VALUES ('00ff');"
                            "INSERT INTO site_outbox(local_id) VALUES (2);"));
    }
    // The third row's date and time cannot be read as a moment: it must get an identity all the
    // same, and no TAKEN_AT.
    const std::vector<ReadingRecord> rows{reading("05-03-2026", "10:00:00"), reading("05-03-2026", "10:00:01"),
                                          reading("5-3-2026", "late")};
    for (const ReadingRecord& row : rows) {
        RawConnection old(database_path);
        // No columns are named, so the table must have exactly eight at this point: the rows have
        // to go in before database_creation() adds the other two.
        const std::string insert = "INSERT INTO device_data VALUES ('GUEST', 'NAME', 'CONTACT', '36.5°C', "
                                   "'NORMAL', '" + row.time + "', '" + row.date + "', '#58ff42')";
        QVERIFY(old.execute(insert.c_str()));
    }

    database_creation();
    RawConnection check(database_path);
    const QStringList identities = check.first_column("SELECT READING_ID FROM device_data ORDER BY rowid");
    QCOMPARE(identities, (QStringList{QString::fromStdString(derived_reading_id("00ff", 1)),
                                      QString::fromStdString(derived_reading_id("00ff", 2)),
                                      QString::fromStdString(derived_reading_id("00ff", 3))}));
    // Version 3, a UUID hashed from its input: the same store identity and row id give the same
    // result each time. Readings stored live get random ones instead.
    QCOMPARE(QUuid::fromString(identities[0]).version(), QUuid::Md5);
    // The moment as the local zone had it then; none for texts that name no moment.
    QCOMPARE(check.first_column("SELECT coalesce(substr(TAKEN_AT, 1, 19), '-') FROM device_data ORDER BY rowid"),
             (QStringList{"2026-03-05 10:00:00", "2026-03-05 10:00:01", "-"}));
    // The eight visible columns stay as they were.
    QCOMPARE(texts_of(all_rows()), texts_of(rows));
    // The old edit trigger is gone with the migration: the outbox is unchanged.
    QCOMPARE(check.first_column("SELECT group_concat(local_id) FROM site_outbox"), QStringList{"2"});

    // Again: nothing changes; a row another program adds later gets one at the next start.
    QVERIFY(check.execute("INSERT INTO device_data(NAME) VALUES ('added')"));
    database_creation();
    const QStringList again = check.first_column("SELECT READING_ID FROM device_data ORDER BY rowid");
    QCOMPARE(again.mid(0, 3), identities);
    QCOMPARE(again.size(), 4);
    QCOMPARE(again[3], QString::fromStdString(derived_reading_id("00ff", 4)));

    // Rows renumbered (as a dump and reload may) keep theirs; a newcomer whose
    // row id would give an identity already held gets a random one.
    QVERIFY(check.execute("DELETE FROM device_data WHERE rowid = 1;"
                          "UPDATE device_data SET rowid = rowid - 1;"
                          "INSERT INTO device_data(NAME) VALUES ('x')"));
    database_creation();
    QCOMPARE(check.first_column("SELECT count(DISTINCT READING_ID) FROM device_data WHERE READING_ID NOT NULL"),
             QStringList{"4"});
}

// Readings of the days the clocks change get the offset of their own time,
// whatever the rest of their day has; the progress heard ends with every row.
void TestStore::moments_across_a_change_of_offset_and_progress()
{
#ifdef _WIN32
    QSKIP("The Windows C runtime takes no IANA zone from TZ (it reads \"Europe/Madrid\" as UTC); the offsets come "
          "from the same code as on Linux, where this runs.");
#endif
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    // The C library keeps the zone it has read, so it must be told of a change to TZ, here and
    // again when the zone is put back.
    tzset();
    // On 31 March 2024 Madrid goes from 02:00 to 03:00, so 01:30 has +01:00 and 03:30 has +02:00.
    // On 27 October it goes back from 03:00 to 02:00, so 01:30 has +02:00 and 04:00 has +01:00.
    // One offset per day would get one row of each pair wrong. An hour of 25 gives no moment.
    const std::vector<std::pair<ReadingRecord, QString>> rows{
        {reading("31-03-2024", "01:30:00"), "2024-03-31 01:30:00+01:00"},
        {reading("31-03-2024", "03:30:00"), "2024-03-31 03:30:00+02:00"},
        {reading("27-10-2024", "01:30:00"), "2024-10-27 01:30:00+02:00"},
        {reading("27-10-2024", "04:00:00"), "2024-10-27 04:00:00+01:00"},
        {reading("15-06-2024", "12:00:00"), "2024-06-15 12:00:00+02:00"},
        {reading("15-06-2024", "25:00:00"), "-"},
        {reading("15-01-2024", "23:59:59"), "2024-01-15 23:59:59+01:00"},
    };
    {
        RawConnection old(database_path);
        QVERIFY(old.execute(expected_create_statement));
        for (const auto& [row, moment] : rows) {
            const std::string insert = "INSERT INTO device_data VALUES ('GUEST', 'NAME', 'CONTACT', '36.5°C', "
                                       "'NORMAL', '" + row.time + "', '" + row.date + "', '#58ff42')";
            QVERIFY(old.execute(insert.c_str()));
        }
    }
    // True here because the old table has no identities yet; after the setup the same question
    // must give false.
    QVERIFY(identities_missing(database_file_name));
    std::vector<std::pair<long long, long long>> heard;
    reading_identity_setup(database_file_name, [&heard](long long done, long long total) {
        heard.emplace_back(done, total);
    });
    RawConnection check(database_path);
    const QStringList moments = check.first_column("SELECT coalesce(TAKEN_AT, '-') FROM device_data ORDER BY rowid");
    // qgetenv gives a null array for a variable that was not set, which must be removed again
    // rather than set to an empty text. This comes ahead of the comparison of the moments because
    // a failing QCOMPARE leaves the function at once, and later tests would run in Madrid's zone.
    if (zone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zone);
    }
    tzset();
    QStringList expected;
    for (const auto& [row, moment] : rows) {
        expected << moment;
    }
    QCOMPARE(moments, expected);
    QVERIFY(!heard.empty());
    // All seven rows count as done, including the one without a moment.
    QCOMPARE(heard.back(), (std::pair<long long, long long>(7, 7)));
    QVERIFY(!identities_missing(database_file_name));
}

void TestStore::each_reading_gets_its_own_identity_and_moment()
{
    database_creation();
    // Both readings have the same texts, so an identity made from the contents would be the same
    // twice and the count of distinct ones below would not reach 4.
    insertion(reading("05-03-2026", "10:00:00"));
    insertion(reading("05-03-2026", "10:00:00"));
    // The reader's way: one kept connection.
    ReadingInserter kept;
    kept.insert(identified(reading("05-03-2026", "10:00:00")));
    kept.insert(identified(reading("no date", "10:00:00")));
    RawConnection check(database_path);
    QCOMPARE(check.first_column("SELECT count(DISTINCT READING_ID) FROM device_data"), QStringList{"4"});
    QCOMPARE(QUuid::fromString(check.first_column("SELECT READING_ID FROM device_data").at(0)).version(),
             QUuid::Random);
    // The present offset of the local zone, in the site's form.
    const QRegularExpression moment("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}[+-]\\d{2}:\\d{2}$");
    // The loop also covers the row whose date is "no date": a reading stored live has a moment
    // even when its texts name none, unlike an old row filled in at start-up.
    for (const QString& taken_at : check.first_column("SELECT TAKEN_AT FROM device_data")) {
        QVERIFY2(moment.match(taken_at).hasMatch(), qPrintable(taken_at));
    }
    // The day-month-year text becomes year first, with the time unchanged.
    QVERIFY(check.first_column("SELECT TAKEN_AT FROM device_data").at(0).startsWith("2026-03-05 10:00:00"));
}

void TestStore::start_up_settings_leave_a_foreign_file_as_it_is()
{
    const QByteArray contents = database_without_readings_table();
    QVERIFY(write_file(database_path, contents));

    // Both settings must raise a StoreError on a file without the readings table. The journal mode
    // is recorded in the database's header, so switching it before finding out that the table is
    // missing would alter the bytes.
    for (void (*setting)() : {date_index_creation, write_ahead_journal_setting}) {
        QVERIFY(!store_error_of(setting).isEmpty());
        QCOMPARE(bytes_of(database_path), contents);
    }
}

// As when a reading arrives during Export All: with the rollback journal the
// insertion waited for the read to end and failed after five seconds.
void TestStore::reading_is_stored_while_every_row_is_read()
{
    database_creation();
    date_index_creation();
    write_ahead_journal_setting();
    const std::vector<ReadingRecord> rows{reading("05-03-2026", "10:00:00"), reading("05-03-2026", "10:00:01")};
    for (const ReadingRecord& row : rows) {
        insertion(row);
    }
    const ReadingRecord live = reading("06-03-2026", "09:00:00");

    std::vector<ReadingRecord> visited;
    visit_all_rows([&](const ReadingRecord& row) {
        // Stored from within the visitor, on the same thread, while the read is still open. An
        // insertion that had to wait for the read to end could not succeed, because the read goes
        // on only when the visitor returns.
        if (visited.empty()) {
            insertion(live);
        }
        visited.push_back(row);
    });

    // The read sees the store as it was when it began, so the live reading is missing here and
    // present in the next query.
    QCOMPARE(texts_of(visited), texts_of(rows));
    QCOMPARE(texts_of(all_rows()), texts_of({rows[0], rows[1], live}));
    RawConnection other(database_path);
    // WAL mode stays with the file, so a connection that never asked for it reports it too.
    QCOMPARE(other.first_column("PRAGMA journal_mode"), QStringList{"wal"});
    QCOMPARE(other.first_column("SELECT count(*) FROM device_data"), QStringList{"3"});
}

void TestStore::visiting_stops_at_a_throwing_visitor_and_frees_the_file()
{
    database_creation();
    const std::vector<ReadingRecord> rows{reading("07-03-2026", "23:00:00"), reading("05-03-2026", "12:00:00"),
                                          reading("06-03-2026", "08:00:00")};
    for (const ReadingRecord& row : rows) {
        insertion(row);
    }
    std::vector<ReadingRecord> visited;
    visit_all_rows([&](const ReadingRecord& row) { visited.push_back(row); });
    QCOMPARE(texts_of(visited), texts_of(rows));

    visited.clear();
    // The visitor throws at the second of three rows. The exception must come out of
    // visit_all_rows() to its caller, and the third row must not be visited.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, visit_all_rows([&](const ReadingRecord& row) {
                                 visited.push_back(row);
                                 if (visited.size() == 2) {
                                     throw std::runtime_error("visitor gave up");
                                 }
                             }));
    QCOMPARE(texts_of(visited), texts_of({rows[0], rows[1]}));
    // The read lock went with the connection: a write gets through at once.
    insertion(reading("08-03-2026", "09:00:00"));
    QCOMPARE(all_rows().size(), std::size_t{4});
}

// Texts with quotes, semicolons or SQL words would end or change a statement if they were pasted
// into it. They must come back as they went in.
void TestStore::texts_round_trip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("double quotes") << QString::fromUtf8(R"(Ann "Nan" Lee)");
    QTest::newRow("apostrophes") << QString::fromUtf8("O'Brien's");
    QTest::newRow("statement-like") << QString::fromUtf8("x'); DROP TABLE device_data; --");
    QTest::newRow("always-true condition") << QString::fromUtf8("' OR '1'='1");
    QTest::newRow("semicolons and keywords") << QString::fromUtf8("1; DELETE FROM device_data; SELECT * FROM sqlite_master;");
    QTest::newRow("formula") << QString::fromUtf8("=1+1");
    QTest::newRow("degree sign") << QString::fromUtf8("97.7°F");
    QTest::newRow("accents") << QString::fromUtf8("Peña Núñez");
    QTest::newRow("empty") << QString();
}

void TestStore::texts_round_trip()
{
    QFETCH(QString, text);
    const std::string value = text.toStdString();
    database_creation();
    // The same text travels both ways: TEMP and STATUS through the insertion, the three identity
    // columns through the update after it.
    ReadingRecord stored = reading("05-03-2026", "10:00:00", value);
    stored.status = value;
    insertion(stored);

    update_identity(value, value, value, "05-03-2026", "10:00:00");

    QCOMPARE(texts_of(all_rows()), texts_of({with_identity(stored, value, value, value)}));
}

// A row written by another tool may leave columns NULL.
void TestStore::null_columns_read_as_empty_texts()
{
    database_creation();
    RawConnection other(database_path);
    // The columns not named are NULL, which SQLite hands over as a null pointer rather than an
    // empty text. Reading the row must turn each into an empty string.
    QVERIFY(other.execute("INSERT INTO device_data(TEMP, DATE) VALUES('36.5°C', '05-03-2026')"));

    QCOMPARE(texts_of(rows_of_day("05-03-2026")), texts_of({{"", "", "", "36.5°C", "", "", "05-03-2026", ""}}));
}

// The date and the time must both match. Each of the last three rows differs in one of them and
// must stay as it is, while the two readings of 10:00:00 on the 5th both change, since nothing in
// this call tells them apart.
void TestStore::update_changes_every_row_of_that_second()
{
    database_creation();
    const ReadingRecord first = reading("05-03-2026", "10:00:00", "36.5°C");
    const ReadingRecord same_second = reading("05-03-2026", "10:00:00", "36.9°C");
    const ReadingRecord next_second = reading("05-03-2026", "10:00:01");
    const ReadingRecord next_day = reading("06-03-2026", "10:00:00");
    const ReadingRecord earlier = reading("05-03-2026", "09:00:00");
    for (const ReadingRecord& row : {first, same_second, next_second, next_day, earlier}) {
        insertion(row);
    }

    update_identity("E7", "Ann", "555-0101", "05-03-2026", "10:00:00");

    QCOMPARE(texts_of(all_rows()), texts_of({with_identity(first, "E7", "Ann", "555-0101"),
                                             with_identity(same_second, "E7", "Ann", "555-0101"), next_second,
                                             next_day, earlier}));
}

void TestStore::update_without_matching_row_changes_nothing_data()
{
    QTest::addColumn<QString>("date_text");
    QTest::addColumn<QString>("time_text");

    QTest::newRow("unknown date") << "07-03-2026" << "10:00:00";
    QTest::newRow("unknown time") << "05-03-2026" << "10:00:01";
    QTest::newRow("date and time swapped") << "10:00:00" << "05-03-2026";
    // Neither text equals a stored one. Pasted into the statement, the condition would hold for
    // every row and rename them all.
    QTest::newRow("always-true condition") << "' OR '1'='1" << "' OR 1=1 --";
}

void TestStore::update_without_matching_row_changes_nothing()
{
    QFETCH(QString, date_text);
    QFETCH(QString, time_text);
    database_creation();
    // The first row has the date and the second the time of the "unknown time" case, so an update
    // that matched either one alone would show.
    const std::vector<ReadingRecord> rows{reading("05-03-2026", "10:00:00"), reading("06-03-2026", "10:00:01")};
    for (const ReadingRecord& row : rows) {
        insertion(row);
    }

    update_identity("E7", "Ann", "555", date_text.toStdString(), time_text.toStdString());

    QCOMPARE(texts_of(all_rows()), texts_of(rows));
}

void TestStore::operation_waits_for_a_briefly_held_lock()
{
    database_creation();
    RawConnection other(database_path);
    // With the rollback journal, which this store still has, an exclusive transaction keeps other
    // connections from reading as well as writing.
    QVERIFY(other.execute("BEGIN EXCLUSIVE"));

    const ReadingRecord record = reading("05-03-2026", "10:00:00");
    // The insertion needs a thread of its own, because this one has to go on and release the lock.
    // The 300 ms give it time to meet the lock and are far less than the busy wait.
    auto pending = std::async(std::launch::async, [&record] { insertion(record); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QVERIFY(other.execute("COMMIT"));

    // get() waits for the thread and raises again whatever the insertion threw there.
    QVERIFY_THROWS_NO_EXCEPTION(pending.get());
    QCOMPARE(texts_of(all_rows()), texts_of({record}));
}

// Costs the whole busy wait, a few seconds.
void TestStore::operation_fails_when_lock_is_kept()
{
    database_creation();
    RawConnection other(database_path);
    QVERIFY(other.execute("BEGIN EXCLUSIVE"));

    QCOMPARE(store_error_of([] { insertion(reading("05-03-2026", "10:00:00")); }),
             database_path + ": database is locked");

    // Released first, or all_rows() would meet the same lock. The empty result shows that
    // insertion() on its own keeps nothing for later, unlike UnstoredReadings.
    QVERIFY(other.execute("COMMIT"));
    QVERIFY(all_rows().empty());
}

// Costs one busy wait. The first reading fails, is kept, and goes in ahead of
// the second once the lock is gone.
void TestStore::kept_reading_goes_in_before_the_next()
{
    database_creation();
    UnstoredReadings unstored;
    const ReadingRecord first = reading("05-03-2026", "10:00:00", "36.1°C");
    const ReadingRecord second = reading("05-03-2026", "10:00:01", "36.2°C");
    {
        RawConnection other(database_path);
        QVERIFY(other.execute("BEGIN IMMEDIATE"));
        // store() does two things when it fails: it raises the error and keeps the reading, as
        // rows() shows next.
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(identified(first)));
        QCOMPARE(texts_of(records_of(unstored.rows())), texts_of({first}));
        QVERIFY(other.execute("COMMIT"));
    }

    // This call puts in the waiting reading before its own, so the rows come in the order the
    // readings were taken, and nothing is left waiting.
    unstored.store(identified(second));

    QCOMPARE(texts_of(all_rows()), texts_of({first, second}));
    QVERIFY(unstored.rows().empty());
}

// Readings still unstored at exit wait in a file only their user reads, and
// standard error, where logs collect, gets their count alone.
void TestStore::unstored_readings_wait_in_a_private_file_for_the_next_start()
{
    const ReadingRecord first = with_identity(reading("05-03-2026", "10:00:00", "36.1°C"), "E7", "Ann Lee", "555-0101");
    const ReadingRecord second = reading("05-03-2026", "10:00:01", "97.7°F");
    const ReadingRecord stored_at_exit = reading("05-03-2026", "10:00:02");
    const IdentifiedReading went_in = identified(stored_at_exit);
    std::ostringstream report;
    {
        UnstoredReadings unstored;
        // No store has been created in this folder, so each call fails on the missing file and its
        // reading is kept.
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(identified(first)));
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(identified(second)));
        // The reader's last insertion went in just as the program ended.
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(went_in));
        keep_unstored_for_next_start(unstored, report);
    }
    QCOMPARE(QString::fromStdString(report.str()),
             QStringLiteral("Kelvaro: readings not stored yet: 3, kept in unstored_readings.db for the next start\n"));
#ifndef _WIN32
    // The mask takes the permissions of the group and of others; all of them must be off.
    QCOMPARE(QFile::permissions(unstored_file_name) & 0x0077, QFileDevice::Permissions{});
#endif

    database_creation();
    insertion(stored_at_exit);  // under another identity: a reading of its own
    // Puts the third reading in under the identity it has in the kept file, as if its insertion
    // had gone through at exit after all.
    ReadingInserter().insert(went_in);
    std::ostringstream next_start;
    UnstoredReadings unstored;
    store_readings_kept_at_exit(unstored, next_start);

    // The two equal rows are the separate insertion and went_in. The kept copy of went_in must be
    // recognised by its identity and add no third row, while the other two go in after them in the
    // order they were kept.
    QCOMPARE(texts_of(all_rows()), texts_of({stored_at_exit, stored_at_exit, first, second}));
    QVERIFY(unstored.rows().empty());
    QVERIFY(!QFile::exists(unstored_file_name));
    // When every kept reading has gone in, the start reports nothing and the file is gone.
    QCOMPARE(QString::fromStdString(next_start.str()), QString());
}

void TestStore::a_kept_file_not_read_at_start_is_never_replaced_data()
{
    QTest::addColumn<bool>("this_run_keeps_one");
    QTest::newRow("this run keeps a reading too") << true;
    QTest::newRow("this run keeps none") << false;
}

// Start-up could not read the file (held past the wait, as by an antivirus):
// the exit adds to it rather than replace it, and the next start gets every
// reading.
void TestStore::a_kept_file_not_read_at_start_is_never_replaced()
{
    QFETCH(bool, this_run_keeps_one);
    const IdentifiedReading earlier = identified(reading("05-03-2026", "09:00:00", "36.1°C"));
    const IdentifiedReading later = identified(reading("05-03-2026", "10:00:00", "36.2°C"));
    std::ostringstream report;
    {
        UnstoredReadings last_run;
        // The folder has no database yet, so the reading cannot be stored, and the exit writes the
        // kept file that the rest of the test is about.
        QVERIFY_THROWS_EXCEPTION(StoreError, last_run.store(earlier));
        keep_unstored_for_next_start(last_run, report);
    }
    // Emptied so that the check of how the text begins sees the start's message and not that of
    // the exit before it.
    report.str({});
    {
        UnstoredReadings this_run;
        {
            RawConnection holder(unstored_file_name);
            // The lock lasts past the attempt to read the file and ends with this block, where the
            // connection closes. By the exit the file can be written again.
            QVERIFY(holder.execute("BEGIN EXCLUSIVE"));
            store_readings_kept_at_exit(this_run, report);
        }
        QVERIFY2(report.str().starts_with("Kelvaro: unstored_readings.db left as it is, read at the next start: "),
                 report.str().c_str());
        if (this_run_keeps_one) {
            QVERIFY_THROWS_EXCEPTION(StoreError, this_run.store(later));
        }
        // With a reading of its own, this run must add it to the file; without one, it must not
        // take its empty list as a reason to remove the file.
        keep_unstored_for_next_start(this_run, report);
    }

    database_creation();
    UnstoredReadings next_run;
    std::ostringstream next_start;
    store_readings_kept_at_exit(next_run, next_start);
    // The earlier run's reading comes first, so adding to the file keeps the order across runs.
    std::vector<ReadingRecord> expected{earlier.record};
    if (this_run_keeps_one) {
        expected.push_back(later.record);
    }
    QCOMPARE(texts_of(all_rows()), texts_of(expected));
    QVERIFY(!QFile::exists(unstored_file_name));
    QCOMPARE(QString::fromStdString(next_start.str()), QString());
}

// What a power cut between the file's creation and its table's leaves.
void TestStore::an_empty_file_is_a_new_store()
{
    // SQLite takes a file of no bytes as an empty database, so creation must make the table in it
    // instead of leaving it alone like a foreign file.
    QVERIFY(write_file(database_path, QByteArray()));

    database_creation();
    insertion(reading("05-03-2026", "10:00:00"));

    QCOMPARE(texts_of(all_rows()), texts_of({reading("05-03-2026", "10:00:00")}));
}

// Readings of one second (a burst pair, two people in quick succession):
// an edit of one leaves the other, stored or still waiting to be.
void TestStore::an_edit_changes_the_chosen_reading_alone()
{
    database_creation();
    // All four readings share date and time and differ only in temperature, so nothing but the
    // identity can single one out. Two are stored and two are held back by the lock below.
    const IdentifiedReading first = identified(reading("05-03-2026", "10:00:00", "36.5°C"));
    const IdentifiedReading second = identified(reading("05-03-2026", "10:00:00", "36.9°C"));
    const IdentifiedReading held = identified(reading("05-03-2026", "10:00:00", "37.1°C"));
    const IdentifiedReading held_too = identified(reading("05-03-2026", "10:00:00", "37.2°C"));
    UnstoredReadings unstored;
    unstored.store(first);
    unstored.store(second);
    // The second row read back must carry the identity it was stored with, because an edit names
    // its reading by it.
    QCOMPARE(identified_rows_of_day("05-03-2026").at(1).reading_id, second.reading_id);
    {
        RawConnection other(database_path);
        QVERIFY(other.execute("BEGIN IMMEDIATE"));
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(held));
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(held_too));
        QVERIFY(other.execute("COMMIT"));
    }

    // The date and time given here fit all four readings. Only the row with this identity may
    // change, unlike with update_identity(), which changes every row of that second.
    unstored.edit_identity({"E7", "Ann", "555-0101"}, {second.reading_id, "05-03-2026", "10:00:00"});
    // This reading is not in the database yet, so the edit must reach the copy that is waiting.
    unstored.edit_identity({"E8", "Bo", "555-0102"}, {held_too.reading_id, "05-03-2026", "10:00:00"});
    // When this returns, the two held readings are in ahead of the new one, the second of them
    // with its edited identity.
    unstored.store(identified(reading("05-03-2026", "10:00:05")));

    QCOMPARE(texts_of(all_rows()),
             texts_of({first.record, with_identity(second.record, "E7", "Ann", "555-0101"), held.record,
                       with_identity(held_too.record, "E8", "Bo", "555-0102"),
                       reading("05-03-2026", "10:00:05")}));
}

void TestStore::an_edit_never_waits_for_a_held_store_data()
{
    QTest::addColumn<bool>("reader_waiting");
    QTest::newRow("another program holds the file") << false;
    QTest::newRow("the reader waits for the file") << true;
}

// The edit is the GUI thread's: it reports a busy store rather than wait
// out the reader's five seconds.
void TestStore::an_edit_never_waits_for_a_held_store()
{
    QFETCH(bool, reader_waiting);
    database_creation();
    const IdentifiedReading stored = identified(reading("05-03-2026", "10:00:00"));
    UnstoredReadings unstored;
    unstored.store(stored);
    RawConnection other(database_path);
    QVERIFY(other.execute("BEGIN EXCLUSIVE"));
    std::future<void> reader;
    if (reader_waiting) {
        // The second thread is inside store() on the same object, so the edit must wait neither
        // for that call nor for the file's lock. The thread catches the StoreError itself, since
        // the call may or may not succeed, and get() would raise it again.
        reader = std::async(std::launch::async, [&unstored] {
            try {
                unstored.store(identified(reading("05-03-2026", "10:00:01")));
            } catch (const StoreError&) {
            }
        });
        // Gives the thread time to reach its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    const auto before = std::chrono::steady_clock::now();
    QVERIFY_THROWS_EXCEPTION(StoreBusy, unstored.edit_identity({"E7", "Ann", "555"},
                                                               {stored.reading_id, "", ""}));
    // One second is well below the busy wait, so an edit that sat out the lock would fail here.
    QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::seconds(1));

    QVERIFY(other.execute("COMMIT"));
    // Without the second thread the future has no state, and get() must not be called on it. With
    // it, the reader must have finished before the edit is tried again, or the edit could find the
    // store busy once more.
    if (reader.valid()) {
        reader.get();
    }
    // The same edit now goes through. Date and time are empty: the identity is enough to find a
    // stored reading.
    unstored.edit_identity({"E7", "Ann", "555"}, {stored.reading_id, "", ""});
    // Only the first row is compared, because the reader's own reading may have gone in behind it.
    QCOMPARE(texts_of({all_rows().at(0)}), texts_of({with_identity(stored.record, "E7", "Ann", "555")}));
}

// As operators back up: the database file alone, copied at any moment while
// bursts arrive, opened as a store of its own.
void TestStore::a_copy_of_the_file_alone_holds_the_readings_stored_before()
{
    using namespace std::chrono;
    database_creation();
    date_index_creation();
    write_ahead_journal_setting();
    UnstoredReadings unstored;
    // Guards stored_at, which the bursts' thread fills while this one counts in it.
    std::mutex stored_mutex;
    std::vector<steady_clock::time_point> stored_at;
    // Bursts of four, each 600 ms after the last: the reader is never idle for a second.
    auto bursts = std::async(std::launch::async, [&] {
        for (int burst = 0; burst < 8; ++burst) {
            for (int i = 0; i < 4; ++i) {
                unstored.store(identified(reading("05-03-2026", "10:00:0" + std::to_string(i))));
                const std::lock_guard lock(stored_mutex);
                // Noted after store() has returned, so a reading is never counted as due before it
                // is stored.
                stored_at.push_back(steady_clock::now());
                std::this_thread::sleep_for(milliseconds(40));
            }
            std::this_thread::sleep_for(milliseconds(600));
        }
    });
    QTemporaryDir copies;
    int copy = 0;
    // The wait sets the pace, a copy about every 250 ms, and also ends the loop once the bursts
    // are over.
    while (bursts.wait_for(milliseconds(250)) != std::future_status::ready) {
        // Taken before the copying begins, so later attempts can only find more readings than are
        // due.
        const auto copied_at = steady_clock::now();
        std::size_t due = 0;
        {
            const std::lock_guard lock(stored_mutex);
            // With the write-ahead journal a new row is first in the log, which the copy lacks.
            // Readings at least two seconds old must have reached the database file itself: for a
            // copy at 5.0 s, those stored by 3.0 s.
            due = static_cast<std::size_t>(std::count_if(stored_at.begin(), stored_at.end(), [&](auto at) {
                return at <= copied_at - seconds(2);
            }));
        }
        // A copy taken while the log is being copied in may be torn, as an
        // operator's may; the next one is whole.
        QStringList count;
        for (int attempt = 0; attempt < 3 && count.isEmpty(); ++attempt) {
            // Each attempt has a name of its own, because QFile::copy does not overwrite an
            // existing file.
            const QString path = copies.filePath(QString::number(++copy) + ".db");
            QVERIFY(QFile::copy(database_path, path));
            count = RawConnection(path).first_column("SELECT count(*) FROM device_data");
        }
        // The copy may hold newer readings as well, so the count must be at least what is due and
        // need not equal it.
        QVERIFY2(!count.isEmpty() && count[0].toULongLong() >= due,
                 qPrintable(QString("copy %1: %2 of %3").arg(copy).arg(count.value(0)).arg(due)));
    }
    // Raises again an error that ended the bursts early, which would otherwise go unnoticed.
    bursts.get();
}

QTEST_APPLESS_MAIN(TestStore)
#include "test_store.moc"
