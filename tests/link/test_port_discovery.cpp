/*
 * Checks the steps by which serial ports are found: gathering candidate names for a platform,
 * opening each to drop those that fail, and putting stable names in place of device names. Most
 * steps take their source as an argument, such as a function that answers for the registry, a
 * probe or a folder, so made-up input can be fed to them on any machine. The tests of the /dev
 * listing and of a busy port work on real terminals, with fake scanners behind them. Run as root
 * they also publish names in /dev; otherwise they do with what is there.
 */
#include <QDirIterator>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_scanner.h"
#include "link/com_ports.h"
#include "link/port_candidates.h"
#include "link/port_list.h"
#include "link/serial_ports.h"

// Lets the data rows carry these types through addColumn and QFETCH.
Q_DECLARE_METATYPE(OsKind)
Q_DECLARE_METATYPE(std::vector<RegistryValue>)

using namespace std::chrono_literals;

namespace {

// QCOMPARE names the first differing entry of two QStringLists, so results are turned into one
// before they are compared.
QStringList qt_list(const std::vector<std::string>& names)
{
    QStringList list;
    for (const auto& name : names)
        list.append(QString::fromStdString(name));
    return list;
}

std::vector<std::string> std_list(const QStringList& names)
{
    std::vector<std::string> list;
    for (const auto& name : names)
        list.push_back(name.toStdString());
    return list;
}

// The entries of /dev whose names match, in the order the directory gives them.
QStringList dev_listing(const QRegularExpression& name_pattern)
{
    QStringList paths;
    // QDir::System is needed for device nodes, which are neither plain files nor folders. No
    // sorting is asked for, since the order of the directory itself is what the candidates are
    // compared with.
    QDirIterator entries("/dev", QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (name_pattern.match(entries.fileName()).hasMatch())
            paths.append(entries.filePath());
    }
    return paths;
}

// Device names of our own in /dev (needs root), so that the name patterns and
// the listing's order have several entries to show on.
std::vector<std::unique_ptr<FakeScanner>> published_ports(const QStringList& names)
{
    // The names lead to the fakes, so the caller holds on to the returned list for as long as it
    // uses the names.
    std::vector<std::unique_ptr<FakeScanner>> ports;
    for (const auto& name : names) {
        ports.push_back(std::make_unique<FakeScanner>());
        ports.back()->publish_link(("/dev/" + name).toStdString());
    }
    return ports;
}

// Puts the process number in place of %1, so that two runs at the same time do not claim the same
// name in /dev: process 4321 turns "ttyFAKE%1b" into "ttyFAKE4321b".
QString own_name(const QString& pattern)
{
    return pattern.arg(getpid());
}

}  // namespace

class TestPortDiscovery : public QObject {
    Q_OBJECT

private slots:
    void windows_ports_go_by_number_data();
    void windows_ports_go_by_number();
    void registry_enumeration_ends_at_any_failure_data();
    void registry_enumeration_ends_at_any_failure();
    void device_description_drops_the_port_data();
    void device_description_drops_the_port();
    void unix_candidates_follow_dev_listing_data();
    void unix_candidates_follow_dev_listing();
    void ports_that_fail_to_open_are_left_out_data();
    void ports_that_fail_to_open_are_left_out();
    void a_slow_port_holds_up_no_other();
    void busy_port_is_left_out();
    void unlistable_device_folder_gives_no_candidates();
    void unsupported_platform_fails();
    void stable_names_stand_for_their_devices_data();
    void stable_names_stand_for_their_devices();
};

void TestPortDiscovery::windows_ports_go_by_number_data()
{
    QTest::addColumn<QStringList>("registered");
    QTest::addColumn<QStringList>("ordered");
    // Sorted as text these would come out as COM1, COM10, COM256, COM3.
    QTest::newRow("numbers, not text") << QStringList{"COM10", "COM3", "COM256", "COM1"}
                                       << QStringList{"COM1", "COM3", "COM10", "COM256"};
    // COM2X has a letter after its digits and so counts as having no number. Such names follow the
    // numbered ones, in the order of their text.
    QTest::newRow("names without a number last")
        << QStringList{"CNCB0", "COM4", "COM2X", "CNCA0"} << QStringList{"COM4", "CNCA0", "CNCB0", "COM2X"};
    QTest::newRow("none registered") << QStringList{} << QStringList{};
}

void TestPortDiscovery::windows_ports_go_by_number()
{
    QFETCH(QStringList, registered);
    QFETCH(QStringList, ordered);
    std::vector<std::string> ports = std_list(registered);

    sort_by_port_number(ports);

    QCOMPARE(qt_list(ports), ordered);
}

