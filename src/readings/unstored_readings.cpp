#include "readings/unstored_readings.h"

#include "readings/store.h"

void UnstoredReadings::store(const ReadingRecord& row)
{
    {
        const std::lock_guard lock(rows_mutex_);
        rows_.push_back(row);
    }
    const std::lock_guard writing(writer_);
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
            inserter_.insert(oldest, last_insertion_failed_ ? LockWait::brief : LockWait::usual);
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

// A row being stored as the program ends is listed too: better twice than
// lost. Who was measured stays out of the log.
void report_unstored(const UnstoredReadings& readings, std::ostream& out)
{
    for (const ReadingRecord& row : readings.rows()) {
        out << "Kelvaro: reading lost, never stored: " << row.temp << '\t' << row.status << '\t' << row.time
            << '\t' << row.date << '\t' << row.color << '\n';
    }
    out.flush();
}
