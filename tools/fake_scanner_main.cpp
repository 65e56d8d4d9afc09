// Plays a scanner script on a pseudo-terminal so the console can be tried
// without the hardware. The first line of standard output is the port to open.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "fake_device.h"
#include "fake_scanner.h"
#include "fake_script.h"

namespace {

using std::chrono::milliseconds;

// Set by the signal handlers and polled by the loops below. A handler only stores into one of
// these, as very little else is permitted in signal context. A stop stays set once raised;
// follow_plug_requests() clears the other two as it serves them.
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t unplug_requested = 0;
volatile sig_atomic_t plug_in_requested = 0;

void request_stop(int)
{
    stop_requested = 1;
}

void request_unplug(int)
{
    unplug_requested = 1;
}

void request_plug_in(int)
{
    plug_in_requested = 1;
}

void install_handler(int signal_number, void (*handler)(int))
{
    // Value-initialised because sa_flags is not assigned below and has to be 0.
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART so a pending poll() returns and the request is seen.
    sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers()
{
    install_handler(SIGINT, request_stop);
    install_handler(SIGTERM, request_stop);
    install_handler(SIGUSR1, request_unplug);
    install_handler(SIGUSR2, request_plug_in);
}

const char* const usage =
    "usage: fake_scanner [--link PATH] [--record FILE] [--exit] SCRIPT\n"
    "       fake_scanner [--link PATH] [--record FILE] --device\n"
    "  --link PATH    symbolic link to the port, made when root (default /dev/ttyFAKE0)\n"
    "  --record FILE  log of every byte the console writes (with --device: of every command)\n"
    "  --exit         end after the script instead of holding the port\n"
    "  --device       answer the console's configuration commands instead of playing a script\n"
    "While it answers (--device) or holds the port after a script, SIGUSR1 unplugs it\n"
    "(the port closes and the link goes) and SIGUSR2 plugs it in again under the same link.\n";

struct Options {
    std::string script;
    std::string link = "/dev/ttyFAKE0";
    std::string record;
    bool exit_after_script = false;
    bool device = false;
};

// Returns nullopt for anything it cannot place, and main() then prints the usage. An option
// without its value, such as a trailing --link, fails the i + 1 < argc test and falls through to
// the last branch, as does a second script name.
std::optional<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--exit")
            options.exit_after_script = true;
        else if (arg == "--device")
            options.device = true;
        else if (arg == "--link" && i + 1 < argc)
            options.link = argv[++i];
        else if (arg == "--record" && i + 1 < argc)
            options.record = argv[++i];
        else if (!arg.starts_with("-") && options.script.empty())
            options.script = arg;
        else
            return std::nullopt;
    }
    // Exactly one of a script and --device is required: with neither, true != false rejects the
    // command line, and with both, false != true does. --exit makes sense only with a script to
    // end after.
    if (options.script.empty() != options.device || (options.device && options.exit_after_script))
        return std::nullopt;
    return options;
}

// Logs each chunk the console writes as hex, or a note, with the seconds
// since start, to standard error and to the record file if there is one.
class Recorder {
public:
    explicit Recorder(const std::string& file_name)
    {
        if (file_name.empty())
            return;
        // Opening truncates, so an existing file of this name loses its earlier log.
        file_.open(file_name);
        if (!file_)
            throw std::runtime_error("cannot write " + file_name);
    }

    void record(std::string_view chunk)
    {
        std::string text;
        char hex[8];
        // The unsigned type matters: where plain char is signed, byte FF would widen to a negative
        // int and print as FFFFFFFF. Each byte brings its own leading space, so 'A' and CR give "
        // 41 0D", ready to follow the time stamp.
        for (unsigned char byte : chunk) {
            std::snprintf(hex, sizeof hex, " %02X", byte);
            text += hex;
        }
        write(text);
    }

    void note(const std::string& text) { write(" " + text); }

private:
    void write(const std::string& text)
    {
        // The steady clock keeps the stamps rising even when the system time is changed mid-run. A
        // chunk logged 1.25 s after construction starts with "+1.250".
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "+%.3f", since.count());
        std::cerr << stamp << text << '\n';
        // std::endl flushes line by line, so the record can be followed while running and keeps
        // its lines if the process is killed.
        if (file_.is_open())
            file_ << stamp << text << std::endl;
    }

    std::ofstream file_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// run() turns failed into exit status 1 and the other two into 0; only finished can go on to hold
// the port.
enum class Outcome { finished, interrupted, failed };

Outcome fail(const ScriptStep& step, const std::string& why)
{
    std::cerr << "fake_scanner: line " << step.line_number << " (" << step.source << "): " << why << '\n';
    return Outcome::failed;
}

// Plays the steps in order and ends at the first send or expect that fails. The stop flag is
// checked after each step, since a signal also cuts listen() and wait_for() short.
Outcome play(FakeScanner& scanner, const std::vector<ScriptStep>& steps)
{
    // A "timeout 0" step selects this year-long limit, because wait_for() takes a duration and a
    // literal zero would leave the console no time.
    constexpr milliseconds no_limit = std::chrono::hours(24 * 365);
    milliseconds expect_limit{5000};
    for (const ScriptStep& step : steps) {
        switch (step.kind) {
        case ScriptStep::Kind::send:
            if (!scanner.send(step.bytes))
                return fail(step, "could not send");
            break;
        case ScriptStep::Kind::wait:
            scanner.listen(step.time);
            break;
        case ScriptStep::Kind::set_timeout:
            expect_limit = step.time == milliseconds{0} ? no_limit : step.time;
            break;
        case ScriptStep::Kind::expect:
            // wait_for() returns false both on time-out and when a signal arrives. With a stop
            // pending it is therefore no script failure, and the check after the switch reports
            // interrupted instead.
            if (!scanner.wait_for(step.bytes, expect_limit) && !stop_requested)
                return fail(step, "the console did not write this in time");
            break;
        }
        if (stop_requested)
            return Outcome::interrupted;
    }
    return Outcome::finished;
}

