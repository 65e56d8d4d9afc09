#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Handles for SQLite's C API: a connection is closed, and a statement
// finalized, when its handle goes, on every path out.
struct SqliteCloser {
    void operator()(sqlite3* connection) const;
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// A failure of the readings database: its file name and SQLite's message.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file stayed held by another connection past the wait.
class StoreBusy : public StoreError {
public:
    using StoreError::StoreError;
};

// Throws StoreBusy or StoreError for the connection's last failure, named by file.
[[noreturn]] void throw_store_error(sqlite3* connection, const std::string& file);

// Opens file with sqlite3_open_v2's flags; every later step waits up to wait
// for the file while another connection writes, and closing it leaves the
// write-ahead log as it is. Throws StoreError.
SqliteConnection open_sqlite(const std::filesystem::path& file, int flags, std::chrono::milliseconds wait);
// A file's name as SQLite takes it, and as messages show it: UTF-8 on every
// system (a path's string() is the ANSI code page on Windows).
std::string sqlite_file_name(const std::filesystem::path& file);
// Throws StoreError naming file.
SqliteStatement prepare_sqlite(sqlite3* connection, const std::string& sql, const std::string& file);
// Runs one or more statements that return no rows; false when one fails,
// SQLite's message then being the connection's.
bool sqlite_succeeds(sqlite3* connection, const char* sql);
// The same; a failure throws StoreBusy or StoreError naming file.
void execute_sqlite(sqlite3* connection, const char* sql, const std::string& file);
// A statement with texts bound to its parameters, in order from 1. Throws
// StoreError naming file.
SqliteStatement prepare_sqlite(sqlite3* connection, const std::string& sql, const std::string& file,
                               const std::vector<std::string>& texts);

// A column of the current result row as stored, embedded NULs included;
// empty for NULL.
std::string column_text(sqlite3_stmt* statement, int column);
// Binds text, embedded NULs included, to the parameter at index (from 1).
void bind_text(sqlite3_stmt* statement, int index, const std::string& text);
