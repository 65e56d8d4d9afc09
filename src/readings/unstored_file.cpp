/*
 * Keeps waiting readings in a SQLite file of one table. Both writers work through UnstoredFile,
 * which opens a transaction as it is built and rolls it back on destruction unless commit()
 * succeeded. Adding updates by reading_id first and inserts only where no row matched; removing
 * deletes by reading_id and drops the file once no row is left. Reading back uses a read-only
 * connection of its own and no UnstoredFile.
 */
#include "readings/unstored_file.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "readings/private_files.h"
#include "readings/sqlite_handles.h"

namespace {

constexpr std::chrono::milliseconds busy_wait{1000};

// seq is SQLite's row number, given on insertion, and is what keeps the readings in order. No
// constraint makes reading_id unique: that rests on the update tried before each insertion.
constexpr const char* create_statement =
    "CREATE TABLE IF NOT EXISTS unstored(seq INTEGER PRIMARY KEY, reading_id TEXT, taken_at TEXT, "
    "employee_id TEXT, name TEXT, contact TEXT, temp TEXT, status TEXT, time TEXT, date TEXT, "
    "color TEXT)";
// Leaves seq alone, so a replaced reading keeps its place. The parameters are numbered as in
// insert_statement, which lets bind_reading serve both.
constexpr const char* update_statement =
    "UPDATE unstored SET reading_id = ?1, taken_at = ?2, employee_id = ?3, name = ?4, contact = ?5, "
    "temp = ?6, status = ?7, time = ?8, date = ?9, color = ?10 WHERE reading_id = ?1";
constexpr const char* insert_statement =
    "INSERT INTO unstored(reading_id, taken_at, employee_id, name, contact, temp, status, time, "
    "date, color) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
constexpr const char* delete_statement = "DELETE FROM unstored WHERE reading_id = ?1";
constexpr const char* count_statement = "SELECT count(*) FROM unstored";
constexpr const char* select_statement =
    "SELECT reading_id, taken_at, employee_id, name, contact, temp, status, time, date, color "
    "FROM unstored ORDER BY seq";

// Looks at the name itself without following a link, so a link whose target is missing still
// counts as there.
bool exists(const std::string& file)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(file, error));
}

// The file's connection for one transaction: committed by commit(), rolled
// back when it goes before.
class UnstoredFile {
public:
    explicit UnstoredFile(const std::string& file)
        : file_(file), connection_(open_sqlite(file, SQLITE_OPEN_READWRITE, busy_wait))
    {
        // IMMEDIATE takes the write lock at once, so a wait for another writer happens here and
        // not halfway through the changes. If this throws, the destructor does not run; closing
        // the connection then ends the transaction.
        if (!sqlite_succeeds(get(), "BEGIN IMMEDIATE") || !sqlite_succeeds(get(), create_statement)) {
            fail();
        }
    }
    ~UnstoredFile()
    {
        if (!committed_) {
            sqlite_succeeds(get(), "ROLLBACK");
        }
    }
    UnstoredFile(const UnstoredFile&) = delete;
    UnstoredFile& operator=(const UnstoredFile&) = delete;

    sqlite3* get() const { return connection_.get(); }
    SqliteStatement prepare(const char* sql) const { return prepare_sqlite(get(), sql, file_); }
    [[noreturn]] void fail() const { throw_store_error(get(), file_); }
    // The rows the statement changed.
    int step(sqlite3_stmt* statement) const
    {
        const int result = sqlite3_step(statement);
        // A statement must be reset before it can be bound again. Resetting after a failed step
        // keeps that step's error on the connection, so fail() can still report it.
        sqlite3_reset(statement);
        if (result != SQLITE_DONE && result != SQLITE_ROW) {
            fail();
        }
        // An UPDATE counts the rows it matched, even when their texts stay the same; 0 therefore
        // means that the reading is not in the file.
        return sqlite3_changes(get());
    }
    void commit()
    {
        // A failed COMMIT leaves committed_ false, so the destructor still rolls back.
        if (!sqlite_succeeds(get(), "COMMIT")) {
            fail();
        }
        committed_ = true;
    }

private:
    const std::string file_;
    const SqliteConnection connection_;
    bool committed_ = false;
};

