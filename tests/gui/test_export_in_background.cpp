// Export All of a store large enough to take a few seconds, while the
// scanner goes on sending: the export runs beside the window and the reader.
#include <QDateEdit>
#include <QFile>
#include <QProgressDialog>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "history_steps.h"
#include "message_boxes.h"
#include "reader_rig.h"
#include "readings/store.h"

namespace {

using namespace std::chrono_literals;

// Enough rows for an export to outlast several bursts, on another day than
// today so that the console does not list them at start-up.
constexpr int stored_rows = 300000;
// An export takes its file name from the day chosen in the window, with dashes turned to
// underscores: 05-03-2026 gives 05_03_2026.xlsx. The two constants must change together.
const QString export_day = QStringLiteral("05-03-2026");
const QString export_file = QStringLiteral("data_log/05_03_2026.xlsx");

// Writes the rows through SQLite directly, with one prepared statement in one transaction, which
// spares a commit for each row. The table must exist already. After a failed step the later ones
// are skipped through filled, and without COMMIT closing the connection rolls every row back.
bool fill_store(int rows)
{
    sqlite3* db = nullptr;
    bool filled = sqlite3_open(database_file_name, &db) == SQLITE_OK
                  && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    filled = filled
             && sqlite3_prepare_v2(db,
                                   "INSERT INTO device_data(EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS, TIME, "
                                   "DATE, COLOR, READING_ID) VALUES('GUEST', ?, 'CONTACT', '36.5°C', "
                                   "'NORMAL', '08:00:00', '01-01-2020', '#58ff42', lower(hex(randomblob(16))))",
                                   -1, &insert, nullptr)
                    == SQLITE_OK;
    for (int row = 0; filled && row < rows; ++row) {
        const std::string name = "person " + std::to_string(row);
        // SQLITE_TRANSIENT makes SQLite copy the text, since name dies at the end of each pass.
        // The reset has to follow the step, or the next bind would be refused.
        filled = sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
                 && sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // Runs after a failure too, where insert may still be null, which SQLite accepts. It comes
    // before sqlite3_close, which refuses to close a connection with a live statement.
    sqlite3_finalize(insert);
    filled = filled && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return filled;
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden entries are listed too, so a temporary file left behind by an export shows up whatever
// its name.
QStringList export_folder_entries()
{
    return QDir("data_log").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

// A History window on the export day.
QPointer<HistoryWindow> history_on_export_day(QWidget* main_window)
{
    QPointer<HistoryWindow> window = history(main_window, english_texts());
    window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(export_day, "dd-MM-yyyy"));
    return window;
}

}  // namespace

// The test functions share one folder and one store, which the first test makes larger. Expected
// counts therefore start from row_count(), not from stored_rows.
class TestExportInBackground : public QObject {
    Q_OBJECT

    WorkingFolder folder;

private slots:
    void initTestCase()
    {
        folder.add_pictures();
        database_creation();
        QVERIFY(fill_store(stored_rows));
    }

    // One burst every half second, from a thread of its own as a scanner would,
    // for as long as the export runs: every reading is stored and listed.
    void readings_arriving_during_export_all_are_all_stored()
    {
        const long long rows_before = row_count();
        auto console = std::make_unique<Console>(english_texts(), 1366);
        console->window().show();
        // Taken before the link and the export start, so threads begun later count against it in
        // the last wait of the test.
        const int threads_before = live_threads();
        FakeScanner fake;
        console->link().start(fake.path());
        // The reader's first steps wait for this thread, whose events must run meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return fake.wait_for(READ_REQUEST, 1ms); }, timeout_ms));
        QPointer<HistoryWindow> window = history_on_export_day(&console->window());
        BoxAnswerer answerer;
        std::atomic<bool> exporting{true};
        std::atomic<int> sent{0};
        std::thread scanner([&] {
            while (exporting) {
                // Only a burst that was really sent is counted, as sent is later the exact number
                // of new rows and list entries expected.
                sent += fake.send(bytes(burst)) ? 1 : 0;
                std::this_thread::sleep_for(500ms);
            }
        });

        button(window, "Export All")->click();
        // Kept in a variable instead of checked at once: a failing QVERIFY returns from the
        // function, and destroying a std::thread that is not joined ends the whole program.
        const bool ended = export_ended(window);
        exporting = false;
        scanner.join();

        QVERIFY(ended);
        QVERIFY2(sent >= 2, "the export outlasts two bursts");
        // With 300000 rows before and 6 bursts sent, 300006 are expected. The check is retried
        // because the last burst may still be on its way to the store.
        QTRY_COMPARE_WITH_TIMEOUT(row_count(), rows_before + sent, timeout_ms);
        // A reading is listed just after it is stored.
        QTRY_COMPARE_WITH_TIMEOUT(console->view().table().topLevelItemCount(), sent.load(), timeout_ms);
        QCOMPARE(answerer.boxes.size(), 1);
        fake.hang_up();
        QVERIFY(QTest::qWaitFor([&] { return live_threads() <= threads_before; }, timeout_ms));
    }

    void cancel_keeps_the_earlier_workbook_data()
    {
        QTest::addColumn<bool>("close_window");
        QTest::newRow("Cancel pressed") << false;
        QTest::newRow("History window closed") << true;
    }

    void cancel_keeps_the_earlier_workbook()
    {
        QFETCH(bool, close_window);
        const int threads_before = live_threads();
        // The folder may be there from the test before; mkdir then returns false, which does no
        // harm here.
        QDir().mkdir("data_log");
        QVERIFY(write_workbook(export_file.toStdString(), english_texts(),
                               [](const RowVisitor& visit) {
                                   // One row only, so an export of the whole store that replaced
                                   // this workbook would change its bytes.
                                   visit({"E1", "earlier", "C", "36.5°C", "NORMAL", "08:00:00",
                                          export_day.toStdString(), "#58ff42"});
                               }));
        const QByteArray earlier = bytes_of(export_file);
        QWidget main_window;
        QPointer<HistoryWindow> window = history_on_export_day(&main_window);
        BoxAnswerer answerer;

        button(window, "Export All")->click();

        auto* progress = window->findChild<QProgressDialog*>();
        QVERIFY(progress);
        QCOMPARE(progress->parentWidget(), window.data());
        QVERIFY(progress->isWindow() && progress->isVisible() && !progress->isModal());
        // Cancelling must hit an export that is already going through rows, not one that has yet
        // to begin.
        QTRY_VERIFY(progress->value() > 0);
        QCOMPARE(progress->maximum(), row_count());
        if (close_window) {
            window->close();
        } else {
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        }
        QVERIFY(export_ended(window));
        QVERIFY(QTest::qWaitFor([&] { return live_threads() <= threads_before; }, timeout_ms));

        // Closing destroys the window and so clears the QPointer, while Cancel leaves it open.
        // Either way no box appears and the folder holds the old workbook alone.
        QCOMPARE(bool(window), !close_window);
        QCOMPARE(answerer.boxes.size(), 0);
        QCOMPARE(bytes_of(export_file), earlier);
        QCOMPARE(export_folder_entries(), QStringList{"05_03_2026.xlsx"});
    }
};

QTEST_MAIN(TestExportInBackground)
#include "test_export_in_background.moc"