// What RegEnumValueW answers at each index, the last one for every index
// after it, as a key that keeps failing answers.
void TestPortDiscovery::registry_enumeration_ends_at_any_failure_data()
{
    // The numbers are those of the Windows error codes; written as plain constants they need no
    // Windows header.
    constexpr long no_more_items = 259;
    constexpr long access_denied = 5;
    constexpr long key_deleted = 1018;
    QTest::addColumn<std::vector<RegistryValue>>("answers");
    QTest::addColumn<QStringList>("ports");
    // The ports come back ordered by number, not in the order of the registry. Three answers also
    // mean that exactly three calls are expected.
    QTest::newRow("end of the values")
        << std::vector<RegistryValue>{{0, "COM3"}, {0, "COM1"}, {no_more_items, ""}} << QStringList{"COM1", "COM3"};
    // This status concerns one value only, so the enumeration goes on to the next index, unlike
    // after the other errors.
    QTest::newRow("a value too long passed over")
        << std::vector<RegistryValue>{{0, "COM1"}, {registry_more_data, ""}, {0, "COM2"}, {no_more_items, ""}}
        << QStringList{"COM1", "COM2"};
    QTest::newRow("a value that is no string passed over")
        << std::vector<RegistryValue>{{0, ""}, {0, "COM4"}, {no_more_items, ""}} << QStringList{"COM4"};
    // A failure ends the enumeration but does not throw away the ports found before it.
    QTest::newRow("access denied after a port")
        << std::vector<RegistryValue>{{0, "COM1"}, {access_denied, ""}} << QStringList{"COM1"};
    QTest::newRow("key deleted while read") << std::vector<RegistryValue>{{key_deleted, ""}} << QStringList{};
}

void TestPortDiscovery::registry_enumeration_ends_at_any_failure()
{
    QFETCH(std::vector<RegistryValue>, answers);
    QFETCH(QStringList, ports);
    std::size_t calls = 0;
    const std::vector<std::string> found = registered_ports([&](unsigned long index) {
        // A loop that goes on past a failure is ended here, so that the
        // count below shows it rather than the test hanging.
        if (++calls > 1000) {
            return RegistryValue{259, ""};
        }
        // An index past the end gets the last answer again: with two answers, index 5 is answered
        // like index 1.
        return answers[std::min<std::size_t>(index, answers.size() - 1)];
    });
    QCOMPARE(qt_list(found), ports);
    // One call for each answer shows both that no index was skipped or asked twice and that the
    // first failure ended the loop.
    QCOMPARE(calls, answers.size());
}

void TestPortDiscovery::device_description_drops_the_port_data()
{
    QTest::addColumn<QString>("friendly_name");
    QTest::addColumn<QString>("description");
    QTest::newRow("port appended") << "USB-SERIAL CH340 (COM5)" << "USB-SERIAL CH340";
    QTest::newRow("no port appended") << "Standard Serial over Bluetooth link" << "Standard Serial over Bluetooth link";
    // The port asked about is COM5, and "(COM15)" is not its ending, so the name stays whole. A
    // bare search for the digits at the end would cut it wrongly.
    QTest::newRow("another port appended") << "Prolific USB-to-Serial (COM15)" << "Prolific USB-to-Serial (COM15)";
    QTest::newRow("the port alone") << "COM5" << "";
    QTest::newRow("nothing known") << "" << "";
}

void TestPortDiscovery::device_description_drops_the_port()
{
    QFETCH(QString, friendly_name);
    QFETCH(QString, description);

    QCOMPARE(QString::fromStdString(device_description(friendly_name.toStdString(), "COM5")), description);
}

void TestPortDiscovery::unix_candidates_follow_dev_listing_data()
{
    QTest::addColumn<OsKind>("os");
    QTest::addColumn<QString>("name_pattern");
    QTest::addColumn<QStringList>("own_candidates");
    // "tty", then an ASCII letter: /dev/ttyS0 is a candidate, /dev/tty0 is not.
    // Own names are made in the order b, c, a: neither it nor its reverse is sorted.
    QTest::newRow("linux or cygwin")
        << OsKind::linux_or_cygwin << "^tty[A-Za-z]"
        << QStringList{own_name("ttyFAKE%1b"), own_name("ttyFAKE%1c"), own_name("ttyFAKE%1a")};
    QTest::newRow("macos") << OsKind::macos << "^tty\\."
                           << QStringList{own_name("tty.FAKE%1b"), own_name("tty.FAKE%1c"),
                                          own_name("tty.FAKE%1a")};
}