// The order of this list must match ?1 to ?10 in both statements; SQLite numbers parameters from
// 1, hence the increment before use.
void bind_reading(sqlite3_stmt* statement, const IdentifiedReading& reading)
{
    const ReadingRecord& r = reading.record;
    int index = 0;
    for (const std::string* text : {&reading.reading_id, &reading.taken_at, &r.employee_id, &r.name,
                                     &r.contact, &r.temp, &r.status, &r.time, &r.date, &r.color}) {
        bind_text(statement, ++index, *text);
    }
}

}  // namespace

void add_to_unstored_file(const std::string& file, const std::vector<IdentifiedReading>& readings)
{
    if (!exists(file)) {
        try {
            // The connection is opened without SQLITE_OPEN_CREATE, so the file has to exist
            // beforehand.
            create_private_file(file);
        } catch (const std::filesystem::filesystem_error& failure) {
            // Callers handle StoreError, so a file system failure is turned into one.
            throw StoreError(file + ": " + failure.code().message());
        }
    }
    UnstoredFile unstored(file);
    {
        const SqliteStatement update = unstored.prepare(update_statement);
        const SqliteStatement insert = unstored.prepare(insert_statement);
        // With A and B in the file, adding B and C rewrites B in place and appends C. An identity
        // given twice in readings ends as one row with the later texts.
        for (const IdentifiedReading& reading : readings) {
            bind_reading(update.get(), reading);
            if (unstored.step(update.get()) == 0) {
                bind_reading(insert.get(), reading);
                unstored.step(insert.get());
            }
        }
    }
    unstored.commit();
}

void remove_from_unstored_file(const std::string& file, const std::vector<IdentifiedReading>& readings)
{
    bool empty = false;
    {
        UnstoredFile unstored(file);
        {
            const SqliteStatement remove = unstored.prepare(delete_statement);
            for (const IdentifiedReading& reading : readings) {
                bind_text(remove.get(), 1, reading.reading_id);
                // An identity the file does not hold deletes nothing and is no error.
                unstored.step(remove.get());
            }
            const SqliteStatement count = unstored.prepare(count_statement);
            if (sqlite3_step(count.get()) != SQLITE_ROW) {
                unstored.fail();
            }
            // The count runs inside the transaction, so it already leaves out the rows just
            // deleted. Its statement still stands on a row and goes with this scope, before the
            // commit.
            empty = sqlite3_column_int64(count.get(), 0) == 0;
        }
        unstored.commit();
    }
    if (empty) {
        // Closed first: Windows removes no file still open.
        std::error_code ignored;
        // A failed removal does no harm: the file left behind has an empty table and reads as no
        // readings.
        std::filesystem::remove(file, ignored);
    }
}

std::vector<IdentifiedReading> read_unstored_file(const std::string& file)
{
    if (!exists(file)) {
        return {};
    }
    const SqliteConnection connection = open_sqlite(file, SQLITE_OPEN_READONLY, busy_wait);
    const SqliteStatement statement = prepare_sqlite(connection.get(), select_statement, file);
    std::vector<IdentifiedReading> readings;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        // Columns follow select_statement: 0 and 1 are the identity and moment, 2 to 9 fill the
        // record in the order of its fields.
        readings.push_back({column_text(row, 0),
                            column_text(row, 1),
                            {column_text(row, 2), column_text(row, 3), column_text(row, 4),
                             column_text(row, 5), column_text(row, 6), column_text(row, 7),
                             column_text(row, 8), column_text(row, 9)}});
    }
    // The loop also ends on an error; throwing keeps a partial list from passing for the whole
    // file.
    if (result != SQLITE_DONE) {
        throw_store_error(connection.get(), file);
    }
    return readings;
}
