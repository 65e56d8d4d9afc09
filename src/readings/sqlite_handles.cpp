/*
 * Wraps SQLite's C calls in owning handles and exceptions. open_sqlite yields a connection,
 * prepare_sqlite compiles a statement on it, and the caller steps that and reads rows through
 * column_text. Failures to open, prepare or execute reach throw_store_error, which takes the error
 * from the connection itself, so no other call on it may come in between.
 */
#include "readings/sqlite_handles.h"

#include <sqlite3.h>

void SqliteCloser::operator()(sqlite3* connection) const
{
    // Refused while a statement on the connection is unfinalized, so a statement's handle must go
    // before its connection's.
    sqlite3_close(connection);
}

void SqliteFinalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

void throw_store_error(sqlite3* connection, const std::string& file)
{
    const std::string message = file + ": " + sqlite3_errmsg(connection);
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, masks to 5, SQLITE_BUSY, so
    // every kind of busy becomes StoreBusy.
    if ((sqlite3_extended_errcode(connection) & 0xff) == SQLITE_BUSY) {
        throw StoreBusy(message);
    }
    throw StoreError(message);
}

std::string sqlite_file_name(const std::filesystem::path& file)
{
    // u8string holds char8_t, which std::string cannot take directly, hence the copy unit by unit.
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

SqliteConnection open_sqlite(const std::filesystem::path& file, int flags, std::chrono::milliseconds wait)
{
    const std::string name = sqlite_file_name(file);
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    // SQLite hands back a connection even when opening fails; it must still be closed.
    SqliteConnection connection(raw);
    if (result != SQLITE_OK) {
        throw_store_error(connection.get(), name);
    }
    sqlite3_busy_timeout(connection.get(), static_cast<int>(wait.count()));
    // The write-ahead log is left for the next connection rather than folded
    // back into the file at every close, which would cost the file's syncs
    // again; the reader folds it back once idle.
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return connection;
}

SqliteStatement prepare_sqlite(sqlite3* connection, const std::string& sql, const std::string& file)
{
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v2(connection, sql.c_str(), -1, &raw, nullptr);
    SqliteStatement statement(raw);
    if (result != SQLITE_OK) {
        throw_store_error(connection, file);
    }
    return statement;
}

bool sqlite_succeeds(sqlite3* connection, const char* sql)
{
    return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void execute_sqlite(sqlite3* connection, const char* sql, const std::string& file)
{
    if (!sqlite_succeeds(connection, sql)) {
        throw_store_error(connection, file);
    }
}

SqliteStatement prepare_sqlite(sqlite3* connection, const std::string& sql, const std::string& file,
                               const std::vector<std::string>& texts)
{
    SqliteStatement statement = prepare_sqlite(connection, sql, file);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // SQLite numbers parameters from 1: texts[0] goes to parameter 1.
        bind_text(statement.get(), static_cast<int>(i + 1), texts[i]);
    }
    return statement;
}

std::string column_text(sqlite3_stmt* statement, int column)
{
    // Fetched before sqlite3_column_bytes, since this call may convert the value to UTF-8 and so
    // change its length.
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text may go before the statement is
    // stepped. An empty text is bound as empty, not NULL.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
