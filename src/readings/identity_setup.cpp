#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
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
constexpr const char* unnamed_probe = "SELECT 1 FROM device_data WHERE READING_ID IS NULL LIMIT 1";

// Rows named between two reports of progress.
constexpr std::size_t report_every = 10000;

bool digits(const std::string& text, std::size_t at)
{
    return text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
}

int two_digits(const std::string& text, std::size_t at)
{
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// taken_at_text at that time for a store's worth of readings: the zone's
// offset is looked up once for a day that starts and ends with the same
// one (zones change it at most once a day), at each reading otherwise.
class PastMoments {
public:
    std::string of(const std::string& date_text, const std::string& time_text)
    {
        const auto [day, inserted] = day_offsets_.try_emplace(date_text);
        if (inserted && date_form(date_text)) {
            day->second = constant_offset(date_text);
        }
        if (!day->second || !valid_time(time_text)) {
            return taken_at_text(date_text, time_text, Offset::at_that_time).value_or("");
        }
        // "dd-MM-yyyy" as "yyyy-MM-dd", the time as it is, the day's offset.
        return date_text.substr(6, 4) + '-' + date_text.substr(3, 2) + '-' + date_text.substr(0, 2) + ' '
               + time_text + *day->second;
    }

private:
    static bool date_form(const std::string& date)
    {
        return date.size() == 10 && digits(date, 0) && date[2] == '-' && digits(date, 3) && date[5] == '-'
               && digits(date, 6) && digits(date, 8);
    }

    static bool valid_time(const std::string& time)
    {
        return time.size() == 8 && digits(time, 0) && time[2] == ':' && digits(time, 3) && time[5] == ':'
               && digits(time, 6) && two_digits(time, 0) < 24 && two_digits(time, 3) < 60
               && two_digits(time, 6) < 60;
    }

    // "+hh:mm" when the day's first and last second have the same offset.
    static std::optional<std::string> constant_offset(const std::string& date_text)
    {
        const auto first = taken_at_text(date_text, "00:00:00", Offset::at_that_time);
        const auto last = taken_at_text(date_text, "23:59:59", Offset::at_that_time);
        constexpr std::size_t offset_length = 6;
        if (!first || !last || first->size() < offset_length
            || first->substr(first->size() - offset_length) != last->substr(last->size() - offset_length)) {
            return std::nullopt;
        }
        return first->substr(first->size() - offset_length);
    }

    std::unordered_map<std::string, std::optional<std::string>> day_offsets_;
};

class Migration {
public:
    Migration(const std::string& file, const IdentityProgress& progress)
        : connection_(open_sqlite(file, SQLITE_OPEN_READWRITE, busy_wait)), progress_(progress)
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
            if (succeeds(column_probe)) {
                exec(reading_id_index);
                name_rows();
            } else {
                // No row has an identity yet, so none can clash: the index
                // is built once, in order, rather than grown at every row.
                exec(add_columns);
                name_rows();
                exec(reading_id_index);
            }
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
        execute_sqlite(connection_.get(), sql, database_file_name);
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
            PastMoments moments;
            const SqliteStatement select = prepare(unnamed_rows);
            int result = SQLITE_OK;
            while ((result = sqlite3_step(select.get())) == SQLITE_ROW) {
                rows.push_back({sqlite3_column_int64(select.get(), 0),
                                moments.of(column_text(select.get(), 1), column_text(select.get(), 2))});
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
        const long long total = static_cast<long long>(rows.size());
        long long done = 0;
        for (const Unnamed& row : rows) {
            // A row renumbered since its identity was derived may hold the
            // one this row id gives; the newcomer then gets a random one.
            if (!name(update.get(), derived_reading_id(store_id, row.row_id), row)
                && !name(update.get(), random_reading_id(), row)) {
                fail();
            }
            if (progress_ && (++done % report_every == 0 || done == total)) {
                progress_(done, total);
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
    const IdentityProgress& progress_;
};

}  // namespace

void reading_identity_setup(const std::string& file, const IdentityProgress& progress)
{
    Migration(file, progress).run();
}

bool identities_missing(const std::string& file)
{
    try {
        const SqliteConnection connection = open_sqlite(file, SQLITE_OPEN_READONLY, busy_wait);
        if (!sqlite_succeeds(connection.get(), table_probe)) {
            return false;
        }
        if (!sqlite_succeeds(connection.get(), column_probe)) {
            return true;
        }
        const SqliteStatement probe = prepare_sqlite(connection.get(), unnamed_probe, file);
        return sqlite3_step(probe.get()) == SQLITE_ROW;
    } catch (const StoreError&) {
        return false;
    }
}
