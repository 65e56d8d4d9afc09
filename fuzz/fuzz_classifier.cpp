// Arbitrary lines through the classifier, as the reader hands them over, with
// a real store: it never fails, and every listed row was stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editions/edition_texts.h"
#include "link/program_state.h"
#include "quiet_display.h"
#include "readings/classifier.h"
#include "readings/line_view.h"
#include "temp_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enter_temp_store();
    return 0;
}

// The first byte picks the display unit; the rest are lines, each keeping its
// line feed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    ProgramState state(english_texts());
    state.settings.update([&](DeviceSettingsValues& settings) { settings.celsius = (data[0] & 1) != 0; });
    QuietDashboard dashboard;
    QuietEvents events;
    BurstSlots burst_slots;
    Classifier classifier(link_context(state, dashboard, events).readings, burst_slots);

    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        rest.remove_prefix(line.size());
        const std::string_view first = token(line, 0);
        if (first == "T" && token(line, 1) == "body") {
            classifier.on_body_line(line);
        }
        if (first == "cfg.mode") {
            (void)classifier.on_mode_line();
        }
    }
    if (!state.unstored.rows().empty() || state.counters.total() != dashboard.rows_listed) {
        std::abort();
    }
    keep_temp_store_small(dashboard.rows_listed);
    return 0;
}
