#include "readings/store_retention.h"

#include <sqlite3.h>

#include <QDate>

#include <thread>
#include <vector>

#include "readings/sqlite_handles.h"

namespace {

// Long enough for the reader's insertion or an edit to finish.
constexpr std::chrono::milliseconds busy_wait{5000};
// Small enough that a transaction holds the file for a few milliseconds.
constexpr int rows_per_transaction = 2000;
// Between transactions the file is left alone a while: a reading waiting to
// be stored (SQLite retries a held file at growing intervals) gets in then,
// rather than finding the next transaction under way.
constexpr std::chrono::milliseconds pause_between_transactions{10};

// The identities of the readings the site still waits for: those in the
// outbox and those set aside as refused, which are tried again later.
constexpr const char* readings_waiting_for_site =
    "SELECT reading_id FROM site_outbox UNION ALL SELECT reading_id FROM site_set_aside";
// An outbox from before identities, left by a console whose site has since
// been unconfigured, names its readings by row id.
constexpr const char* rows_waiting_for_site = "SELECT local_id FROM site_outbox";

constexpr const char* outbox_probe =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'site_outbox'";
constexpr const char* row_id_outbox_probe =
    "SELECT 1 FROM pragma_table_info('site_outbox') WHERE name = 'local_id'";
// Through the date index, without reading the rows.
constexpr const char* days_statement = "SELECT DISTINCT DATE FROM device_data";

enum class OutboxShape { none, row_ids, identities };

std::string deletion(OutboxShape outbox)
{
    std::string kept_for_site;
    if (outbox == OutboxShape::identities) {
        kept_for_site = std::string(" AND READING_ID NOT IN (") + readings_waiting_for_site + ")";
    } else if (outbox == OutboxShape::row_ids) {
        kept_for_site = std::string(" AND rowid NOT IN (") + rows_waiting_for_site + ")";
    }
    return "DELETE FROM device_data WHERE rowid IN (SELECT rowid FROM device_data WHERE DATE = ?1"
           + kept_for_site + " LIMIT ?2)";
}

[[noreturn]] void fail(sqlite3* connection)
{
    throw_store_error(connection, "retention");
}

SqliteConnection open_store(const std::filesystem::path& database)
{
    SqliteConnection connection = open_sqlite(database, SQLITE_OPEN_READWRITE, busy_wait);
    // A deletion lost to a power cut is made again at the next pass.
    sqlite_succeeds(connection.get(), "PRAGMA synchronous=NORMAL");
    return connection;
}

SqliteStatement prepare(sqlite3* connection, const std::string& sql)
{
    return prepare_sqlite(connection, sql, "retention");
}

std::vector<std::string> first_column(sqlite3* connection, const char* sql)
{
    const SqliteStatement statement = prepare(connection, sql);
    std::vector<std::string> values;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        values.push_back(column_text(statement.get(), 0));
    }
    if (result != SQLITE_DONE) {
        fail(connection);
    }
    return values;
}

OutboxShape outbox_shape(sqlite3* connection)
{
    if (first_column(connection, outbox_probe).empty()) {
        return OutboxShape::none;
    }
    return first_column(connection, row_id_outbox_probe).empty() ? OutboxShape::identities
                                                                 : OutboxShape::row_ids;
}

}  // namespace

std::optional<std::chrono::year_month_day> stored_day(const std::string& date_text)
{
    // Qt's parser takes a lone digit for a two-digit field; the stored form never has one.
    if (date_text.size() != 10) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(QString::fromStdString(date_text), QStringLiteral("dd-MM-yyyy"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return std::chrono::year_month_day{std::chrono::year{date.year()},
                                       std::chrono::month{static_cast<unsigned>(date.month())},
                                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

long long delete_readings_before(const std::filesystem::path& database,
                                 std::chrono::year_month_day first_kept,
                                 const std::function<bool()>& stop)
{
    const SqliteConnection connection = open_store(database);
    const SqliteStatement remove = prepare(connection.get(), deletion(outbox_shape(connection.get())));
    long long removed = 0;
    for (const std::string& date : first_column(connection.get(), days_statement)) {
        const auto day = stored_day(date);
        if (!day || std::chrono::sys_days(*day) >= std::chrono::sys_days(first_kept)) {
            continue;
        }
        bind_text(remove.get(), 1, date);
        sqlite3_bind_int(remove.get(), 2, rows_per_transaction);
        int changed = 0;
        do {
            if (removed > 0) {
                std::this_thread::sleep_for(pause_between_transactions);
            }
            if (stop()) {
                return removed;
            }
            const int result = sqlite3_step(remove.get());
            sqlite3_reset(remove.get());
            if (result != SQLITE_DONE) {
                fail(connection.get());
            }
            changed = sqlite3_changes(connection.get());
            removed += changed;
        } while (changed == rows_per_transaction);
    }
    return removed;
}
