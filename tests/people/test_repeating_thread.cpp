// A task repeated on a thread of its own survives whatever a run throws.
#include <QtTest>

#include <atomic>
#include <sstream>
#include <stdexcept>

#include "people/repeating_thread.h"

// What a run throws: an exception whose what() text ends up in the log line, or a value that has
// no text to report.
enum class Thrown { standard, other };

class TestRepeatingThread : public QObject {
    Q_OBJECT

private slots:
    void a_run_that_throws_is_told_and_the_next_comes_data()
    {
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("line");
        QTest::newRow("a standard exception") << Thrown::standard << "Kelvaro: people: run failed: file gone\n";
        QTest::newRow("anything else") << Thrown::other << "Kelvaro: people: run failed\n";
    }

    void a_run_that_throws_is_told_and_the_next_comes()
    {
        QFETCH(Thrown, thrown);
        QFETCH(QString, line);
        std::atomic<int> runs{0};
        std::ostringstream log;
        {
            const RepeatingThread thread(
                "people", std::chrono::milliseconds(10),
                [&](const std::function<bool()>&) {
                    // Runs 1 and 2 throw and later ones return quietly, so the log holds exactly
                    // two lines however many runs fit in before the thread ends.
                    if (++runs > 2) {
                        return;
                    }
                    if (thrown == Thrown::standard) {
                        throw std::runtime_error("file gone");
                    }
                    throw 7;
                },
                log);
            // A third run proves that the thread outlived both throws. Leaving the block then ends
            // the thread, so the log can be read without a race.
            QTRY_VERIFY_WITH_TIMEOUT(runs >= 3, 10000);
        }
        QCOMPARE(QString::fromStdString(log.str()), line + line);
    }

    void wake_runs_at_once_and_going_ends_the_wait()
    {
        std::atomic<int> runs{0};
        std::ostringstream log;
        {
            // With an hour between runs, the second one within ten seconds can only come from
            // wake(). The block's end must likewise cut the wait short.
            RepeatingThread thread("people", std::chrono::hours(1),
                                   [&](const std::function<bool()>&) { ++runs; }, log);
            QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 1, 10000);
            thread.wake();
            QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 2, 10000);
        }
        // Gone within the test's time, not an hour later.
        QCOMPARE(runs.load(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRepeatingThread)
#include "test_repeating_thread.moc"
