#include "readings/store.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "readings/private_files.h"
#include "readings/reading_identity.h"
#include "readings/sqlite_handles.h"

namespace {

using std::chrono::milliseconds;

// The reader thread and the main thread each hold the file only briefly.
constexpr milliseconds busy_wait{5000};
constexpr milliseconds brief_wait{100};

constexpr const char* create_statement =
    "CREATE TABLE device_data(EMPLOYEE_ID text, NAME text, CONTACT text, TEMP text, "
    "STATUS text,TIME text,DATE text, COLOR text)";
constexpr const char* empty_schema_probe = "SELECT count(*) FROM sqlite_master";
constexpr const char* date_index_statement =
    "CREATE INDEX IF NOT EXISTS device_data_date ON device_data(DATE)";
constexpr const char* readings_table_probe = "SELECT 1 FROM device_data LIMIT 0";
constexpr const char* date_index_missing_probe =
    "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'device_data') "
    "AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'device_data_date')";
constexpr const char* write_ahead_statement = "PRAGMA journal_mode=WAL";
// A reading kept at exit may have gone in as the program ended: its
// identity is then there already, and it is not stored twice.
constexpr const char* insert_statement =
    "INSERT INTO device_data( EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS,TIME,DATE,COLOR, "
    "READING_ID, TAKEN_AT) VALUES( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(READING_ID) DO NOTHING";
constexpr const char* day_statement = "SELECT * FROM device_data where DATE=?";
constexpr const char* identified_day_statement =
    "SELECT EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS, TIME, DATE, COLOR, READING_ID, TAKEN_AT "
    "FROM device_data where DATE=?";
constexpr const char* all_statement = "SELECT * FROM device_data";
constexpr const char* count_statement = "SELECT COUNT(*) FROM device_data";
constexpr const char* day_count_statement = "SELECT COUNT(*) FROM device_data where DATE=?";
constexpr const char* update_statement = "UPDATE device_data SET EMPLOYEE_ID=?, NAME =?, CONTACT=? WHERE ";
constexpr const char* ids_statement = "SELECT READING_ID FROM device_data WHERE ";

using Connection = SqliteConnection;
using Statement = SqliteStatement;

[[noreturn]] void fail(const std::string& reason)
{
    throw StoreError(std::string(database_file_name) + ": " + reason);
}

[[noreturn]] void fail(sqlite3* connection)
{
    throw_store_error(connection, database_file_name);
}

Connection open_database(int flags, milliseconds wait)
{
    return open_sqlite(database_file_name, flags, wait);
}

void bind_values(sqlite3_stmt* statement, const std::vector<std::string>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind_text(statement, static_cast<int>(i + 1), values[i]);
    }
}

Statement prepare(sqlite3* connection, const char* sql, const std::vector<std::string>& values)
{
    Statement statement = prepare_sqlite(connection, sql, database_file_name);
    bind_values(statement.get(), values);
    return statement;
}

// In write-ahead mode a commit is then durable after one sync of the log,
// whatever this SQLite was built with.
void sync_fully(sqlite3* connection)
{
    sqlite_succeeds(connection, "PRAGMA synchronous=FULL");
}

std::vector<std::string> insert_values(const IdentifiedReading& reading)
{
    const ReadingRecord& record = reading.record;
    return {record.employee_id, record.name, record.contact, record.temp,       record.status,
            record.time,        record.date, record.color,   reading.reading_id, reading.taken_at};
}

milliseconds wait_of(LockWait wait)
{
    return wait == LockWait::brief ? brief_wait : busy_wait;
}

// What identifies the file under a name now; empty when there is none.
std::optional<std::pair<unsigned long long, unsigned long long>> file_identity(const char* name)
{
    struct stat status {};
    if (stat(name, &status) != 0) {
        return std::nullopt;
    }
    return std::pair<unsigned long long, unsigned long long>{status.st_dev, status.st_ino};
}

