/*
 * Runs the fake scanner against a real QSerialPort on the same pseudo-terminal, so that the bytes
 * pass through the system's terminal layer in both directions. Most tests build their own
 * FakeScanner in-process, open its port with the console's settings and check one promise:
 * unchanged bytes, no echo, matching, hang-up, reopening or the published link. The last one
 * starts the tool as a separate process and steers it with signals, which needs root.
 */
#include "fake_scanner.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace {

std::string bytes(const QByteArray& array)
{
    // The size is passed along because a test line holds a zero byte, which would end a plain C
    // string early.
    return {array.constData(), static_cast<std::size_t>(array.size())};
}

// Opened the way the console opens its port.
bool open_console(QSerialPort& port, const QString& path)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

QString port_path(const FakeScanner& scanner)
{
    return QString::fromStdString(scanner.path());
}

QByteArray read_line(QSerialPort& port)
{
    // Gives up after 2 s without new data and returns what there is, so a missing line shows up as
    // a failed comparison instead of a hang.
    while (!port.canReadLine() && port.waitForReadyRead(2000)) {
    }
    return port.readLine();
}

}  // namespace

class TestFakeScanner : public QObject {
    Q_OBJECT

private slots:
    void bytes_cross_unchanged_data();
    void bytes_cross_unchanged();
    void nothing_echoes_back_without_console();
    void wait_for_matches_each_occurrence_once();
    void hang_up_fails_the_console_read();
    void port_is_exclusive_and_reopens();
    void published_link_reaches_port_and_goes_away();
    void tool_unplugs_and_plugs_in_on_signals();
};

void TestFakeScanner::bytes_cross_unchanged_data()
{
    // Lines that a cooked terminal would alter: CR turned into LF, bytes
    // with the high bit stripped, XON/XOFF swallowed.
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("body line") << QByteArray("T body = 36.5 C, weak\r\n");
    QTest::newRow("read reply frame") << QByteArray::fromHex("55AA090100017701820D0A");
    // XON (11), XOFF (13) and a zero byte. Every row ends in LF because read_line() waits for one.
    QTest::newRow("flow control bytes") << QByteArray::fromHex("1113000A");
    QTest::newRow("lone carriage returns") << QByteArray("a\rb\r\n");
}

void TestFakeScanner::bytes_cross_unchanged()
{
    QFETCH(QByteArray, line);
    FakeScanner scanner;
    QSerialPort console;
    QVERIFY2(open_console(console, port_path(scanner)), qPrintable(console.errorString()));

    QVERIFY(scanner.send(bytes(line)));
    QCOMPARE(read_line(console), line);

    console.write(line);
    // QSerialPort buffers what is written and no event loop runs here, so this call is what gets
    // the bytes out.
    QVERIFY(console.waitForBytesWritten(2000));
    QVERIFY(scanner.wait_for_bytes(line.size(), 2s));
    QCOMPARE(scanner.received(), bytes(line));
}

void TestFakeScanner::nothing_echoes_back_without_console()
{
    FakeScanner scanner;
    // With echo left on, the terminal layer would hand these bytes back to the scanner as if a
    // console had written them.
    QVERIFY(scanner.send("WiFi Connected\r\n"));
    scanner.listen(200ms);
    QCOMPARE(scanner.received(), std::string());
}

void TestFakeScanner::wait_for_matches_each_occurrence_once()
{
    FakeScanner scanner;
    QSerialPort console;
    QVERIFY(open_console(console, port_path(scanner)));
    // The matches lie at offsets 0 and 3. The first wait moves the search start to 2 and the
    // second to 5, which leaves nothing for the third.
    console.write("RMxRM");
    QVERIFY(console.waitForBytesWritten(2000));

    QVERIFY(scanner.wait_for("RM", 2s));
    QVERIFY(scanner.wait_for("RM", 2s));
    QVERIFY(!scanner.wait_for("RM", 100ms));

    // This has to reset the search start as well: left at 5, it would lie beyond the two bytes
    // that come next.
    scanner.clear_received();
    console.write("RM");
    QVERIFY(console.waitForBytesWritten(2000));
    QVERIFY(scanner.wait_for("RM", 2s));
    QCOMPARE(scanner.received(), std::string("RM"));
}

