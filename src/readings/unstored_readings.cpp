#include "readings/unstored_readings.h"

#include <algorithm>
#include <thread>

#include "readings/store.h"
#include "readings/unstored_file.h"

namespace {

using namespace std::chrono_literals;

// How long the store is left alone before its log is copied into the file;
// under steady traffic, it is copied this long after the first write it holds.
constexpr auto idle_before_checkpoint = 1s;
constexpr auto longest_before_checkpoint = 1500ms;
// An edit is the GUI thread's: it waits no longer than this for the reader.
constexpr auto edit_wait = 100ms;
constexpr auto edit_retry = 1ms;

}  // namespace

UnstoredReadings::UnstoredReadings() : checkpointer_([this] { checkpoint_when_idle(); }) {}

UnstoredReadings::~UnstoredReadings() = default;

void UnstoredReadings::store_with(ReadingCompanion& companion)
{
    const std::lock_guard writing(writer_);
    inserter_.accompany(companion);
}

void UnstoredReadings::store(const IdentifiedReading& reading)
{
    {
        const std::lock_guard lock(rows_mutex_);
        rows_.push_back(reading);
    }
    store_kept();
}

void UnstoredReadings::store_first(const std::vector<IdentifiedReading>& readings)
{
    {
        const std::lock_guard lock(rows_mutex_);
        rows_.insert(rows_.begin(), readings.begin(), readings.end());
    }
    store_kept();
}

void UnstoredReadings::store_kept()
{
    const std::lock_guard writing(writer_);
    for (;;) {
        IdentifiedReading oldest;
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
        written();
        const std::lock_guard lock(rows_mutex_);
        rows_.pop_front();
    }
}

std::vector<IdentifiedReading> UnstoredReadings::rows() const
{
    const std::lock_guard lock(rows_mutex_);
    return {rows_.begin(), rows_.end()};
}

void UnstoredReadings::edit_identity(const PersonTexts& person, const EditTarget& target)
{
    // Tries rather than a timed lock: the race detector does not see a
    // timed lock taken, and would report every write under it.
    std::unique_lock writing(writer_, std::defer_lock);
    const auto give_up = Clock::now() + edit_wait;
    while (!writing.try_lock()) {
        if (Clock::now() >= give_up) {
            throw StoreBusy(std::string(database_file_name) + ": a reading is being stored");
        }
        std::this_thread::sleep_for(edit_retry);
    }
    update_identity(person, target, LockWait::brief);
    written();
    const std::lock_guard lock(rows_mutex_);
    for (IdentifiedReading& kept : rows_) {
        if (target.takes(kept)) {
            kept.record.employee_id = person.employee_id;
            kept.record.name = person.name;
            kept.record.contact = person.contact;
        }
    }
}

// Under writer_.
void UnstoredReadings::written()
{
    const auto now = Clock::now();
    if (!first_unchecked_write_) {
        first_unchecked_write_ = now;
    }
    checkpoint_due_ = std::min(now + idle_before_checkpoint, *first_unchecked_write_ + longest_before_checkpoint);
    checkpointer_.wake();
}

// The checkpointer's loop. A checkpoint that a long read (an export, say)
// held back is tried again after another idle second.
void UnstoredReadings::checkpoint_when_idle()
{
    for (;;) {
        std::optional<Clock::time_point> due;
        {
            const std::lock_guard writing(writer_);
            due = checkpoint_due_;
            if (due && *due <= Clock::now()) {
                checkpoint_due_.reset();
                first_unchecked_write_.reset();
                if (!inserter_.checkpoint()) {
                    first_unchecked_write_ = Clock::now();
                    checkpoint_due_ = *first_unchecked_write_ + idle_before_checkpoint;
                }
                continue;
            }
        }
        if (!(due ? checkpointer_.wait_until(*due) : checkpointer_.wait())) {
            return;
        }
    }
}

void keep_unstored_for_next_start(const UnstoredReadings& readings, std::ostream& out)
{
    // A reading being stored as the program ends is kept too: the store
    // takes each identity once.
    const std::vector<IdentifiedReading> rows = readings.rows();
    if (rows.empty()) {
        return;
    }
    try {
        add_to_unstored_file(unstored_file_name, rows);
        out << "Kelvaro: readings not stored yet: " + std::to_string(rows.size()) + ", kept in "
                   + unstored_file_name + " for the next start\n";
    } catch (const StoreError& error) {
        out << "Kelvaro: readings lost, never stored: " + std::to_string(rows.size()) + ": "
                   + error.what() + "\n";
    }
    out.flush();
}

void store_readings_kept_at_exit(UnstoredReadings& readings, std::ostream& out)
{
    try {
        const std::vector<IdentifiedReading> kept = read_unstored_file(unstored_file_name);
        if (kept.empty()) {
            return;
        }
        try {
            readings.store_first(kept);
        } catch (const StoreError& error) {
            // They stay in the file until they are in: a crash before then loses none.
            out << "Kelvaro: readings from the last run not stored yet: "
                       + std::to_string(readings.rows().size()) + ": " + error.what() + "\n";
            out.flush();
            return;
        }
        remove_from_unstored_file(unstored_file_name, kept);
    } catch (const StoreError& error) {
        out << "Kelvaro: " + std::string(unstored_file_name) + " left as it is, read at the next start: "
                   + error.what() + "\n";
        out.flush();
    }
}
