// The Windows serial port under Wine, on a COM name that the Wine prefix maps
// to the fake scanner's pseudo-terminal (./test windows sets it up and names
// it in KELVARO_TEST_COM_PORT).
#include <QTest>

#include <string>
#include <vector>

#include "link/port_list.h"
#include "link/protocol.h"
#include "link/serial_line.h"
#include "link/serial_ports.h"

namespace {

std::string test_port()
{
    return qEnvironmentVariable("KELVARO_TEST_COM_PORT").toStdString();
}

// The first whole line within the time given, or "" with none.
std::string first_line(SerialLine& line, int within_ms)
{
    std::string got;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const LineRead read = line.read_line();
            if (read.status == LineRead::Status::line) {
                got = read.line;
            }
            return read.status != LineRead::Status::nothing_yet;
        },
        within_ms));
    return got;
}

}  // namespace

class TestWin32Serial : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (test_port().empty()) {
            QSKIP("KELVARO_TEST_COM_PORT names no COM port mapped to the fake scanner");
        }
    }

    void the_mapped_port_is_listed_by_its_com_name()
    {
        const std::vector<ListedPort> ports = ports_that_open({.os = OsKind::windows});
        QVERIFY2(lists(ports, test_port()), "the COM port is not among those that open");
    }

    void a_port_that_is_not_there_does_not_open()
    {
        QVERIFY(!open_serial_line("COM250"));
        QVERIFY(!port_opens("COM250"));
    }

    // The scanner answers the read request, then sends a line now and then.
    void the_read_request_goes_out_and_lines_come_back()
    {
        const auto line = open_serial_line(test_port());
        QVERIFY(line);
        QVERIFY(line->write(READ_REQUEST));
        const std::string reply = first_line(*line, 5000);
        QVERIFY2(!reply.empty(), "no line from the scanner");
        QVERIFY(reply.ends_with('\n'));
    }
};

QTEST_GUILESS_MAIN(TestWin32Serial)
#include "test_win32_serial.moc"
