#include "app/startup.h"

#include <iostream>
#include <optional>

#include <QApplication>

#include "app/console.h"
#include "app/process_exit.h"
#include "app/screen_width.h"

int run_console(const EditionTexts& texts, int argc, char** argv)
{
    QApplication application(argc, argv);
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
    // The window goes with every dialog. A reader may still be blocked on its
    // port or waiting for the stopped event loop, and the state it uses stays
    // alive until the process ends here, without waiting for it.
    console.destroy_window();
    report_unstored(console.state().unstored, std::cerr);
    end_process_now(status);
}
