#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>

#include "fake_scanner.h"
#include "working_folder.h"

namespace {

const std::string read_request("\x55\xAA\x05\x01\x05", 5);

// An exit_probe in the folder, started and ready for its exit request.
bool start_probe(QProcess& console, const WorkingFolder& folder, const QStringList& arguments)
{
    console.setWorkingDirectory(folder.path());
    console.start(QCoreApplication::applicationDirPath() + "/exit_probe", arguments);
    return console.waitForReadyRead(15000);
}

// Each stored row's seven shown texts, separated by tabs.
QByteArrayList stored_rows(const WorkingFolder& folder)
{
    sqlite3* connection = nullptr;
    sqlite3_open(QFile::encodeName(folder.file("Mydatabase2.db")).constData(), &connection);
    QByteArrayList rows;
    sqlite3_exec(
        connection,
        "SELECT EMPLOYEE_ID || char(9) || NAME || char(9) || CONTACT || char(9) || TEMP || char(9) "
        "|| STATUS || char(9) || TIME || char(9) || DATE FROM device_data",
        [](void* into, int, char** columns, char**) {
            static_cast<QByteArrayList*>(into)->append(columns[0]);
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(connection);
    return rows;
}

// The actions of the audit trail, oldest first.
QByteArrayList audit_actions(const WorkingFolder& folder)
{
    sqlite3* connection = nullptr;
    sqlite3_open(QFile::encodeName(folder.file("Mydatabase2.db")).constData(), &connection);
    QByteArrayList actions;
    sqlite3_exec(
        connection, "SELECT action FROM audit_trail ORDER BY seq",
        [](void* into, int, char** columns, char**) {
            static_cast<QByteArrayList*>(into)->append(columns[0]);
            return 0;
        },
        &actions, nullptr);
    sqlite3_close(connection);
    return actions;
}

// Through the Exit entry (signal 0), or as the system asks with a signal.
void request_exit(QProcess& console, int signal_number)
{
    if (signal_number == 0) {
        console.write("exit\n");
    } else {
        ::kill(static_cast<pid_t>(console.processId()), signal_number);
    }
}

}  // namespace

// Exit ends the whole process at once, a reader blocked on a silent port
// included, and leaves the port free for the next start.
class TestExit : public QObject {
    Q_OBJECT

private slots:
    void exit_ends_the_process_at_once_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("with_reader");
        QTest::newRow("Exit entry") << "menu" << false;
        QTest::newRow("close request") << "close" << false;
        QTest::newRow("Exit entry, reader blocked") << "menu" << true;
        QTest::newRow("close request, reader blocked") << "close" << true;
    }

    void exit_ends_the_process_at_once()
    {
        QFETCH(QString, how);
        QFETCH(bool, with_reader);
        WorkingFolder folder;
        folder.add_pictures();
        FakeScanner scanner;
        QStringList arguments{how};
        if (with_reader) {
            arguments << QString::fromStdString(scanner.path());
        }

        QProcess console;
        QVERIFY(start_probe(console, folder, arguments));
        if (with_reader) {
            // The read request is written just before the reader blocks in its read.
            QVERIFY(scanner.wait_for(read_request, std::chrono::seconds(10)));
        }
        QElapsedTimer since_request;
        since_request.start();
        console.write("exit\n");
        QVERIFY(console.waitForFinished(5000));

        QVERIFY2(since_request.elapsed() < 2000, qPrintable(QString::number(since_request.elapsed())));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
        if (with_reader) {
            // The fake keeps its own end of the pseudo-terminal open, so the
            // exclusive mode of the ended console outlives it there; a real
            // port drops it with its last user. Only root opens past it.
            if (geteuid() != 0) {
                QSKIP("reopening the fake's port after a hard exit needs root");
            }
            QSerialPort port(QString::fromStdString(scanner.path()));
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        }
    }

    // Exit ends its own process only: another copy of the same program runs on.
    void second_copy_survives_the_first_ones_exit()
    {
        WorkingFolder folder;
        folder.add_pictures();
        QProcess first;
        QProcess second;
        QVERIFY(start_probe(first, folder, {"menu"}));
        QVERIFY(start_probe(second, folder, {"menu"}));

        first.write("exit\n");
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(!second.waitForFinished(1000));
        QCOMPARE(second.state(), QProcess::Running);

        second.write("exit\n");
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitCode(), 0);
    }

    // A reading that could not be stored before the exit is not lost: it
    // waits in a file of the user's own and goes into the store at the next
    // start, however the run ends: Exit, or the system's own stop (systemd
    // sends SIGTERM, a closed terminal SIGHUP). Standard error, where logs
    // collect, gets its count, never its texts. The audit trail's "exit"
    // row, which the held store refuses at the first exit, is there after
    // the second. Costs one busy wait.
    void unstored_reading_waits_for_the_next_start_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("Exit entry") << 0;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void unstored_reading_waits_for_the_next_start()
    {
        QFETCH(int, signal_number);
        WorkingFolder folder;
        folder.add_pictures();
        FakeScanner scanner;
        QProcess console;
        QVERIFY(start_probe(console, folder, {"menu", QString::fromStdString(scanner.path())}));
        QVERIFY(scanner.wait_for(read_request, std::chrono::seconds(10)));
        QProcess locker;
        locker.setWorkingDirectory(folder.path());
        locker.start(QCoreApplication::applicationDirPath() + "/store_locker", {"60"});
        QVERIFY(locker.waitForReadyRead(5000));

        QVERIFY(scanner.send("T body 1 36.0 C\nT body 2 36.6 C weak\ncfg.mode 1\n"));
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += console.readAllStandardError()).contains("kept for later"), 15000);
        request_exit(console, signal_number);
        QVERIFY(console.waitForFinished(5000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
        locker.kill();
        locker.waitForFinished();

        const QByteArray shown = console.readAllStandardOutput();
        const qsizetype row_at = shown.indexOf("row:");
        QVERIFY(row_at >= 0);
        const QByteArray row = shown.mid(row_at + 4, shown.indexOf('\n', row_at) - row_at - 4);
        errors += console.readAllStandardError();
        QVERIFY2(errors.endsWith("Kelvaro: readings not stored yet: 1, kept in unstored_readings.db for the next start\n"),
                 errors.constData());
        QVERIFY2(!errors.contains("36.6"), errors.constData());
        QCOMPARE(QFile::permissions(folder.file("unstored_readings.db")) & 0x0077, QFileDevice::Permissions{});

        QProcess next_start;
        QVERIFY(start_probe(next_start, folder, {"menu"}));
        request_exit(next_start, signal_number);
        QVERIFY(next_start.waitForFinished(5000));
        QCOMPARE(next_start.exitCode(), 0);
        QCOMPARE(stored_rows(folder), QByteArrayList{row});
        QVERIFY(!QFile::exists(folder.file("unstored_readings.db")));
        QCOMPARE(audit_actions(folder), QByteArrayList{"exit"});
    }
};

QTEST_GUILESS_MAIN(TestExit)
#include "test_exit.moc"
