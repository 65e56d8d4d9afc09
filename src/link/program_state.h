#pragma once

#include <atomic>
#include <string>

#include "editions/edition_texts.h"
#include "link/device_state.h"
#include "link/reader_loop.h"
#include "readings/audit_trail.h"
#include "readings/current_person.h"
#include "readings/device_settings.h"
#include "readings/reading_counters.h"
#include "readings/unstored_readings.h"

// The program-wide state, created once at start-up and handed to whoever needs it.
struct ProgramState {
    explicit ProgramState(const EditionTexts& edition) : texts(edition), person(edition) {}

    const EditionTexts& texts;
    DeviceSettings settings;
    CheckStates checks;
    PendingCommand pending;
    std::atomic<bool> scan_list_arriving{false};
    ReadingCounters counters;
    CurrentPerson person;
    UnstoredReadings unstored;
    std::string port_name;  // m: the port the next start opens; empty until one is chosen
    // GUI thread only, as the dialogs that write it.
    AuditTrail audit;
    // The scanner's settings as last written from here or read back (GUI
    // thread): the old values in the audit trail's rows. Empty while unknown.
    struct KnownSettings {
        std::string unit;
        std::string mode;
        std::string alarm;
    } known;
};

// What every reader works with: the program-wide state and where it shows things.
inline LinkContext link_context(ProgramState& state, Dashboard& dashboard, LinkEvents& events)
{
    return {{state.texts, state.settings, state.counters, state.person, dashboard, state.unstored},
            events,
            state.checks,
            state.pending,
            state.scan_list_arriving};
}
