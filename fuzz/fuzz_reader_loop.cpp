// Arbitrary byte streams through one connection of the reader, with a real
// store: the connection ends when the stream does, and every listed row was
// stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "byte_stream_line.h"
#include "editions/edition_texts.h"
#include "link/program_state.h"
#include "link/reader_loop.h"
#include "quiet_display.h"
#include "temp_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enter_temp_store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ProgramState state(english_texts());
    QuietDashboard dashboard;
    QuietEvents events;
    LinkContext context = link_context(state, dashboard, events);
    ByteStreamLine line(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::atomic<bool> never_stopped{false};
    run_connection(line, context, never_stopped);

    if (!state.unstored.rows().empty() || state.counters.total() != dashboard.rows_listed) {
        std::abort();
    }
    keep_temp_store_small(dashboard.rows_listed);
    return 0;
}
