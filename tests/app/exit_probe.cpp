// The console as a test drives it from outside: built in the working folder,
// optionally with a reader started on a port, and asked to exit (through the
// Exit menu entry or the window's close request) once a line arrives on
// standard input; or ended by a signal, as the system ends it. Each row the table gets is written to standard output as
// "row:" and its seven texts separated by tabs, once the table holds it.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "app/startup.h"

namespace {

void choose_exit_entry(MainWindow& window)
{
    for (QAction* entry : window.menuBar()->actions().first()->menu()->actions()) {
        if (entry->text() == QStringLiteral("Exit")) {
            entry->trigger();
        }
    }
}

void print_new_rows(QTreeWidget& table)
{
    QObject::connect(table.model(), &QAbstractItemModel::rowsInserted, &table, [&table](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            QStringList texts;
            for (int column = 0; column < table.columnCount(); ++column) {
                texts << table.topLevelItem(row)->text(column);
            }
            std::printf("row:%s\n", texts.join('\t').toUtf8().constData());
        }
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool through_menu = arguments.value(1) == QStringLiteral("menu");
    Console console(english_texts(), 1366);
    print_new_rows(console.view().table());
    if (arguments.size() > 2) {
        console.link().start(arguments[2].toStdString());
    }
    QSocketNotifier request(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&request, &QSocketNotifier::activated, [&] {
        request.setEnabled(false);
        if (through_menu) {
            choose_exit_entry(console.window());
        } else {
            console.window().close();
        }
    });
    // Once the event loop runs, so that the program's own handling of an
    // exit request is in place.
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    run_until_exit(console);
}
