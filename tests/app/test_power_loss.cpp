// The console killed (SIGKILL, as a power cut would end it) at random moments
// while readings stream in: the database stays whole, and every row the table
// showed is in it. KELVARO_KILL_ROUNDS sets the number of kills (3 unless given).
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <thread>

#include "fake_scanner.h"
#include "working_folder.h"

namespace {

// Rows as "row:" and seven tab-separated texts, the probe's form, each with
// how often it occurs.
using RowCounts = std::map<QString, int>;

// What check_store found in one database: integrity holds SQLite's own verdict, and stays empty
// when the file cannot be opened, so the test's comparison with "ok" fails then too.
struct StoreCheck {
    QString integrity;
    RowCounts rows;
};

StoreCheck check_store(const QString& path)
{
    StoreCheck check;
    sqlite3* connection = nullptr;
    // Read-write, as the console's next start opens it: a kill in mid-write
    // leaves a journal that only a writer can roll back.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        if (sqlite3_exec(connection, "PRAGMA integrity_check",
                         [](void* out, int, char** columns, char**) {
                             static_cast<StoreCheck*>(out)->integrity += QString::fromUtf8(columns[0]);
                             return 0;
                         },
                         &check, nullptr) != SQLITE_OK) {
            check.integrity = QString::fromUtf8(sqlite3_errmsg(connection));
        }
        // The column order has to match the order of the probe's printed texts, because the joined
        // string is the key by which shown and stored rows are compared.
        sqlite3_exec(connection, "SELECT EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS, TIME, DATE FROM device_data",
                     [](void* out, int count, char** columns, char**) {
                         QStringList texts;
                         for (int i = 0; i < count; ++i) {
                             texts << QString::fromUtf8(columns[i]);
                         }
                         // operator[] starts a new key at 0, so two identical rows end as one key
                         // with count 2.
                         ++static_cast<StoreCheck*>(out)->rows["row:" + texts.join('\t')];
                         return 0;
                     },
                     &check, nullptr);
    }
    sqlite3_close(connection);
    return check;
}

RowCounts shown_rows(const QByteArray& output)
{
    RowCounts rows;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("row:")) {
            ++rows[QString::fromUtf8(line)];
        }
    }
    return rows;
}

// A NORMAL reading; the temperature varies so that rows differ.
std::string burst(int n)
{
    // The last digit cycles: n = 3 and n = 13 both give "36.3". Equal rows can therefore occur,
    // which is why rows are counted and not just collected.
    const std::string temperature = "36." + std::to_string(n % 10);
    return "T body 1 36.0 C\nT body 2 " + temperature + " C weak\ncfg.mode 1\n";
}

}  // namespace

class TestPowerLoss : public QObject {
    Q_OBJECT

private slots:
    void killed_mid_stream_keeps_every_shown_row()
    {
        const int rounds = qEnvironmentVariableIsSet("KELVARO_KILL_ROUNDS")
                               ? qEnvironmentVariableIntValue("KELVARO_KILL_ROUNDS")
                               : 3;
        const quint32 seed = QRandomGenerator::system()->generate();
        // Logged so that a failing run's random draws can be looked up; process timing still
        // differs between runs.
        qInfo("seed %u", seed);
        QRandomGenerator generator(seed);
        int shown_in_all = 0;
        int stored_in_all = 0;

        for (int round = 0; round < rounds; ++round) {
            WorkingFolder folder;
            folder.add_pictures();
            FakeScanner scanner;
            // Declared after the folder and the scanner, so it is destroyed first: when a check
            // fails and returns early, QProcess ends the child before those two go.
            QProcess console;
            console.setWorkingDirectory(folder.path());
            console.start(QCoreApplication::applicationDirPath() + "/exit_probe",
                          {"menu", QString::fromStdString(scanner.path())});
            QVERIFY(console.waitForReadyRead(15000));
            QVERIFY(scanner.wait_for(std::string("\x55\xAA\x05\x01\x05", 5), std::chrono::seconds(10)));

            // The upper bound is exclusive, so the kill falls 100 to 1499 ms after streaming
            // starts.
            const int kill_after_ms = generator.bounded(100, 1500);
            QElapsedTimer streaming;
            streaming.start();
            for (int n = 0; streaming.elapsed() < kill_after_ms; ++n) {
                QVERIFY(scanner.send(burst(n)));
                std::this_thread::sleep_for(std::chrono::milliseconds(generator.bounded(2, 15)));
            }
            QCOMPARE(::kill(static_cast<pid_t>(console.processId()), SIGKILL), 0);
            // Waiting for the end collects the remaining output and makes sure the killed process
            // holds no lock on the database when check_store opens it.
            QVERIFY(console.waitForFinished(5000));

            const RowCounts shown = shown_rows(console.readAllStandardOutput());
            const StoreCheck store = check_store(folder.file("Mydatabase2.db"));
            QCOMPARE(store.integrity, QString("ok"));
            for (const auto& [row, count] : shown) {
                const auto stored = store.rows.find(row);
                // More stored than shown is fine, since the kill can land after a row is stored
                // and before it is printed. Shown 2 and stored 3 passes; shown 2 and stored 1
                // fails.
                QVERIFY2(stored != store.rows.end() && stored->second >= count, qPrintable(row));
                shown_in_all += count;
            }
            for (const auto& [row, count] : store.rows) {
                stored_in_all += count;
            }
        }
        // Reached only when each round passed, as a failed check returns from the method.
        qInfo("%d kills: %d rows shown, all of them among %d stored", rounds, shown_in_all, stored_in_all);
    }
};

QTEST_GUILESS_MAIN(TestPowerLoss)
#include "test_power_loss.moc"
