#include "app/startup.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>

#include "app/console.h"
#include "app/process_exit.h"
#include "app/screen_width.h"
#include "app/site_report_mode.h"
#include "app/site_view.h"
#include "app/user_setup.h"
#include "export/workbook_export.h"
#include "supervisor/pin_hash.h"

namespace {

// --hash-pin: the PIN's hash for [roles] supervisor_pin= in kelvaro.ini, from
// the first line of standard input, so that the PIN is never in a command line.
int print_pin_hash()
{
    std::string pin;
    std::getline(std::cin, pin);
    if (!pin.empty() && pin.back() == '\r') {
        pin.pop_back();
    }
    if (!pin_long_enough(pin)) {
        std::cerr << "Kelvaro: a PIN has at least " << minimum_pin_length << " digits or characters\n";
        return 2;
    }
    try {
        std::cout << hash_pin(pin) << std::endl;
    } catch (const PinHashError& error) {
        std::cerr << "Kelvaro: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int run_console(const EditionTexts& texts, int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--hash-pin") {
        return print_pin_hash();
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--site-report") {
        return run_site_report(texts, argc, argv);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--site-view") {
        return run_site_view(texts, argc, argv);
    }
    QApplication application(argc, argv);
    if (const auto status = prepare_user_setup()) {
        return *status;
    }
    std::optional<Console> console;
    try {
        console.emplace(texts, screen_width());
    } catch (const StartupError& error) {
        std::cerr << "Kelvaro: cannot start: " << error.what() << std::endl;
        return 1;
    }
    run_until_exit(*console);
}

void run_until_exit(Console& console)
{
    console.window().show();
    const int status = QApplication::exec();
    // The window goes with every dialog. Readers are asked to stop, so their
    // ports close cleanly, but only briefly waited for: one that is still
    // running keeps the state it uses alive until the process ends here.
    console.destroy_window();
    console.link().stop_all(std::chrono::milliseconds(500));
    keep_unstored_for_next_start(console.state().unstored, std::cerr);
    // An export cut short by the exit leaves no readings behind.
    remove_unfinished_exports();
    end_process_now(status);
}
