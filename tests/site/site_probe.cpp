// A console's store and site without its window, as a test drives it from
// outside, in the working folder:
//   site_probe record N   records N readings, prints "recorded", then waits to be killed
//   site_probe forward    forwards until nothing waits, prints "idle" and exits
// Both start the site as the console does, from kelvaro.ini.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "readings/local_clock.h"
#include "readings/store.h"
#include "site/site_start.h"
#include "site_idle_watch.h"

namespace {

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    database_creation();
    write_ahead_journal_setting();
    IdleWatch watch;
    const std::unique_ptr<Site> site = start_site(&watch, std::nullopt);
    if (!site) {
        return 2;
    }
    if (mode == "record" && argc > 2) {
        const long count = std::atol(argv[2]);
        for (long i = 0; i < count; ++i) {
            const ClockReading now = read_local_clock();
            insertion({"GUEST", "NAME", "CONTACT", std::to_string(i) + "°C", "NORMAL",
                       now.time_text, now.date_text, "#58ff42"});
        }
        std::printf("recorded\n");
        std::fflush(stdout);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    if (mode == "forward") {
        watch.wait_until_idle();
        std::printf("idle\n");
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