void TestPortDiscovery::unix_candidates_follow_dev_listing()
{
    QFETCH(OsKind, os);
    QFETCH(QString, name_pattern);
    QFETCH(QStringList, own_candidates);

    const bool root = geteuid() == 0;
    std::vector<std::unique_ptr<FakeScanner>> own_ports;
    // The extra name has a digit after "tty", so it must not become a candidate, although it lies
    // in the same folder as the others.
    if (root)
        own_ports = published_ports(own_candidates + QStringList{own_name("tty0FAKE%1")});

    const QStringList candidates = qt_list(port_candidates(os));
    // Equal lists mean the same names in the same order. Both sides read /dev for themselves, so a
    // device that comes or goes in between would make them differ.
    QCOMPARE(candidates, dev_listing(QRegularExpression(name_pattern)));
    // On a machine without matching devices both lists are empty and equal; the published names
    // make sure that something was really found.
    if (root) {
        for (const auto& name : own_candidates)
            QVERIFY2(candidates.contains("/dev/" + name), qPrintable(name));
    }
}

void TestPortDiscovery::ports_that_fail_to_open_are_left_out_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("opening");
    QTest::addColumn<QStringList>("expected");
    // The ports that open are given in another order than the candidates, to show that the result
    // follows the candidates.
    QTest::newRow("all open, order kept") << QStringList{"COM12", "COM3", "COM7"}
                                          << QStringList{"COM3", "COM7", "COM12"}
                                          << QStringList{"COM12", "COM3", "COM7"};
    QTest::newRow("failures in between") << QStringList{"COM1", "COM2", "COM3", "COM4"}
                                         << QStringList{"COM2", "COM4"}
                                         << QStringList{"COM2", "COM4"};
    QTest::newRow("none opens") << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"} << QStringList{}
                                << QStringList{};
    // COM1 would open, but it was never a candidate, so it is neither probed nor listed.
    QTest::newRow("no candidates") << QStringList{} << QStringList{"COM1"} << QStringList{};
}

void TestPortDiscovery::ports_that_fail_to_open_are_left_out()
{
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, opening);
    QFETCH(QStringList, expected);

    // The probes may run on several threads at once, and they all append to the same list.
    std::mutex mutex;
    QStringList probed;
    const auto opens = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        probed.append(QString::fromStdString(name));
        return opening.contains(QString::fromStdString(name));
    };

    QCOMPARE(qt_list(serial_ports(std_list(candidates), opens)), expected);
    // Each once, in whatever order the probes ran.
    probed.sort();
    // Sorted lists are equal only if each candidate was probed exactly once: a second probe or a
    // missing one changes the length.
    candidates.sort();
    QCOMPARE(probed, candidates);
}

// A port that takes seconds to fail an open (a Bluetooth one on Windows):
// every probe here waits until all have started, which they do only if none
// waits for another to end.
void TestPortDiscovery::a_slow_port_holds_up_no_other()
{
    const std::vector<std::string> candidates{"COM3", "COM4", "COM5", "COM7"};
    std::mutex mutex;
    std::condition_variable started_all;
    std::size_t started = 0;
    const auto opens = [&](const std::string& name) {
        std::unique_lock lock(mutex);
        // The last of the four probes to arrive wakes the others.
        if (++started == candidates.size()) {
            started_all.notify_all();
        }
        // Waiting releases the mutex, which lets the next probe in to raise the count. Were the
        // probes run one after another, the first would wait with the count at 1 until the 5 s
        // were over and return false, so the test would fail rather than hang.
        const bool others_ran = started_all.wait_for(lock, 5s, [&] { return started == candidates.size(); });
        // COM4 fails even when all have started, so the result also shows that a gap does not
        // disturb the order of the rest.
        return others_ran && name != "COM4";
    };

    QCOMPARE(serial_ports(candidates, opens), (std::vector<std::string>{"COM3", "COM5", "COM7"}));
}

void TestPortDiscovery::busy_port_is_left_out()
{
    FakeScanner scanner;
    std::string port = scanner.path();
    if (geteuid() == 0) {
        // Where a device name can be made, try the path the operator would see.
        port = "/dev/ttyFAKE" + std::to_string(getpid());
        scanner.publish_link(port);
    }
    const std::vector<std::string> candidates{port};

    // First the port has to be found while it is free; otherwise the empty list at the end would
    // prove nothing.
    QCOMPARE(serial_ports(candidates, port_opens), candidates);
    // The probe let go of the port, so a second probe finds it free too.
    QCOMPARE(serial_ports(candidates, port_opens), candidates);

    QSerialPort holder(QString::fromStdString(port));
    // Opening it here is checked on its own, so that the empty result below comes from a port
    // known to be held. The holder keeps it until the test ends.
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QVERIFY(serial_ports(candidates, port_opens).empty());
}

