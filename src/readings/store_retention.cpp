#include "readings/store_retention.h"

#include <sqlite3.h>

#include <QDate>

#include <thread>
#include <vector>

#include "readings/local_clock.h"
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

// The identities of the readings still to go to the site.
constexpr const char* readings_waiting_for_site = "SELECT reading_id FROM site_outbox";
// A HIGH whose case still waits for the site stays too: the case would go
// with it, and never reach the site.
constexpr const char* highs_of_cases_waiting = "SELECT case_id FROM site_case_outbox";
// An outbox from before identities, left by a console whose site has since
// been unconfigured, names its readings by row id.
constexpr const char* rows_waiting_for_site = "SELECT local_id FROM site_outbox";
// A refusal outlives no reading: the console would count it still.
constexpr const char* set_aside_of_gone_readings =
    "DELETE FROM site_set_aside WHERE reading_id NOT IN "
    "(SELECT READING_ID FROM device_data WHERE READING_ID IS NOT NULL)";

constexpr const char* outbox_probe =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'site_outbox'";
constexpr const char* case_outbox_probe =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'site_case_outbox'";
constexpr const char* row_id_outbox_probe =
    "SELECT 1 FROM pragma_table_info('site_outbox') WHERE name = 'local_id'";
// Through the date index, without reading the rows.
constexpr const char* days_statement = "SELECT DISTINCT DATE FROM device_data";

enum class OutboxShape { none, row_ids, identities };

std::string deletion(OutboxShape outbox, bool case_outbox)
{
    std::string kept_for_site;
    if (outbox == OutboxShape::identities) {
        kept_for_site = std::string(" AND READING_ID NOT IN (") + readings_waiting_for_site + ")";
        if (case_outbox) {
            kept_for_site += std::string(" AND READING_ID NOT IN (") + highs_of_cases_waiting + ")";
        }
    } else if (outbox == OutboxShape::row_ids) {
        kept_for_site = std::string(" AND rowid NOT IN (") + rows_waiting_for_site + ")";
    }
    return "DELETE FROM device_data WHERE rowid IN (SELECT rowid FROM device_data WHERE DATE = ?1"
           + kept_for_site + " LIMIT ?2)";
}

// The store for one pass; its failures name the file.
class RetentionStore {
public:
    explicit RetentionStore(const std::filesystem::path& database)
        : name_(sqlite_file_name(database)),
          connection_(open_sqlite(database, SQLITE_OPEN_READWRITE, busy_wait))
    {
        // A deletion lost to a power cut is made again at the next pass.
        sqlite_succeeds(get(), "PRAGMA synchronous=NORMAL");
    }
    sqlite3* get() const { return connection_.get(); }
    SqliteStatement prepare(const std::string& sql) const { return prepare_sqlite(get(), sql, name_); }
    [[noreturn]] void fail() const { throw_store_error(get(), name_); }

    std::vector<std::string> first_column(const char* sql) const
    {
        const SqliteStatement statement = prepare(sql);
        std::vector<std::string> values;
        int result = SQLITE_OK;
        while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
            values.push_back(column_text(statement.get(), 0));
        }
        if (result != SQLITE_DONE) {
            fail();
        }
        return values;
    }

    OutboxShape outbox_shape() const
    {
        if (first_column(outbox_probe).empty()) {
            return OutboxShape::none;
        }
        return first_column(row_id_outbox_probe).empty() ? OutboxShape::identities : OutboxShape::row_ids;
    }
    bool case_outbox() const { return !first_column(case_outbox_probe).empty(); }

private:
    std::string name_;
    SqliteConnection connection_;
};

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

std::optional<std::chrono::year_month_day> first_day_kept(int keep_days)
{
    const auto today = stored_day(read_local_clock().date_text);
    if (!today) {
        return std::nullopt;
    }
    return std::chrono::year_month_day{std::chrono::sys_days(*today) - std::chrono::days(keep_days)};
}

bool past_keep_days(const std::string& date_text, int keep_days)
{
    const auto day = stored_day(date_text);
    const auto first_kept = first_day_kept(keep_days);
    return day && first_kept && std::chrono::sys_days(*day) < std::chrono::sys_days(*first_kept);
}

long long delete_readings_before(const std::filesystem::path& database,
                                 std::chrono::year_month_day first_kept,
                                 const std::function<bool()>& stop)
{
    const RetentionStore store(database);
    const OutboxShape outbox = store.outbox_shape();
    const SqliteStatement remove = store.prepare(deletion(outbox, store.case_outbox()));
    long long removed = 0;
    for (const std::string& date : store.first_column(days_statement)) {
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
                store.fail();
            }
            changed = sqlite3_changes(store.get());
            removed += changed;
        } while (changed == rows_per_transaction);
    }
    if (removed > 0 && outbox == OutboxShape::identities && !sqlite_succeeds(store.get(), set_aside_of_gone_readings)) {
        store.fail();
    }
    return removed;
}
