// The console as the benchmarks drive it, in the working folder, reporting
// on standard output what it measured:
//   gui_probe startup      "window <ms>": first paint of any window (the progress
//                          window of a store's first start, else the main one),
//                          "painted <ms>": first paint of the main window, monotonic clock
//   gui_probe memory       "idle <MB>", then "live <MB>" after 10,000 live rows
//   gui_probe bare_memory  "idle <MB>" of a bare Qt main window
//   gui_probe port_dialog  "dialog <ms>" and "bare <ms>" per trial: menu choice
//                          to the port dialog painted, and a bare window alike
//   gui_probe burst N      "burst <ms>" per burst through the real reader, "floor <ms>"
//                          after each (one sync of a log beside the store and one
//                          round trip to the GUI thread), then "wire <ms>"
//   gui_probe burst_retention N  the same during a retention pass deleting
//                          nearly every old day: "removed <n>" readings meanwhile
//   gui_probe export_live  Export All while the scanner sends a burst every 0.5 s:
//                          "export <ms>", "sent <n>", "lost <n>", "pause <ms>"
//                          (the GUI thread's longest time without its 5 ms tick)
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "app/screen_width.h"
#include "bench_support.h"
#include "fake_scanner.h"
#include "gui/history/history_window.h"
#include "link/protocol.h"
#include "readings/local_clock.h"
#include "readings/store.h"
#include "readings/store_retention.h"

namespace {

// Calls then() once, after the first paint event of a widget in a window
// chosen by accept has been handled.
class PaintWatch : public QObject {
public:
    PaintWatch(std::function<bool(QWidget*)> accept, std::function<void()> then)
        : accept_(std::move(accept)), then_(std::move(then))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!fired_ && event->type() == QEvent::Paint && watched->isWidgetType()
            && accept_(static_cast<QWidget*>(watched)->window())) {
            fired_ = true;
            // Queued, so that it runs once this paint is done.
            QTimer::singleShot(0, qApp, then_);
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> accept_;
    std::function<void()> then_;
    bool fired_ = false;
};

void report(const char* key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

// Lets the event loop run for a while, painting included.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs show() and waits until the window it returns has painted; returns the milliseconds.
double time_until_painted(const std::function<void()>& show, QWidget* main_window)
{
    QEventLoop loop;
    double end = 0;
    PaintWatch watch([&](QWidget* window) { return window != main_window; },
                     [&] {
                         end = bench::monotonic_ms();
                         loop.quit();
                     });
    const double start = bench::monotonic_ms();
    show();
    loop.exec();
    return end - start;
}

void close_other_windows(QWidget* main_window)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != main_window && window->isVisible()) {
            window->close();
            window->deleteLater();
        }
    }
}

void port_dialog_trials(Console& console)
{
    QWidget* main = &console.window();
    QAction* com = main->findChild<QMenuBar*>()->actions().first()->menu()->actions().first();
    for (int trial = 0; trial < 9; ++trial) {
        report("dialog", time_until_painted([com] { com->trigger(); }, main));
        close_other_windows(main);
        settle(30);
        report("bare", time_until_painted(
                           [main] {
                               auto* window = new QWidget(main, Qt::Window);
                               window->show();
                           },
                           main));
        close_other_windows(main);
        settle(30);
    }
}

void add_live_rows(Console& console)
{
    Dashboard& dashboard = console.dashboard();
    QThread* feeder = QThread::create([&dashboard] {
        for (int i = 0; i < 10000; ++i) {
            dashboard.add_live_row({"GUEST", "NAME", "CONTACT", "36.6°C", "NORMAL", "08:00:00",
                                    "15-12-2026"},
                                   ReadingStatus::normal);
        }
    });
    QEventLoop loop;
    QObject::connect(feeder, &QThread::finished, &loop, &QEventLoop::quit);
    feeder->start();
    loop.exec();
    feeder->wait();
    delete feeder;
}

