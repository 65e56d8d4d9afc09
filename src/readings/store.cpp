#include "readings/store.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "readings/private_files.h"
#include "readings/reading_identity.h"
#include "readings/sqlite_handles.h"

namespace {

// The reader thread and the main thread each hold the file only briefly.
constexpr int busy_wait_ms = 5000;
constexpr int brief_wait_ms = 100;

constexpr const char* create_statement =
    "CREATE TABLE device_data(EMPLOYEE_ID text, NAME text, CONTACT text, TEMP text, "
    "STATUS text,TIME text,DATE text, COLOR text)";
constexpr const char* date_index_statement =
    "CREATE INDEX IF NOT EXISTS device_data_date ON device_data(DATE)";
constexpr const char* readings_table_probe = "SELECT 1 FROM device_data LIMIT 0";
constexpr const char* write_ahead_statement = "PRAGMA journal_mode=WAL";
constexpr const char* insert_statement =
    "INSERT INTO device_data( EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS,TIME,DATE,COLOR, "
    "READING_ID, TAKEN_AT) VALUES( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* day_statement = "SELECT * FROM device_data where DATE=?";
constexpr const char* all_statement = "SELECT * FROM device_data";
constexpr const char* count_statement = "SELECT COUNT(*) FROM device_data";
constexpr const char* day_count_statement = "SELECT COUNT(*) FROM device_data where DATE=?";
constexpr const char* update_statement =
    "UPDATE device_data SET EMPLOYEE_ID=?, NAME =?, CONTACT=? where DATE=? AND TIME=?";

using Connection = SqliteConnection;
using Statement = SqliteStatement;

[[noreturn]] void fail(const std::string& reason)
{
    throw StoreError(std::string(database_file_name) + ": " + reason);
}

Connection open_database(int flags, int wait_ms)
{
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(database_file_name, &raw, flags, nullptr);
    // SQLite hands back a connection even when opening fails; it must still be closed.
    Connection connection(raw);
    if (result != SQLITE_OK) {
        fail(sqlite3_errmsg(connection.get()));
    }
    sqlite3_busy_timeout(connection.get(), wait_ms);
    // The write-ahead log is left for the next operation rather than folded
    // back into the file at every close, which would cost the file's syncs
    // again; SQLite folds it back once it has grown.
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return connection;
}

void bind_values(sqlite3* connection, sqlite3_stmt* statement, const std::vector<std::string>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& value = values[i];
        if (sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            fail(sqlite3_errmsg(connection));
        }
    }
}

Statement prepare(sqlite3* connection, const char* sql, const std::vector<std::string>& values)
{
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v2(connection, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (result != SQLITE_OK) {
        fail(sqlite3_errmsg(connection));
    }
    bind_values(connection, statement.get(), values);
    return statement;
}

// In write-ahead mode a commit is then durable after one sync of the log,
// whatever this SQLite was built with.
void sync_fully(sqlite3* connection)
{
    sqlite3_exec(connection, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}

// A fresh identity and the moment taken go with every reading stored.
std::vector<std::string> insert_values(const ReadingRecord& record)
{
    const std::string taken_at =
        taken_at_text(record.date, record.time, Offset::now).value_or(taken_at_now());
    return {record.employee_id, record.name, record.contact, record.temp, record.status,
            record.time,        record.date, record.color,   random_reading_id(), taken_at};
}

int wait_ms_of(LockWait wait)
{
    return wait == LockWait::brief ? brief_wait_ms : busy_wait_ms;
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
void run(const char* sql, const std::vector<std::string>& values, const RowVisitor& visit,
         int open_flags = SQLITE_OPEN_READWRITE, int wait_ms = busy_wait_ms)
{
    const Connection connection = open_database(open_flags, wait_ms);
    const Statement statement = prepare(connection.get(), sql, values);
    // Set after preparing, which has read the schema, so that it never waits
    // for the file a second time.
    sync_fully(connection.get());
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        visit(current_row(statement.get()));
    }
    if (result != SQLITE_DONE) {
        fail(sqlite3_errmsg(connection.get()));
    }
}

void run(const char* sql, const std::vector<std::string>& values = {},
         int open_flags = SQLITE_OPEN_READWRITE, int wait_ms = busy_wait_ms)
{
    run(sql, values, [](const ReadingRecord&) {}, open_flags, wait_ms);
}

long long count(const char* sql, const std::vector<std::string>& values = {})
{
    const Connection connection = open_database(SQLITE_OPEN_READWRITE, busy_wait_ms);
    const Statement statement = prepare(connection.get(), sql, values);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        fail(sqlite3_errmsg(connection.get()));
    }
    return sqlite3_column_int64(statement.get(), 0);
}

std::vector<ReadingRecord> collect(const char* sql, const std::vector<std::string>& values = {})
{
    std::vector<ReadingRecord> rows;
    run(sql, values, [&rows](const ReadingRecord& row) { rows.push_back(row); });
    return rows;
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
    }
    reading_identity_setup(database_file_name);
}

void date_index_creation()
{
    run(date_index_statement);
}

void write_ahead_journal_setting()
{
    run(readings_table_probe);
    run(write_ahead_statement);
}

void insertion(const ReadingRecord& record, LockWait wait)
{
    run(insert_statement, insert_values(record), SQLITE_OPEN_READWRITE, wait_ms_of(wait));
}

// The connection and its statement go at any failure, so the next insertion
// starts afresh: opened by name again, it fails while the file is missing.
void ReadingInserter::insert(const ReadingRecord& record, LockWait wait)
{
    const auto identity = file_identity(database_file_name);
    if (!connection_ || identity != file_) {
        statement_.reset();
        connection_.reset();
        Connection connection = open_database(SQLITE_OPEN_READWRITE, wait_ms_of(wait));
        statement_ = prepare(connection.get(), insert_statement, {});
        sync_fully(connection.get());
        connection_ = std::move(connection);
        file_ = identity;
    }
    sqlite3_busy_timeout(connection_.get(), wait_ms_of(wait));
    bind_values(connection_.get(), statement_.get(), insert_values(record));
    const int result = sqlite3_step(statement_.get());
    sqlite3_reset(statement_.get());
    if (result != SQLITE_DONE) {
        const std::string reason = sqlite3_errmsg(connection_.get());
        statement_.reset();
        connection_.reset();
        fail(reason);
    }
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

void update_identity(const std::string& employee_id, const std::string& name,
                     const std::string& contact, const std::string& date_text,
                     const std::string& time_text)
{
    run(update_statement, {employee_id, name, contact, date_text, time_text});
}
