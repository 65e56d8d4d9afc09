#include "app/startup.h"

#include <chrono>
#include <iostream>
#include <optional>

#include <QApplication>

#include "app/console.h"
#include "app/process_exit.h"
#include "app/screen_width.h"
#include "app/user_setup.h"
#include "export/workbook_export.h"

int run_console(const EditionTexts& texts, int argc, char** argv)
{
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
