#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "readings/reading_identity.h"
#include "readings/sqlite_handles.h"
#include "readings/store.h"

namespace {

// Long enough for a running console's insertion to finish.
constexpr std::chrono::milliseconds busy_wait{5000};

constexpr const char* table_probe = "SELECT 1 FROM device_data LIMIT 0";
constexpr const char* column_probe = "SELECT READING_ID, TAKEN_AT FROM device_data LIMIT 0";
// The outbox's triggers from before identities fire on every update, the
// identities' own included; the forwarder sets up their successors.
constexpr const char* add_columns =
    "DROP TRIGGER IF EXISTS site_outbox_insertion;"
    "DROP TRIGGER IF EXISTS site_outbox_edit;"
    "ALTER TABLE device_data ADD COLUMN READING_ID text;"
    "ALTER TABLE device_data ADD COLUMN TAKEN_AT text;";
constexpr const char* reading_id_index =
    "CREATE UNIQUE INDEX IF NOT EXISTS device_data_reading_id ON device_data(READING_ID)";
// Made only when a reading needs it, so that a file that never had readings
// without identities never has one.
constexpr const char* store_identity_creation =
    "CREATE TABLE IF NOT EXISTS site_identity(store_id TEXT NOT NULL);"
    "INSERT INTO site_identity(store_id) SELECT lower(hex(randomblob(16))) "
    "WHERE NOT EXISTS (SELECT 1 FROM site_identity);";
constexpr const char* store_identity = "SELECT store_id FROM site_identity";
constexpr const char* unnamed_rows =
    "SELECT rowid, DATE, TIME FROM device_data WHERE READING_ID IS NULL";
constexpr const char* name_row =
    "UPDATE device_data SET READING_ID = ?1, TAKEN_AT = coalesce(TAKEN_AT, ?2) WHERE rowid = ?3";

class Migration {
public:
    explicit Migration(const std::string& file)
        : connection_(open_sqlite(file, SQLITE_OPEN_READWRITE, busy_wait))
    {
    }

    // false for a file without the readings table, which stays as it is.
    bool run()
    {
        if (!succeeds(table_probe)) {
            return false;
        }
        // Every step below is undone together should one fail.
        exec("PRAGMA synchronous=FULL; BEGIN IMMEDIATE");
        try {
            if (!succeeds(column_probe)) {
                exec(add_columns);
            }
            exec(reading_id_index);
            name_rows();
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return true;
    }

private:
    [[noreturn]] void fail() const
    {
        throw_store_error(connection_.get(), database_file_name);
    }

    bool succeeds(const char* sql) const
    {
        return sqlite_succeeds(connection_.get(), sql);
    }

    void exec(const char* sql) const
    {
        if (!succeeds(sql)) {
            fail();
        }
    }

    SqliteStatement prepare(const char* sql) const
    {
        return prepare_sqlite(connection_.get(), sql, database_file_name);
    }

    std::string single_text(const char* sql) const
    {
        const SqliteStatement statement = prepare(sql);
        if (sqlite3_step(statement.get()) != SQLITE_ROW) {
            fail();
        }
        return column_text(statement.get(), 0);
    }

    // The rows are read first and named after, so that no update runs under
    // an open read of the same table.
    void name_rows() const
    {
        struct Unnamed {
            sqlite3_int64 row_id;
            std::string taken_at;
        };
        std::vector<Unnamed> rows;
        {
            const SqliteStatement select = prepare(unnamed_rows);
            int result = SQLITE_OK;
            while ((result = sqlite3_step(select.get())) == SQLITE_ROW) {
                rows.push_back({sqlite3_column_int64(select.get(), 0),
                                taken_at_text(column_text(select.get(), 1),
                                              column_text(select.get(), 2), Offset::at_that_time)
                                    .value_or("")});
            }
            if (result != SQLITE_DONE) {
                fail();
            }
        }
        if (rows.empty()) {
            return;
        }
        exec(store_identity_creation);
        const std::string store_id = single_text(store_identity);
        const SqliteStatement update = prepare(name_row);
        for (const Unnamed& row : rows) {
            // A row renumbered since its identity was derived may hold the
            // one this row id gives; the newcomer then gets a random one.
            if (!name(update.get(), derived_reading_id(store_id, row.row_id), row)
                && !name(update.get(), random_reading_id(), row)) {
                fail();
            }
        }
    }

    template <typename Row>
    bool name(sqlite3_stmt* update, const std::string& id, const Row& row) const
    {
        bind_text(update, 1, id);
        if (row.taken_at.empty()) {
            sqlite3_bind_null(update, 2);
        } else {
            bind_text(update, 2, row.taken_at);
        }
        sqlite3_bind_int64(update, 3, row.row_id);
        const int result = sqlite3_step(update);
        sqlite3_reset(update);
        if (result != SQLITE_DONE && (result & 0xff) != SQLITE_CONSTRAINT) {
            fail();
        }
        return result == SQLITE_DONE;
    }

    SqliteConnection connection_;
};

}  // namespace

void reading_identity_setup(const std::string& file)
{
    Migration(file).run();
}