void publish_link_if_root(FakeScanner& scanner, const std::string& link)
{
    // Without root the run still goes on, using only the path already printed; a link named with
    // --link is skipped too.
    if (::geteuid() != 0) {
        std::cerr << "fake_scanner: not root, so no " << link << "; open the path above\n";
        return;
    }
    scanner.publish_link(link);
    std::cerr << "fake_scanner: " << link << " -> " << scanner.path() << '\n';
}

// Whether the cable is in: true while plugged in.
bool follow_plug_requests(FakeScanner& scanner, bool plugged_in)
{
    // Serves at most one request per call, unplugging first: if both are pending, this call
    // unplugs and the next one plugs in. The flag is cleared before acting, so a signal arriving
    // during unplug() is kept for the next call. A request for the state already in force is just
    // consumed.
    if (unplug_requested) {
        unplug_requested = 0;
        if (plugged_in) {
            scanner.unplug();
            std::cerr << "fake_scanner: unplugged\n";
        }
        return false;
    }
    if (plug_in_requested) {
        plug_in_requested = 0;
        if (!plugged_in) {
            scanner.plug_in();
            // plug_in() creates a new pty, so whoever reads standard output needs the new path.
            std::cout << scanner.path() << std::endl;
            std::cerr << "fake_scanner: plugged in again at " << scanner.path() << '\n';
        }
        return true;
    }
    return plugged_in;
}

// Listens while plugged in, otherwise only waits; a signal cuts either short.
// Returns plugged_in.
bool wait_plugged_in(FakeScanner& scanner, bool plugged_in, milliseconds duration)
{
    // With no descriptors, poll() is merely a sleep, used while there is no port to read.
    if (plugged_in)
        scanner.listen(duration);
    else
        ::poll(nullptr, 0, static_cast<int>(duration.count()));
    return plugged_in;
}

// Commands are logged by what they are, never as bytes: credentials must not
// reach the terminal or the record file.
void serve_device(FakeScanner& scanner, Recorder& recorder)
{
    FakeDevice device;
    // Runs for each chunk as it is read. The log is drained here so that notes are stamped close
    // to the command that caused them.
    scanner.on_receive([&](std::string_view chunk) {
        device.receive(chunk, FakeDevice::Clock::now());
        for (const std::string& note : device.take_log())
            recorder.note(note);
    });
    std::cerr << "fake_scanner: answering the console until interrupted\n";
    bool plugged_in = true;
    while (!stop_requested) {
        const bool now_plugged_in = follow_plug_requests(scanner, plugged_in);
        // True for a change in either direction, so the device is silenced on unplugging as well.
        if (now_plugged_in != plugged_in) {
            // Back in, it waits for the console's first write, as after power-up.
            device.fall_silent();
        }
        plugged_in = now_plugged_in;
        // The 20 ms bounds how late due output is noticed while the console is quiet. While
        // unplugged, the rest is skipped: send() would fail and log a misleading note.
        if (!wait_plugged_in(scanner, plugged_in, milliseconds(20)))
            continue;
        const std::string due = device.take_due(FakeDevice::Clock::now());
        if (!due.empty() && !scanner.send(due)) {
            device.fall_silent();
            recorder.note("the console is not reading; silent until it writes again");
        }
    }
}

int run(const Options& options)
{
    std::vector<ScriptStep> steps;
    if (!options.device) {
        std::ifstream file(options.script);
        if (!file)
            throw std::runtime_error("cannot read " + options.script);
        // Parsed before the port exists, so a malformed script ends the run before any path is
        // announced.
        steps = parse_script(file);
    }
    Recorder recorder(options.record);

    // Installed before the path is printed: whoever reads it may signal at once, and the default
    // action of SIGUSR1 and SIGUSR2 is to end the process.
    install_signal_handlers();
    FakeScanner scanner;
    std::cout << scanner.path() << std::endl;
    publish_link_if_root(scanner, options.link);
    if (options.device) {
        serve_device(scanner, recorder);
        return 0;
    }
    scanner.on_receive([&recorder](std::string_view chunk) { recorder.record(chunk); });

    const Outcome outcome = play(scanner, steps);
    if (outcome == Outcome::failed)
        return 1;
    // The recorder stays attached while the port is held, so later console writes are still
    // logged.
    if (outcome == Outcome::finished && !options.exit_after_script) {
        std::cerr << "fake_scanner: script done; holding the port until interrupted\n";
        bool plugged_in = true;
        while (!stop_requested) {
            plugged_in = follow_plug_requests(scanner, plugged_in);
            wait_plugged_in(scanner, plugged_in, std::chrono::seconds(1));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse_options(argc, argv);
    // Exit status 2 means a bad command line, as opposed to 1 for a run that failed.
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::cerr << "fake_scanner: " << error.what() << '\n';
        return 1;
    }
}
