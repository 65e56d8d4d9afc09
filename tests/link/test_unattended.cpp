// The console left alone at an entrance: the remembered port opened at
// start-up, a scanner unplugged and back reopened by itself, through the fake
// scanner published under a /dev name and a real store.
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <string>

#include "link/auto_connect.h"
#include "link/link_settings.h"
#include "link/port_watcher.h"
#include "reader_rig.h"

namespace {

// The port names the console lists need root to be made in /dev.
std::string fake_port_name(const char* suffix)
{
    return "/dev/ttyFAKE" + std::to_string(getpid()) + suffix;
}

bool console_wrote(FakeScanner& fake, std::string_view bytes, int within_ms)
{
    return QTest::qWaitFor([&] { return fake.received().find(bytes) != std::string::npos; }, within_ms);
}

bool stored_rows_reach(std::size_t count)
{
    return QTest::qWaitFor([&] { return all_rows().size() >= count; }, timeout_ms);
}

QString last_com_colour(const Log& log)
{
    const QStringList colours = log.entries().filter("com:");
    return colours.isEmpty() ? QString() : colours.last();
}

// A console's link on the fake scanner, with the settings file given and the
// ports watched as on Linux.
struct Unattended {
    explicit Unattended(const std::string& port) : port(port) {}

    void start(const QByteArray* settings)
    {
        if (settings) {
            c.folder.write_file(link_settings_file, *settings);
        }
        database_creation();
        connector = std::make_unique<AutoConnect>(c.link, watcher);
    }

    std::string port;
    Connection c;
    PortWatcher watcher{{.os = OsKind::linux_or_cygwin}};
    std::unique_ptr<AutoConnect> connector;
};

const QByteArray names_the_port = "[link]\nport=%PORT%\n";

}  // namespace

class TestUnattended : public QObject {
    Q_OBJECT

private slots:
    void init();

    void settings_at_start_up_data();
    void settings_at_start_up();
    void ok_remembers_the_port_data();
    void ok_remembers_the_port();
    void restart_opens_the_remembered_port();
    void ports_are_probed_only_while_needed();
    void command_left_waiting_data();
    void command_left_waiting();
};

void TestUnattended::init()
{
    if (geteuid() != 0) {
        QSKIP("needs root to give the fake port a name in /dev");
    }
}

void TestUnattended::settings_at_start_up_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("there_at_start");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("reopened");

    QTest::newRow("no file") << false << QByteArray() << true << false << false;
    QTest::newRow("empty file") << true << QByteArray() << true << false << false;
    QTest::newRow("garbage") << true << QByteArray("\xff\xfe[\x01link]]\n==port\n\x80\n", 19) << true << false
                             << false;
    QTest::newRow("a port that is not there") << true << QByteArray("[link]\nport=/dev/ttyFAKEnowhere\n") << true
                                              << false << false;
    QTest::newRow("the port") << true << names_the_port << true << true << true;
    QTest::newRow("the port, plugged in later") << true << names_the_port << false << true << true;
    QTest::newRow("reconnect=false") << true << names_the_port + "reconnect=false\n" << true << true << false;
}

// Opened or not at start-up; once opened, a burst is stored; then unplugged
// and back under the same name, reopened by itself within 2 s (or not), and
// the next burst stored with no click.
void TestUnattended::settings_at_start_up()
{
    QFETCH(bool, file);
    QFETCH(QByteArray, settings);
    QFETCH(bool, there_at_start);
    QFETCH(bool, opened);
    QFETCH(bool, reopened);
    Unattended u(fake_port_name("u"));
    FakeScanner& fake = u.c.fake;
    settings.replace("%PORT%", QByteArray::fromStdString(u.port));
    if (there_at_start) {
        fake.publish_link(u.port);
    } else {
        fake.unplug();
    }
    u.start(file ? &settings : nullptr);
    if (!there_at_start) {
        QTest::qWait(1000);
        fake.plug_in();
        fake.publish_link(u.port);
    }

    QCOMPARE(console_wrote(fake, READ_REQUEST, 2500), opened);
    if (!opened) {
        return;
    }
    QVERIFY(fake.send(bytes(burst)));
    QVERIFY(stored_rows_reach(1));

    fake.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(last_com_colour(u.c.log), "com:red", timeout_ms);
    QTest::qWait(1000);
    QCOMPARE(last_com_colour(u.c.log), "com:red");
    fake.clear_received();
    fake.plug_in();

    QCOMPARE(console_wrote(fake, READ_REQUEST, 2000), reopened);
    if (!reopened) {
        return;
    }
    QVERIFY(fake.send(bytes(burst)));
    QVERIFY(stored_rows_reach(2));
    QCOMPARE(last_com_colour(u.c.log), "com:yellow");
}

void TestUnattended::ok_remembers_the_port_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("reconnect");

    QTest::newRow("no file") << false << QByteArray() << true;
    QTest::newRow("another port") << true << QByteArray("[link]\nport=COM3\n") << true;
    QTest::newRow("reconnect=false kept") << true << QByteArray("[link]\nport=COM3\nreconnect=false\n") << false;
    QTest::newRow("garbage") << true << QByteArray("\xff\xfe[\x01link]]\n", 11) << true;
}

