// The Windows serial port and port list under Wine. ./test windows maps COM
// names of the Wine prefix to pseudo-terminals and names them here:
// KELVARO_TEST_COM_PORT leads to the fake scanner, KELVARO_TEST_DANGLING_PORT
// to nothing, KELVARO_TEST_UNREGISTERED_PORT to the fake scanner too. The
// test registers the first two as Windows' drivers would.
#include <windows.h>

#include <QComboBox>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "link/port_candidates.h"
#include "link/port_list.h"
#include "link/protocol.h"
#include "link/serial_line.h"
#include "link/serial_ports.h"
#include "port_dialog_console.h"

namespace {

std::string port_from(const char* variable)
{
    return qEnvironmentVariable(variable).toStdString();
}

const std::string scanner_port = port_from("KELVARO_TEST_COM_PORT");
const std::string dangling_port = port_from("KELVARO_TEST_DANGLING_PORT");
const std::string unregistered_port = port_from("KELVARO_TEST_UNREGISTERED_PORT");

const wchar_t* const serialcomm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Under a device name of our own, so that the prefix's own ports stay.
std::wstring device_value(const std::string& port)
{
    return L"\\Device\\KelvaroTest" + std::wstring(port.begin(), port.end());
}

bool set_registered(const std::string& port, bool registered)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, serialcomm, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr)
        != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring name = device_value(port);
    const std::wstring value(port.begin(), port.end());
    const LSTATUS status =
        registered ? RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)))
                   : RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::ranges::find(names, name) != names.end();
}

// Lines until one passes the test, within the time given; "" with none.
template <typename LineTest>
std::string line_where(SerialLine& line, int within_ms, LineTest wanted)
{
    std::string got;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const LineRead read = line.read_line();
            if (read.status == LineRead::Status::line && wanted(read.line)) {
                got = read.line;
            }
            return !got.empty() || read.status == LineRead::Status::failed;
        },
        within_ms));
    return got;
}

// Leaves the port as a careless earlier program might: its driver dropping
// 0x00 bytes and stopping at the first line error.
bool leave_line_settings_dirty(const std::string& port)
{
    const std::wstring path = L"\\\\.\\" + std::wstring(port.begin(), port.end());
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool dirty = GetCommState(handle, &dcb);
    dcb.fNull = TRUE;
    dcb.fAbortOnError = TRUE;
    dirty = dirty && SetCommState(handle, &dcb);
    CloseHandle(handle);
    return dirty;
}

}  // namespace

class TestWin32Serial : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (scanner_port.empty() || dangling_port.empty() || unregistered_port.empty()) {
            QSKIP("KELVARO_TEST_*_PORT name no COM ports mapped for this test");
        }
        QVERIFY(set_registered(scanner_port, true));
        QVERIFY(set_registered(dangling_port, true));
    }

    void cleanupTestCase()
    {
        set_registered(scanner_port, false);
        set_registered(dangling_port, false);
    }

    // Only registered ports are candidates: the unregistered one opens, yet
    // is never tried.
    void the_registered_ports_are_the_candidates()
    {
        const std::vector<std::string> candidates = port_candidates(OsKind::windows);
        QVERIFY(contains(candidates, scanner_port));
        QVERIFY(contains(candidates, dangling_port));
        QVERIFY(!contains(candidates, unregistered_port));
        QVERIFY(port_opens(unregistered_port));
    }

    void registered_ports_that_open_are_listed()
    {
        const std::vector<ListedPort> ports = ports_that_open({.os = OsKind::windows});
        QVERIFY2(lists(ports, scanner_port), "the scanner's port is not listed");
        QVERIFY2(!lists(ports, dangling_port), "a port whose device is gone is listed");
        QVERIFY2(!lists(ports, unregistered_port), "an unregistered port is listed");
    }

    // SetupAPI knows no device behind a Wine pseudo-terminal: the name alone.
    void the_dialog_lists_the_registered_port_by_name()
    {
        Console console;
        QWidget* dialog = console.open_dialog();
        QComboBox* list = dialog->findChild<QComboBox*>();
        QVERIFY(list);
        const QString name = QString::fromStdString(scanner_port);

        QTRY_VERIFY_WITH_TIMEOUT(list->findText(name) >= 0, 5000);
        QCOMPARE(list->findText(QString::fromStdString(dangling_port)), -1);
        QCOMPARE(list->findText(QString::fromStdString(unregistered_port)), -1);
        list->setCurrentIndex(list->findText(name));
        emit list->activated(list->currentIndex());
        QCOMPARE(console.state.port_name, scanner_port);
    }

    void a_port_that_is_not_there_does_not_open()
    {
        QVERIFY(!open_serial_line("COM250"));
        QVERIFY(!port_opens("COM250"));
        QVERIFY(!port_opens(dangling_port));
    }

    // The read reply carries the unit, 0x00 for Celsius: it arrives whole
    // although the port was left dropping 0x00 bytes.
    void a_frame_with_zero_bytes_arrives_whole_after_dirty_settings()
    {
        QVERIFY(leave_line_settings_dirty(scanner_port));
        const auto line = open_serial_line(scanner_port);
        QVERIFY(line);
        QVERIFY(line->write(READ_REQUEST));

        const std::string read_reply_start("\x55\xAA\x09\x01", 4);
        const std::string reply =
            line_where(*line, 5000, [&](const std::string& got) { return got.starts_with(read_reply_start); });
        QVERIFY2(!reply.empty(), "no read reply from the scanner");
        QCOMPARE(reply.size(), std::size_t{11});
        const DecodedFrame decoded = decode_frame(reply);
        const auto* frame = std::get_if<NineByteFrame>(&decoded);
        QVERIFY(frame && frame->config);
        QCOMPARE(frame->config->unit, std::uint8_t{0});
    }
};

QTEST_MAIN(TestWin32Serial)
#include "test_win32_serial.moc"
