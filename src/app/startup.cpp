#include "app/startup.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>

#include "app/console.h"
#include "app/hash_pin_mode.h"
#include "app/process_exit.h"
#include "app/screen_width.h"
#include "app/shutdown_requests.h"
#include "app/site_report_mode.h"
#include "app/site_view.h"
#include "app/user_setup.h"
#include "export/workbook_export.h"
#include "supervisor/machine_settings.h"

int run_console(const EditionTexts& texts, int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--hash-pin") {
        return run_hash_pin(std::cin);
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
        console.emplace(texts, screen_width(), machine_settings_file());
    } catch (const StartupError& error) {
        std::cerr << "Kelvaro: cannot start: " << error.what() << std::endl;
        return 1;
    }
    run_until_exit(*console);
}

void run_until_exit(Console& console)
{
    // exec() emits aboutToQuit as it returns; Qt emits it too when the
    // Windows session ends, and then the process may end before exec() returns.
    const auto end_run = [&console] { console.end_run(); };
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, end_run);
#ifndef QT_NO_SESSIONMANAGER
    // The session may still go on after this (another program refuses to
    // end): the readings not stored yet are kept, and the run goes on.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [&console] {
        keep_unstored_for_next_start(console.state().unstored, std::cerr);
    });
#endif
    watch_shutdown_requests(qApp, end_run);
    console.window().show();
    const int status = QApplication::exec();
    // The window goes with every dialog.
    console.destroy_window();
    end_process_now(status);
}