// Today's rows, which retention leaves alone.
long stored_rows()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(database_file_name, &db, SQLITE_OPEN_READONLY, nullptr);
    // Retention may be writing beside it.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* count = nullptr;
    const std::string today = read_local_clock().date_text;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM device_data WHERE DATE = ?", -1, &count, nullptr);
    sqlite3_bind_text(count, 1, today.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(count);
    const long rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// Wire time of bytes at 115200 baud, ten bits a byte.
double wire_ms(std::size_t bytes)
{
    return static_cast<double>(bytes) * 10 / 115200 * 1e3;
}

// The least a burst can take here: what one commit in the write-ahead log
// syncs (a page and its frame header written to a log beside the store, then
// fdatasync) and one wait for the GUI thread, from a thread of its own as
// the reader does. The log is written at the point where the store's own log
// ends, so both syncs grow their file alike.
class Floor {
public:
    Floor() : log_(::open("floor-wal", O_WRONLY | O_CREAT | O_TRUNC, 0644)), frame_(4096 + 24, 'x') {}
    ~Floor()
    {
        ::close(log_);
        std::remove("floor-wal");
    }

    double sample(QObject* gui)
    {
        const double started = bench::monotonic_ms();
        if (::write(log_, frame_.data(), frame_.size()) != static_cast<ssize_t>(frame_.size())) {
            std::fprintf(stderr, "floor log not written\n");
            std::_Exit(1);
        }
        fdatasync(log_);
        QMetaObject::invokeMethod(gui, [] {}, Qt::BlockingQueuedConnection);
        return bench::monotonic_ms() - started;
    }

private:
    int log_;
    std::string frame_;
};

// Each burst is written as the scanner sends it: every line once its bytes
// would have crossed the wire. The clock starts when the mode line is
// written and stops when the row has been inserted in the table, which the
// reader does after the row is committed; the count of stored rows confirms it.
void bursts(Console& console, int count)
{
    const std::array<std::string, 4> lines{"T body = 36.2 C, ready\n", "T body = 36.4 C, weak\n",
                                           "T body = 36.6 C, ready\n", "cfg.mode 1\n"};
    std::size_t burst_bytes = 0;
    for (const std::string& line : lines) {
        burst_bytes += line.size();
    }
    FakeScanner fake;
    console.link().start(fake.path());
    // The reader's first steps wait on this thread; the event loop must run meanwhile.
    while (!fake.wait_for(READ_REQUEST, std::chrono::milliseconds(1))) {
        QCoreApplication::processEvents();
    }
    settle(100);

    std::atomic<double> written_ms{0};
    std::atomic<int> inserted{0};
    const long rows_before = stored_rows();
    QObject::connect(console.view().table().model(), &QAbstractItemModel::rowsInserted, [&] {
        const double latency = bench::monotonic_ms() - written_ms.load();
        if (stored_rows() != rows_before + inserted + 1) {
            std::fprintf(stderr, "row listed but not stored\n");
            std::_Exit(1);
        }
        report("burst", latency);
        ++inserted;
    });
    Floor floor;
    QObject gui;
    std::atomic<bool> done{false};
    std::thread scanner([&] {
        for (int burst = 0; burst < count; ++burst) {
            for (const std::string& line : lines) {
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wire_ms(line.size())));
                fake.send(line);
            }
            written_ms = bench::monotonic_ms();
            while (inserted.load() == burst) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            report("floor", floor.sample(&gui));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        done = true;
    });
    const double give_up_ms = bench::monotonic_ms() + count * 1000.0;
    while (inserted.load() < count || !done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (bench::monotonic_ms() > give_up_ms) {
            std::fprintf(stderr, "bursts not listed\n");
            std::_Exit(1);
        }
    }
    scanner.join();
    report("wire", wire_ms(burst_bytes));
}

// The longest gap between ticks of a 5 ms timer on the GUI thread, less the 5 ms.
class PauseWatch {
public:
    PauseWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = bench::monotonic_ms();
            longest_ = std::max(longest_, now - last_ - 5);
            last_ = now;
        });
        timer_.start(5);
    }
    double longest() const { return longest_; }

private:
    QTimer timer_;
    double last_ = bench::monotonic_ms();
    double longest_ = 0;
};

// Export All with the History window's own button, answering its box, while
// another thread plays a scanner sending a burst every half second.
void export_with_live_readings(Console& console)
{
    const std::string burst = "T body 1 36.4 C\nT body 2 36.5 C weak\ncfg.mode 1\n";
    FakeScanner fake;
    console.link().start(fake.path());
    while (!fake.wait_for(READ_REQUEST, std::chrono::milliseconds(1))) {
        QCoreApplication::processEvents();
    }
    settle(100);
    const long rows_before = stored_rows();
    QPointer<HistoryWindow> window = history(&console.window(), english_texts());
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
    answer.start(10);
    std::atomic<bool> exporting{true};
    std::atomic<int> sent{0};
    std::thread scanner([&] {
        while (exporting) {
            sent += fake.send(burst) ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    PauseWatch pauses;
    const double start = bench::monotonic_ms();
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Export All") {
            button->click();
        }
    }
    while (window) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double took = bench::monotonic_ms() - start;
    exporting = false;
    scanner.join();
    // The last burst may still be on its way to the store.
    const double give_up_ms = bench::monotonic_ms() + 5000;
    while (stored_rows() < rows_before + sent && bench::monotonic_ms() < give_up_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    report("export", took);
    report("sent", sent);
    report("lost", static_cast<double>(rows_before + sent - stored_rows()));
    report("pause", pauses.longest());
}

// Bursts during one retention pass that deletes all but the newest old day,
// stopped once the bursts are done.
void bursts_during_retention(Console& console, int count)
{
    std::atomic<bool> bursting{true};
    long long removed = 0;
    std::thread retention([&] {
        removed = delete_readings_before(std::filesystem::absolute(database_file_name),
                                         *stored_day(bench::old_date(1249)), [&] { return !bursting; });
    });
    bursts(console, count);
    bursting = false;
    retention.join();
    report("removed", static_cast<double>(removed));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "startup";
    if (mode == "bare_memory") {
        QMainWindow window;
        window.show();
        settle(300);
        report("idle", bench::resident_mb());
        return 0;
    }
    bool window_shown = false;
    const auto window_painted = [&window_shown] {
        if (!window_shown) {
            window_shown = true;
            report("window", bench::monotonic_ms());
        }
    };
    PaintWatch any_window([](QWidget*) { return true; }, window_painted);
    Console console(english_texts(), screen_width());
    PaintWatch first_paint([&](QWidget* window) { return window == &console.window(); }, [&] {
        window_painted();
        report("painted", bench::monotonic_ms());
        if (mode == "startup") {
            std::_Exit(0);
        }
        settle(300);
        if (mode == "memory") {
            report("idle", bench::resident_mb());
            add_live_rows(console);
            settle(300);
            report("live", bench::resident_mb());
        } else if (mode == "port_dialog") {
            port_dialog_trials(console);
        } else if (mode == "export_live") {
            export_with_live_readings(console);
        } else if (mode == "burst") {
            bursts(console, argc > 2 ? std::atoi(argv[2]) : 30);
        } else if (mode == "burst_retention") {
            bursts_during_retention(console, argc > 2 ? std::atoi(argv[2]) : 30);
        }
        std::_Exit(0);
    });
    console.window().show();
    return QApplication::exec();
}
