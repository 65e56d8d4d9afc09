#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "readings/reading_record.h"

// A reading's identity and the moment it was taken, as kept beside it in the
// store. The identity is the site's key for the reading: it never changes,
// whatever happens to the row ids of the file (a restored backup, deleted
// rows, VACUUM, a dump and reload).

// A fresh random identity (128 bits from the system's random source), as a
// lowercase UUID text.
std::string random_reading_id();

// The identity of a reading stored before readings had one: a name-based
// UUID (version 3) of the store's identity and the row id. The site's
// migration script derives the same one for the rows it already holds, so a
// reading sent again after both ends migrated is recognised, not doubled.
std::string derived_reading_id(const std::string& store_id, std::int64_t row_id);

// "YYYY-MM-DD HH:MM:SS+hh:mm" for a reading's local date ("%d-%m-%Y") and
// time ("%H:%M:%S") texts. now_offset: with the local clock's present offset
// from UTC, for a reading being stored now, so the hour repeated when
// daylight saving ends stays told apart; otherwise with the offset the local
// zone had at that date and time. Nothing for texts of another form.
enum class Offset { now, at_that_time };
std::optional<std::string> taken_at_text(const std::string& date_text, const std::string& time_text,
                                         Offset offset);
// The present moment in the same form.
std::string taken_at_now();

// A reading being recorded now: a fresh identity, and the moment its date
// and time texts name with the present offset (the present moment when they
// name none).
IdentifiedReading identified(const ReadingRecord& record);