ReadingRecord current_row(sqlite3_stmt* statement)
{
    return {column_text(statement, 0), column_text(statement, 1), column_text(statement, 2),
            column_text(statement, 3), column_text(statement, 4), column_text(statement, 5),
            column_text(statement, 6), column_text(statement, 7)};
}

// Runs one statement in autocommit mode: a write is durable once this returns.
// Each result row goes to visit as soon as SQLite yields it.
void run_statement(const char* sql, const std::vector<std::string>& values,
                   const std::function<void(sqlite3_stmt*)>& visit, milliseconds wait = busy_wait)
{
    const Connection connection = open_database(SQLITE_OPEN_READWRITE, wait);
    const Statement statement = prepare(connection.get(), sql, values);
    // Set after preparing, which has read the schema, so that it never waits
    // for the file a second time.
    sync_fully(connection.get());
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        visit(statement.get());
    }
    if (result != SQLITE_DONE) {
        fail(connection.get());
    }
}

void run(const char* sql, const std::vector<std::string>& values, const RowVisitor& visit)
{
    run_statement(sql, values, [&visit](sqlite3_stmt* statement) { visit(current_row(statement)); });
}

void run(const char* sql, const std::vector<std::string>& values = {}, milliseconds wait = busy_wait)
{
    run_statement(sql, values, [](sqlite3_stmt*) {}, wait);
}

long long count(const char* sql, const std::vector<std::string>& values = {})
{
    const Connection connection = open_database(SQLITE_OPEN_READWRITE, busy_wait);
    const Statement statement = prepare(connection.get(), sql, values);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        fail(connection.get());
    }
    return sqlite3_column_int64(statement.get(), 0);
}

std::vector<ReadingRecord> collect(const char* sql, const std::vector<std::string>& values = {})
{
    std::vector<ReadingRecord> rows;
    run(sql, values, [&rows](const ReadingRecord& row) { rows.push_back(row); });
    return rows;
}

// A file left empty by a power cut between its creation and its table's,
// with no log beside it that would hold a schema.
bool left_empty_at_creation()
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(database_file_name, error)
        || std::filesystem::file_size(database_file_name, error) != 0 || error) {
        return false;
    }
    return count(empty_schema_probe) == 0;
}

}  // namespace

void database_creation()
{
    // Anything already under that name, even a dangling link, is left alone.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(database_file_name, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        fail(error.message());
    }
    if (!std::filesystem::exists(status)) {
        // Made empty and private first: SQLite gives its -wal and -shm the
        // database's own mode, so they are private too.
        try {
            create_private_file(database_file_name);
        } catch (const std::filesystem::filesystem_error& failure) {
            fail(failure.code().message());
        }
        run(create_statement);
    } else if (left_empty_at_creation()) {
        run(create_statement);
    }
    reading_identity_setup(database_file_name);
}

void date_index_creation()
{
    run(date_index_statement);
}

bool date_index_missing()
{
    try {
        return count(date_index_missing_probe) == 1;
    } catch (const StoreError&) {
        return false;
    }
}

void write_ahead_journal_setting()
{
    run(readings_table_probe);
    run(write_ahead_statement);
}

void insertion(const ReadingRecord& record, LockWait wait)
{
    run(insert_statement, insert_values(identified(record)), wait_of(wait));
}

// The connection and its statement go at any failure, so the next insertion
// starts afresh: opened by name again, it fails while the file is missing.
void ReadingInserter::insert(const IdentifiedReading& reading, LockWait wait)
{
    const auto identity = file_identity(database_file_name);
    if (!connection_ || identity != file_) {
        statement_.reset();
        connection_.reset();
        Connection connection = open_database(SQLITE_OPEN_READWRITE, wait_of(wait));
        statement_ = prepare(connection.get(), insert_statement, {});
        sync_fully(connection.get());
        connection_ = std::move(connection);
        file_ = identity;
    }
    sqlite3_busy_timeout(connection_.get(), static_cast<int>(wait_of(wait).count()));
    if (!companion_) {
        insert_alone(reading);
        return;
    }
    try {
        execute_sqlite(connection_.get(), "BEGIN IMMEDIATE", database_file_name);
        if (insert_alone(reading)) {
            companion_->stored(connection_.get(), reading);
        }
        execute_sqlite(connection_.get(), "COMMIT", database_file_name);
    } catch (const StoreError&) {
        // The connection goes, and its transaction with it.
        statement_.reset();
        connection_.reset();
        throw;
    }
    companion_->committed();
}