void TestPortDiscovery::unlistable_device_folder_gives_no_candidates()
{
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "no-such-dev";
    for (OsKind os : {OsKind::linux_or_cygwin, OsKind::macos}) {
        // A folder that cannot be listed gives an empty list and no exception, unlike an
        // unsupported platform.
        QVERIFY(port_candidates(os, missing).empty());
    }
}

void TestPortDiscovery::unsupported_platform_fails()
{
    try {
        port_candidates(OsKind::other);
        // Reached only if nothing was thrown; QFAIL then ends the test.
        QFAIL("no candidates expected");
    } catch (const UnsupportedPlatform& error) {
        QCOMPARE(error.what(), "Unsupported platform");
    }
    // The whole search passes the exception on instead of returning an empty list, which would
    // look like a machine without ports.
    QVERIFY_THROWS_EXCEPTION(UnsupportedPlatform, ports_that_open({OsKind::other}));
}

void TestPortDiscovery::stable_names_stand_for_their_devices_data()
{
    QTest::addColumn<QStringList>("links");  // "name>device" in the stable folder; none: no folder
    QTest::addColumn<QStringList>("listed");  // "name|device" for ttyUSB0 and ttyUSB1
    const QStringList as_they_are{"ttyUSB0|ttyUSB0", "ttyUSB1|ttyUSB1"};
    QTest::newRow("no stable folder") << QStringList() << as_they_are;
    // The link leads to ttyUSB1, so that port is shown by its stable name and keeps its device;
    // ttyUSB0 has no link and goes by its device name in both places.
    QTest::newRow("a link to the second") << QStringList{"usb-A>ttyUSB1"}
                                          << QStringList{"ttyUSB0|ttyUSB0", "by-id/usb-A|ttyUSB1"};
    // Its target is not among the devices, so it neither adds a port nor renames one.
    QTest::newRow("a dangling link") << QStringList{"usb-gone>ttyUSB9"} << as_they_are;
    // usb-B is made first, yet usb-A gives the name, so the order of the names decides and not
    // that of their making.
    QTest::newRow("two links to one device: the first by name")
        << QStringList{"usb-B>ttyUSB0", "usb-A>ttyUSB0"} << QStringList{"by-id/usb-A|ttyUSB0", "ttyUSB1|ttyUSB1"};
}

// Links made as udev makes them, relative to their folder. A remembered name
// is found by its stable name and by its device name alike.
void TestPortDiscovery::stable_names_stand_for_their_devices()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, listed);
    QTemporaryDir root;
    const QDir dev(root.path());
    for (const char* device : {"ttyUSB0", "ttyUSB1"}) {
        // Empty plain files are enough to stand for the devices, as nothing here opens them as
        // ports.
        QFile file(dev.filePath(device));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Made only when the row has links, so the first row runs with the folder missing altogether.
    if (!links.isEmpty()) {
        QVERIFY(dev.mkdir("by-id"));
    }
    for (const QString& link : links) {
        const QStringList parts = link.split('>');
        // The target is resolved from the folder the link lies in: "../ttyUSB1" inside by-id leads
        // back to the device beside that folder.
        QVERIFY(QFile::link("../" + parts[1], dev.filePath("by-id/" + parts[0])));
    }

    const std::vector<ListedPort> ports =
        with_stable_names({dev.filePath("ttyUSB0").toStdString(), dev.filePath("ttyUSB1").toStdString()},
                          dev.filePath("by-id").toStdString());

    QStringList shown;
    for (const ListedPort& port : ports) {
        // Shown relative to the temporary folder, whose path differs from run to run, so that the
        // rows can hold fixed text.
        shown << dev.relativeFilePath(QString::fromStdString(port.name)) + "|"
                     + dev.relativeFilePath(QString::fromStdString(port.device));
        QVERIFY(lists(ports, port.name) && lists(ports, port.device));
    }
    QCOMPARE(shown, listed);
    // A name that was never given must not be found, which rules out a look-up that says yes to
    // everything.
    QVERIFY(!lists(ports, dev.filePath("ttyUSB2").toStdString()));
}

// Runs with a QCoreApplication only: these tests show no widget, so no display is needed.
QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "test_port_discovery.moc"