void TestFakeScanner::hang_up_fails_the_console_read()
{
    FakeScanner scanner;
    QSerialPort console;
    QVERIFY(open_console(console, port_path(scanner)));

    scanner.hang_up();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!console.waitForReadyRead(5000));
    // Ending well before the 5 s timeout shows that the read failed at once and did not merely run
    // out of time.
    QVERIFY(timer.elapsed() < 4000);
    QCOMPARE(console.error(), QSerialPort::ReadError);
    QVERIFY(!scanner.send("late\r\n"));
}

void TestFakeScanner::port_is_exclusive_and_reopens()
{
    FakeScanner scanner;
    {
        // The inner scope closes this port at its end, which gives up the claim that makes the
        // second open fail.
        QSerialPort first;
        QVERIFY(open_console(first, port_path(scanner)));
        QSerialPort second;
        QVERIFY(!open_console(second, port_path(scanner)));
    }
    // A reconnect after the first console let go works like the first connection.
    QSerialPort again;
    QVERIFY2(open_console(again, port_path(scanner)), qPrintable(again.errorString()));
    QVERIFY(scanner.send("cfg.mode 1\r\n"));
    QCOMPARE(read_line(again), QByteArray("cfg.mode 1\r\n"));
}

void TestFakeScanner::published_link_reaches_port_and_goes_away()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyFAKE0");
    // As left behind by a run that was killed.
    QVERIFY(QFile::link("/nonexistent/pts", link));

    {
        // Scoped so that the destructor, which removes the link, has run before the check at the
        // end.
        FakeScanner scanner;
        scanner.publish_link(link.toStdString());
        QCOMPARE(QFileInfo(link).symLinkTarget(), port_path(scanner));
        // Published for a console that may run as another user.
        QVERIFY(QFileInfo(port_path(scanner)).permissions().testFlag(QFile::WriteOther));

        QSerialPort console;
        QVERIFY2(open_console(console, link), qPrintable(console.errorString()));
        QVERIFY(scanner.send("WiFi Connected\r\n"));
        QCOMPARE(read_line(console), QByteArray("WiFi Connected\r\n"));
    }
    QVERIFY(!QFileInfo(link).isSymLink());
}

// The program an operator runs: SIGUSR1 pulls the cable, SIGUSR2 puts it
// back under the same link, where a console finds the scanner answering.
void TestFakeScanner::tool_unplugs_and_plugs_in_on_signals()
{
    if (geteuid() != 0)
        QSKIP("the program publishes its link only as root");
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyFAKE0");
    QProcess tool;
    tool.start(FAKE_SCANNER_TOOL, {"--device", "--link", link});
    QVERIFY(tool.waitForReadyRead(5000));
    // The tool's first line of output is the path of its port.
    const QString first_path = QString::fromUtf8(tool.readLine()).trimmed();
    // Retried, since the link and the printed line need not appear at the same moment.
    QTRY_COMPARE(QFileInfo(link).symLinkTarget(), first_path);

    QCOMPARE(::kill(static_cast<pid_t>(tool.processId()), SIGUSR1), 0);
    QTRY_VERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(::kill(static_cast<pid_t>(tool.processId()), SIGUSR2), 0);
    QVERIFY(tool.waitForReadyRead(5000));
    // Read anew because plugging in makes a new port, whose path may differ from the first.
    const QString second_path = QString::fromUtf8(tool.readLine()).trimmed();
    QTRY_COMPARE(QFileInfo(link).symLinkTarget(), second_path);

    QSerialPort console;
    QVERIFY2(open_console(console, link), qPrintable(console.errorString()));
    // The read request: 55, AA, 05 and 01 add up to 0x105, so the checksum is 05. The reply frame
    // must come ahead of any idle line.
    console.write("\x55\xAA\x05\x01\x05", 5);
    QVERIFY(read_line(console).startsWith("\x55\xAA"));
    console.close();
    // A normal termination request, on which the tool must still take its link away.
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    QVERIFY(!QFileInfo(link).isSymLink());
}

// No window is involved, so the test also runs without a display.
QTEST_GUILESS_MAIN(TestFakeScanner)
#include "test_fake_scanner.moc"