bool ReadingInserter::insert_alone(const IdentifiedReading& reading)
{
    bind_values(statement_.get(), insert_values(reading));
    const int result = sqlite3_step(statement_.get());
    sqlite3_reset(statement_.get());
    if (result != SQLITE_DONE) {
        const Connection failed = std::move(connection_);
        statement_.reset();
        fail(failed.get());
    }
    return sqlite3_changes(connection_.get()) > 0;
}

bool ReadingInserter::checkpoint()
{
    if (!connection_) {
        return true;
    }
    int in_log = 0;
    int copied = 0;
    const int result = sqlite3_wal_checkpoint_v2(connection_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 &in_log, &copied);
    return result == SQLITE_OK && copied == in_log;
}

std::vector<ReadingRecord> rows_of_day(const std::string& date_text)
{
    return collect(day_statement, {date_text});
}

std::vector<ReadingRecord> all_rows()
{
    return collect(all_statement);
}

void visit_all_rows(const RowVisitor& visit)
{
    run(all_statement, {}, visit);
}

void visit_rows_of_day(const std::string& date_text, const RowVisitor& visit)
{
    run(day_statement, {date_text}, visit);
}

long long row_count()
{
    return count(count_statement);
}

long long row_count_of_day(const std::string& date_text)
{
    return count(day_count_statement, {date_text});
}

std::vector<IdentifiedReading> identified_rows_of_day(const std::string& date_text)
{
    std::vector<IdentifiedReading> rows;
    run_statement(identified_day_statement, {date_text}, [&rows](sqlite3_stmt* statement) {
        rows.push_back({column_text(statement, 8), column_text(statement, 9), current_row(statement)});
    });
    return rows;
}

namespace {

struct Chosen {
    std::string condition;
    std::vector<std::string> values;
};

// The stored rows an edit is for, as EditTarget::takes chooses a reading.
Chosen rows_chosen(const EditTarget& target)
{
    if (target.reading_id.empty()) {
        return {"DATE=? AND TIME=?", {target.date, target.time}};
    }
    return {"READING_ID=?", {target.reading_id}};
}

}  // namespace

bool EditTarget::takes(const IdentifiedReading& reading) const
{
    if (reading_id.empty()) {
        return reading.record.date == date && reading.record.time == time;
    }
    return reading.reading_id == reading_id;
}

void update_identity(const PersonTexts& person, const EditTarget& target, LockWait wait)
{
    Chosen chosen = rows_chosen(target);
    chosen.values.insert(chosen.values.begin(), {person.employee_id, person.name, person.contact});
    run((update_statement + chosen.condition).c_str(), chosen.values, wait_of(wait));
}

std::vector<std::string> reading_ids_of(const EditTarget& target, const std::filesystem::path& database)
{
    // A reading still held before the store has its identity all the same.
    if (!target.reading_id.empty()) {
        return {target.reading_id};
    }
    const Chosen chosen = rows_chosen(target);
    const Connection connection = open_sqlite(database, SQLITE_OPEN_READWRITE, brief_wait);
    const Statement statement = prepare(connection.get(), (ids_statement + chosen.condition).c_str(), chosen.values);
    std::vector<std::string> ids;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        ids.push_back(column_text(statement.get(), 0));
    }
    if (result != SQLITE_DONE) {
        throw_store_error(connection.get(), sqlite_file_name(database));
    }
    return ids;
}

void update_identity(const std::string& employee_id, const std::string& name,
                     const std::string& contact, const std::string& date_text,
                     const std::string& time_text)
{
    update_identity({employee_id, name, contact}, {"", date_text, time_text});
}
