#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "readings/loop_thread.h"
#include "readings/reading_record.h"
#include "readings/store.h"

// Readings recorded but not yet in the store, oldest first, shared by every
// reader. A reading whose insertion fails (the file locked past the busy
// wait, say) stays here and goes in before any later reading, so the store
// keeps the order in which readings were recorded.
//
// Once no reading has been written for about a second (at most a second and
// a half after a write, under steady traffic), what the store's log holds is
// copied into the database file, so that a copy of that file alone (as
// operators take for a backup) holds every reading stored before. One sync
// of the file then serves a whole burst.
class UnstoredReadings {
public:
    UnstoredReadings();
    ~UnstoredReadings();
    UnstoredReadings(const UnstoredReadings&) = delete;
    UnstoredReadings& operator=(const UnstoredReadings&) = delete;

    // What goes into the store with each reading, in its transaction. Set
    // once, before any reading is stored.
    void store_with(ReadingCompanion& companion);

    // Reader thread. Keeps the reading, then stores every kept one in order
    // until one fails; throws that StoreError, the readings not stored still
    // kept. After a failure the next attempts wait only briefly for the file,
    // so a store held by another program does not stall the reader at every
    // reading.
    void store(const IdentifiedReading& reading);
    // At start-up: readings kept from an earlier run go ahead of every other,
    // and are stored as store() stores.
    void store_first(const std::vector<IdentifiedReading>& readings);

    // Any thread; waits for no insertion in progress.
    std::vector<IdentifiedReading> rows() const;

    // The record edit dialog, on the GUI thread, so it never waits more than
    // briefly: the chosen reading takes the texts in the store, and here if it
    // is still kept (it then goes into the store with them). Throws StoreBusy
    // when the store or an insertion held on, StoreError for any other failure;
    // either way nothing has changed.
    void edit_identity(const PersonTexts& person, const EditTarget& target);

private:
    using Clock = std::chrono::steady_clock;

    void store_kept();
    void written();
    void checkpoint_when_idle();

    mutable std::mutex rows_mutex_;  // guards rows_, held only to copy or change it
    std::deque<IdentifiedReading> rows_;
    // One writer at a time, so each row goes in once; it guards the four below.
    std::mutex writer_;
    ReadingInserter inserter_;
    bool last_insertion_failed_ = false;
    std::optional<Clock::time_point> checkpoint_due_;         // nothing when nothing waits for one
    std::optional<Clock::time_point> first_unchecked_write_;
    LoopThread checkpointer_;  // last: it starts once the rest is in place
};

// Readings not stored by the end of a run wait for the next start in this
// file of the working folder, their user's alone.
inline constexpr const char* unstored_file_name = "unstored_readings.db";

// At exit, and again at any later call: every reading still unstored goes
// into the file, beside what it holds already (a reading there already takes
// its texts now), and one line on out gives their count, never their texts.
// Nothing in the file ever goes here: it may hold readings that start-up
// could not read.
void keep_unstored_for_next_start(const UnstoredReadings& readings, std::ostream& out);
// At start-up, before any reading is recorded: the readings kept at the last
// exit are stored first, and leave the file once they are in (the file goes
// when empty). Those the store does not take now stay kept, in memory and in
// the file; a file that cannot be read is left whole, for the exit to add
// to. Either costs one line on out.
void store_readings_kept_at_exit(UnstoredReadings& readings, std::ostream& out);
