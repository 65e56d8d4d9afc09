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
#include "app/user_setup.h"
#include "export/workbook_export.h"
#include "supervisor/machine_settings.h"
#include "supervisor/pin_hash.h"

namespace {

// The PIN as typed on the first line: Notepad's UTF-8 BOM, the line's end and
// trailing blanks are no part of it. cmd's "echo 123456 > pin.txt" writes
// "123456 ", and a PIN nobody can type would lock out every entry, Exit
// included.
std::string pin_of_line(std::string line)
{
    const std::string bom = "\xEF\xBB\xBF";
    if (line.rfind(bom, 0) == 0) {
        line.erase(0, bom.size());
    }
    line.erase(line.find_last_not_of(" \t\r\n") + 1);
    return line;
}

// --hash-pin: the PIN's hash for [roles] supervisor_pin= in kelvaro.ini, from
// the first line of standard input, so that the PIN is never in a command line.
int print_pin_hash()
{
    std::string line;
    std::getline(std::cin, line);
    const std::string pin = pin_of_line(line);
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
    QApplication application(argc, argv);
    if (const auto status = prepare_user_setup()) {
        return *status;
    }
    std::optional<Console> console;
    try {
        console.emplace(texts, screen_width(), machine_settings_file());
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
