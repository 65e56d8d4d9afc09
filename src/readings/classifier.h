#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "readings/dashboard.h"
#include "editions/edition_texts.h"
#include "readings/device_settings.h"
#include "readings/current_person.h"
#include "readings/reading_counters.h"
#include "readings/unstored_readings.h"

// The first three body lines of the current burst; one per connection.
struct BurstSlots {
    int t_count = 0;
    std::string t_data1;
    std::string t_data2;
    std::string t_data3;
};

// Program-wide things the classifier reads and writes, shared by every connection.
struct ClassifierContext {
    const EditionTexts& texts;
    DeviceSettings& settings;
    ReadingCounters& counters;
    CurrentPerson& person;
    Dashboard& dashboard;
    UnstoredReadings& unstored;
};

// Turns bursts of body lines closed by a mode line into classified readings:
// shown, counted, stored and listed. Runs on the reader thread; never throws,
// so the reader always goes on with its next line.
class Classifier {
public:
    // The slots belong to the connection and start empty with it.
    Classifier(ClassifierContext context, BurstSlots& burst);

    void on_body_line(std::string_view line);
    // True when the next mode line completes a burst of one to three body lines.
    bool burst_waiting() const;
    // True when a burst was processed: the reader then discards waiting input.
    bool on_mode_line();

private:
    // A reading the burst gives, before it is recorded.
    struct Found {
        ReadingStatus status;
        double temperature;
    };
    // Each empties the slot it found its reading in.
    std::optional<Found> low_reading(const std::string& selected);
    std::optional<Found> body_reading(const std::string& selected);
    void record(const Found& found, const PersonIdentity& person, std::string_view selected_line,
                bool with_totals);

    ClassifierContext context_;
    BurstSlots& slots_;
};
