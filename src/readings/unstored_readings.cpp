#include "readings/unstored_readings.h"

#include <sqlite3.h>

#include "readings/store.h"

// Each insertion opens a connection of its own. Were it the only one, SQLite
// would rebuild the log's index from the whole log at each opening, reading
// up to a thousand pages before the commit. One idle connection that has read
// the file keeps the index: it holds no lock, and a file replaced meanwhile
// is still opened by name for every insertion.
void UnstoredReadings::keep_log_index()
{
    if (log_index_keeper_) {
        return;
    }
    sqlite3* raw = nullptr;
    sqlite3_open_v2(database_file_name, &raw, SQLITE_OPEN_READONLY, nullptr);
    SqliteConnection keeper(raw);
    if (sqlite3_exec(keeper.get(), "SELECT 1 FROM device_data LIMIT 0", nullptr, nullptr, nullptr) == SQLITE_OK) {
        log_index_keeper_ = std::move(keeper);
    }
}

void UnstoredReadings::store(const ReadingRecord& row)
{
    {
        const std::lock_guard lock(rows_mutex_);
        rows_.push_back(row);
    }
    const std::lock_guard writing(writer_);
    keep_log_index();
    for (;;) {
        ReadingRecord oldest;
        {
            const std::lock_guard lock(rows_mutex_);
            if (rows_.empty()) {
                return;
            }
            oldest = rows_.front();
        }
        try {
            insertion(oldest, last_insertion_failed_ ? LockWait::brief : LockWait::usual);
        } catch (const StoreError&) {
            last_insertion_failed_ = true;
            throw;
        }
        last_insertion_failed_ = false;
        const std::lock_guard lock(rows_mutex_);
        rows_.pop_front();
    }
}

std::vector<ReadingRecord> UnstoredReadings::rows() const
{
    const std::lock_guard lock(rows_mutex_);
    return {rows_.begin(), rows_.end()};
}

void UnstoredReadings::edit_identity(const std::string& employee_id, const std::string& name,
                                     const std::string& contact, const std::string& date_text,
                                     const std::string& time_text)
{
    const std::lock_guard writing(writer_);
    update_identity(employee_id, name, contact, date_text, time_text);
    const std::lock_guard lock(rows_mutex_);
    for (ReadingRecord& row : rows_) {
        if (row.date == date_text && row.time == time_text) {
            row.employee_id = employee_id;
            row.name = name;
            row.contact = contact;
        }
    }
}

// A row being stored as the program ends is listed too: better twice than lost.
void report_unstored(const UnstoredReadings& readings, std::ostream& out)
{
    for (const ReadingRecord& row : readings.rows()) {
        out << "Kelvaro: reading lost, never stored: ";
        for (const std::string& cell : visible_cells(row)) {
            out << cell << '\t';
        }
        out << row.color << '\n';
    }
    out.flush();
}
