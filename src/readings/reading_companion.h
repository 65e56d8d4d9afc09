#pragma once

#include "readings/reading_record.h"

struct sqlite3;

// What else the store keeps with a reading, in the reading's own
// transaction: either both are stored or neither is. Set on the store's
// readings (UnstoredReadings::store_with) before any reading is stored.
class ReadingCompanion {
public:
    virtual ~ReadingCompanion() = default;

    // On the storing thread, within the reading's transaction on connection,
    // once the store has taken the reading; never for one it held already.
    // A StoreError thrown here undoes the reading too, which stays held.
    virtual void stored(sqlite3* connection, const IdentifiedReading& reading) = 0;
    // After that transaction's commit, on the same thread.
    virtual void committed() = 0;
};
