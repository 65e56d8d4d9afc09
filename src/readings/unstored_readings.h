#pragma once

#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "readings/reading_record.h"
#include "readings/store.h"

// Readings recorded but not yet in the store, oldest first, shared by every
// reader. A reading whose insertion fails (the file locked past the busy
// wait, say) stays here and goes in before any later reading, so the store
// keeps the order in which readings were recorded.
class UnstoredReadings {
public:
    // Reader thread. Keeps the row, then stores every kept row in order until
    // one fails; throws that StoreError, the rows not stored still kept.
    // After a failure the next attempts wait only briefly for the file, so a
    // store held by another program does not stall the reader at every reading.
    void store(const ReadingRecord& row);

    // Any thread; waits for no insertion in progress.
    std::vector<ReadingRecord> rows() const;

    // The record edit dialog: every stored reading of that date and time
    // takes the identity, then every reading of them still kept here, which
    // goes into the store with it. Waits for an insertion in progress, so a
    // reading is edited either in the store or here. Throws the store's
    // StoreError, and then nothing has changed.
    void edit_identity(const std::string& employee_id, const std::string& name, const std::string& contact,
                       const std::string& date_text, const std::string& time_text);

private:
    mutable std::mutex rows_mutex_;  // guards rows_, held only to copy or change it
    std::mutex writer_;              // one writer at a time, so each row goes in once
    std::deque<ReadingRecord> rows_;
    bool last_insertion_failed_ = false;  // guarded by writer_
    ReadingInserter inserter_;            // guarded by writer_
};

// At exit: each reading still unstored, one line each, without its identity.
void report_unstored(const UnstoredReadings& readings, std::ostream& out);