// OK on the port writes it, keeps the other key, and starts one reader only
// while that reader holds the port.
void TestUnattended::ok_remembers_the_port()
{
    QFETCH(bool, file);
    QFETCH(QByteArray, before);
    QFETCH(bool, reconnect);
    Unattended u(fake_port_name("ok"));
    u.c.fake.publish_link(u.port);
    u.start(file ? &before : nullptr);

    u.connector->choose(u.port);
    QVERIFY(console_wrote(u.c.fake, READ_REQUEST, timeout_ms));
    QVERIFY(!u.c.link.start(u.port));

    const LinkSettings after = read_link_settings(u.c.folder.file(link_settings_file));
    QCOMPARE(after.port, u.port);
    QCOMPARE(after.reconnect, reconnect);
    QSettings ini(u.c.folder.file(link_settings_file), QSettings::IniFormat);
    QStringList expected_keys{"link/port"};
    if (!reconnect) {
        expected_keys << "link/reconnect";
    }
    QCOMPARE(ini.allKeys(), expected_keys);
}

// The whole console, started again in a folder whose kelvaro.ini names the
// port: it opens the port by itself and stores the scanner's next burst.
void TestUnattended::restart_opens_the_remembered_port()
{
    WorkingFolder folder;
    folder.add_pictures();
    FakeScanner fake;
    const std::string port = fake_port_name("restart");
    fake.publish_link(port);
    folder.write_file(link_settings_file, "[link]\nport=" + QByteArray::fromStdString(port) + "\n");

    QProcess console;
    console.setWorkingDirectory(folder.path());
    console.start(QCoreApplication::applicationDirPath() + "/exit_probe", {"menu"});
    QVERIFY(console.waitForReadyRead(15000));
    QVERIFY(fake.wait_for(READ_REQUEST, std::chrono::seconds(10)));
    QVERIFY(fake.send(bytes(burst)));
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += console.readAllStandardOutput()).contains("row:"), timeout_ms);

    console.write("exit\n");
    QVERIFY(console.waitForFinished(5000));
    QCOMPARE(all_rows().size(), std::size_t{1});
}

// Probing opens every free port for a moment, which other devices on serial
// lines may notice: no probes while the console is on its port and no dialog
// wants the list.
void TestUnattended::ports_are_probed_only_while_needed()
{
    Unattended u(fake_port_name("idle"));
    u.c.fake.publish_link(u.port);
    QSignalSpy listings(&u.watcher, &PortWatcher::ports_listed);
    QByteArray settings = names_the_port;
    settings.replace("%PORT%", QByteArray::fromStdString(u.port));
    u.start(&settings);
    QVERIFY(console_wrote(u.c.fake, READ_REQUEST, 2500));
    QVERIFY(listings.size() > 0);

    QTest::qWait(2 * PortWatcher::interval_ms);
    listings.clear();
    QTest::qWait(3 * PortWatcher::interval_ms);
    QCOMPARE(listings.size(), 0);

    auto dialog_list = std::make_unique<QObject>();
    u.watcher.add_interest(dialog_list.get());
    QTRY_VERIFY_WITH_TIMEOUT(listings.size() > 0, 2000);
    dialog_list.reset();
    QTest::qWait(2 * PortWatcher::interval_ms);
    listings.clear();
    QTest::qWait(3 * PortWatcher::interval_ms);
    QCOMPARE(listings.size(), 0);

    u.c.fake.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(listings.size() > 0, 2000);
}

void TestUnattended::command_left_waiting_data()
{
    QTest::addColumn<QByteArray>("more_settings");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("fails");
    QTest::newRow("reconnect=false: fails at once") << QByteArray("reconnect=false\n") << false << true;
    QTest::newRow("scanner not back in time: fails") << QByteArray() << false << true;
    QTest::newRow("scanner back: sent") << QByteArray() << true << false;
}

// A Set WiFi queued while the scanner is silent, then the cable pulled: it
// goes out once the scanner is back in time, and fails where it cannot.
void TestUnattended::command_left_waiting()
{
    QFETCH(QByteArray, more_settings);
    QFETCH(bool, back);
    QFETCH(bool, fails);
    Unattended u(fake_port_name("cmd"));
    FakeScanner& fake = u.c.fake;
    fake.publish_link(u.port);
    QByteArray settings = names_the_port + more_settings;
    settings.replace("%PORT%", QByteArray::fromStdString(u.port));
    u.start(&settings);
    QVERIFY(console_wrote(fake, READ_REQUEST, 2500));
    const std::string command = encode_credentials("net", "secret");
    u.c.state.pending.queue_command(to_hex_text(command), CommandKind::set_wifi);

    fake.unplug();
    if (back) {
        QTest::qWait(500);
        fake.clear_received();
        fake.plug_in();
        QVERIFY(console_wrote(fake, READ_REQUEST, 2000));
        QVERIFY(fake.send("hello\n"));
        QVERIFY(console_wrote(fake, command, timeout_ms));
    }
    const QString failed = QString("failed:%1").arg(static_cast<int>(CommandKind::set_wifi));
    const int within_ms = more_settings.isEmpty() ? AutoConnect::command_wait_ms + 2000 : 2000;
    QCOMPARE(QTest::qWaitFor([&] { return u.c.log.contains(failed); }, within_ms), fails);
}

QTEST_MAIN(TestUnattended)
#include "test_unattended.moc"
