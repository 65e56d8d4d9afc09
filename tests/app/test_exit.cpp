#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

#include <unistd.h>

#include "fake_scanner.h"
#include "working_folder.h"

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
        console.setWorkingDirectory(folder.path());
        console.start(QCoreApplication::applicationDirPath() + "/exit_probe",
                      arguments);
        QVERIFY(console.waitForReadyRead(15000));
        if (with_reader) {
            // The read request is written just before the reader blocks in its read.
            QVERIFY(scanner.wait_for(std::string("\x55\xAA\x05\x01\x05", 5),
                                     std::chrono::seconds(10)));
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
};

QTEST_GUILESS_MAIN(TestExit)
#include "test_exit.moc"
