#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "readings/reading_companion.h"
#include "readings/reading_record.h"
#include "readings/sqlite_handles.h"

// The readings database in the working directory. Every operation but a
// ReadingInserter's opens its own connection and releases it before
// returning; failures are raised as StoreError carrying SQLite's message.

inline constexpr const char* database_file_name = "Mydatabase2.db";

// Creates the file and its table when nothing of that name exists, or when
// an empty file does (what a power cut between the two steps leaves); then,
// in one transaction, gives every reading without one its identity and
// moment (reading_identity_setup). Any other file without the readings
// table is left alone.
void database_creation();
// Lets the day query find a day without reading years of rows; rows of a day
// still come in the order they were inserted. A file without the readings
// table is left as it is, and this fails.
void date_index_creation();
// Whether date_index_creation has an index to build, which on years of
// readings takes a while: the readings table is there without it. false
// when the file is no readable store.
bool date_index_missing();
// Switches the file to SQLite's write-ahead log, which it keeps from then on:
// a reading is committed with one sync instead of four, and a long read such
// as Export All no longer holds a reading's insertion off. Other SQLite
// programs read the file as before; the newest rows may still sit in the
// log beside it (Mydatabase2.db-wal), so a copy takes the files together.
// A file without the readings table is left as it is, and this fails.
void write_ahead_journal_setting();
// How long an operation waits for the file while another connection writes.
// A brief wait suits a reader that already found the file held past the
// usual wait: every second it waits, the scanner's next burst may arrive and
// be discarded.
enum class LockWait { usual, brief };
void insertion(const ReadingRecord& record, LockWait wait = LockWait::usual);

// Insertions one after another on one connection, each committed (durable)
// before it returns: opening a connection for each would make SQLite open
// the log anew, sync its folder as well and read the schema again. The file
// is looked up by name at every insertion; a file removed or replaced is
// never written: the connection goes, and the next opening fails or takes
// the new file. A reading whose identity the store already holds is taken
// as stored. Throws StoreError like insertion (StoreBusy when the file
// stayed held). One thread at a time.
class ReadingInserter {
public:
    // What goes in with each reading from now on, in its transaction.
    void accompany(ReadingCompanion& companion) { companion_ = &companion; }
    void insert(const IdentifiedReading& reading, LockWait wait = LockWait::usual);
    // Copies what the log holds into the database file, without waiting for
    // anyone: a copy of that file alone then has every reading stored so
    // far. false when a reader kept some of it back, to be tried again later.
    bool checkpoint();

private:
    // False when the store held the reading already.
    bool insert_alone(const IdentifiedReading& reading);

    SqliteConnection connection_;
    SqliteStatement statement_;
    std::optional<std::pair<unsigned long long, unsigned long long>> file_;
    ReadingCompanion* companion_ = nullptr;
};
std::vector<ReadingRecord> rows_of_day(const std::string& date_text);
std::vector<ReadingRecord> all_rows();
// Every row in table order, one at a time, without holding them all: the
// connection stays open, and its read lock held, until the last row is visited.
// An exception from visit ends the query and reaches the caller.
using RowVisitor = std::function<void(const ReadingRecord&)>;
void visit_all_rows(const RowVisitor& visit);
// The rows of one day as visit_all_rows visits every row.
void visit_rows_of_day(const std::string& date_text, const RowVisitor& visit);
// How many rows there are, in all or of one day.
long long row_count();
long long row_count_of_day(const std::string& date_text);
// The store's readings each carry an identity (READING_ID) and the moment
// they were taken with the local zone's offset (TAKEN_AT), beside the eight
// texts. A file from before them gains both columns, and each reading
// without an identity gets one derived from the store's identity and its
// row id (see derived_reading_id), all in one transaction: nothing is
// stored half-migrated. Readings added by another program later get theirs
// at the next start. progress, when given, hears from the thread that runs
// this how many of the readings without one have theirs so far. Throws
// StoreError.
using IdentityProgress = std::function<void(long long done, long long total)>;
void reading_identity_setup(const std::string& file, const IdentityProgress& progress = {});
// Whether reading_identity_setup has readings to give an identity (a file
// from before them, or rows another program added), which on years of
// readings takes a while. false when the file is no readable store:
// database_creation then says why.
bool identities_missing(const std::string& file);
// Today's rows as the table shows them, each with its identity.
std::vector<IdentifiedReading> identified_rows_of_day(const std::string& date_text);

// The three texts an edit writes.
struct PersonTexts {
    std::string employee_id;
    std::string name;
    std::string contact;
};
// Which reading an edit is for: the one of that identity; for a row known
// without one, every reading of that date and time. The store, the readings
// held before it and the audit trail all choose by these alone.
struct EditTarget {
    std::string reading_id;
    std::string date;
    std::string time;

    bool takes(const IdentifiedReading& reading) const;
};
// Throws StoreError, StoreBusy when the file stayed held past the wait.
void update_identity(const PersonTexts& person, const EditTarget& target, LockWait wait = LockWait::usual);
// The identities of the readings an edit is for, as the audit trail names
// them: its own, or those of the stored readings of its date and time.
// Waits only briefly for the file. Throws StoreError.
std::vector<std::string> reading_ids_of(const EditTarget& target, const std::filesystem::path& database);
// Every reading of that date and time.
void update_identity(const std::string& employee_id, const std::string& name,
                     const std::string& contact, const std::string& date_text,
                     const std::string& time_text);
