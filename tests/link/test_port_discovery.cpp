#include <QDirIterator>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_scanner.h"
#include "link/port_candidates.h"
#include "link/port_list.h"
#include "link/serial_ports.h"

Q_DECLARE_METATYPE(OsKind)

namespace {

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
    std::vector<std::unique_ptr<FakeScanner>> ports;
    for (const auto& name : names) {
        ports.push_back(std::make_unique<FakeScanner>());
        ports.back()->publish_link(("/dev/" + name).toStdString());
    }
    return ports;
}

QString own_name(const QString& pattern)
{
    return pattern.arg(getpid());
}

}  // namespace

class TestPortDiscovery : public QObject {
    Q_OBJECT

private slots:
    void windows_candidates_go_by_number();
    void unix_candidates_follow_dev_listing_data();
    void unix_candidates_follow_dev_listing();
    void ports_that_fail_to_open_are_left_out_data();
    void ports_that_fail_to_open_are_left_out();
    void busy_port_is_left_out();
    void unlistable_device_folder_gives_no_candidates();
    void unsupported_platform_fails();
    void stable_names_stand_for_their_devices_data();
    void stable_names_stand_for_their_devices();
};

void TestPortDiscovery::windows_candidates_go_by_number()
{
    const QStringList names = qt_list(port_candidates(OsKind::windows));

    QCOMPARE(names.size(), 256);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(names[i], QString("COM%1").arg(i + 1));
    QVERIFY(names.indexOf("COM3") < names.indexOf("COM12"));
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
    if (root)
        own_ports = published_ports(own_candidates + QStringList{own_name("tty0FAKE%1")});

    const QStringList candidates = qt_list(port_candidates(os));
    QCOMPARE(candidates, dev_listing(QRegularExpression(name_pattern)));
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
    QTest::newRow("all open, order kept") << QStringList{"COM12", "COM3", "COM7"}
                                          << QStringList{"COM3", "COM7", "COM12"}
                                          << QStringList{"COM12", "COM3", "COM7"};
    QTest::newRow("failures in between") << QStringList{"COM1", "COM2", "COM3", "COM4"}
                                         << QStringList{"COM2", "COM4"}
                                         << QStringList{"COM2", "COM4"};
    QTest::newRow("none opens") << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"} << QStringList{}
                                << QStringList{};
    QTest::newRow("no candidates") << QStringList{} << QStringList{"COM1"} << QStringList{};
}

void TestPortDiscovery::ports_that_fail_to_open_are_left_out()
{
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, opening);
    QFETCH(QStringList, expected);

    QStringList probed;
    const auto opens = [&](const std::string& name) {
        probed.append(QString::fromStdString(name));
        return opening.contains(QString::fromStdString(name));
    };

    QCOMPARE(qt_list(serial_ports(std_list(candidates), opens)), expected);
    QCOMPARE(probed, candidates);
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

    QCOMPARE(serial_ports(candidates, port_opens), candidates);
    // The probe let go of the port, so a second probe finds it free too.
    QCOMPARE(serial_ports(candidates, port_opens), candidates);

    QSerialPort holder(QString::fromStdString(port));
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QVERIFY(serial_ports(candidates, port_opens).empty());
}

void TestPortDiscovery::unlistable_device_folder_gives_no_candidates()
{
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "no-such-dev";
    for (OsKind os : {OsKind::linux_or_cygwin, OsKind::macos}) {
        QVERIFY(port_candidates(os, missing).empty());
    }
}

void TestPortDiscovery::unsupported_platform_fails()
{
    try {
        port_candidates(OsKind::other);
        QFAIL("no candidates expected");
    } catch (const UnsupportedPlatform& error) {
        QCOMPARE(error.what(), "Unsupported platform");
    }
    QVERIFY_THROWS_EXCEPTION(UnsupportedPlatform, ports_that_open({OsKind::other}));
}

void TestPortDiscovery::stable_names_stand_for_their_devices_data()
{
    QTest::addColumn<QStringList>("links");  // "name>device" in the stable folder; none: no folder
    QTest::addColumn<QStringList>("listed");  // "name|device" for ttyUSB0 and ttyUSB1
    const QStringList as_they_are{"ttyUSB0|ttyUSB0", "ttyUSB1|ttyUSB1"};
    QTest::newRow("no stable folder") << QStringList() << as_they_are;
    QTest::newRow("a link to the second") << QStringList{"usb-A>ttyUSB1"}
                                          << QStringList{"ttyUSB0|ttyUSB0", "by-id/usb-A|ttyUSB1"};
    QTest::newRow("a dangling link") << QStringList{"usb-gone>ttyUSB9"} << as_they_are;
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
        QFile file(dev.filePath(device));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (!links.isEmpty()) {
        QVERIFY(dev.mkdir("by-id"));
    }
    for (const QString& link : links) {
        const QStringList parts = link.split('>');
        QVERIFY(QFile::link("../" + parts[1], dev.filePath("by-id/" + parts[0])));
    }

    const std::vector<ListedPort> ports =
        with_stable_names({dev.filePath("ttyUSB0").toStdString(), dev.filePath("ttyUSB1").toStdString()},
                          dev.filePath("by-id").toStdString());

    QStringList shown;
    for (const ListedPort& port : ports) {
        shown << dev.relativeFilePath(QString::fromStdString(port.name)) + "|"
                     + dev.relativeFilePath(QString::fromStdString(port.device));
        QVERIFY(lists(ports, port.name) && lists(ports, port.device));
    }
    QCOMPARE(shown, listed);
    QVERIFY(!lists(ports, dev.filePath("ttyUSB2").toStdString()));
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "test_port_discovery.moc"
