#pragma once

#include <memory>
#include <string>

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

// A column of the current result row as stored, embedded NULs included;
// empty for NULL.
std::string column_text(sqlite3_stmt* statement, int column);
