#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QtTest>

#include <functional>
#include <map>

#include "dialog_fixture.h"
#include "quiet_dashboard.h"
#include "gui/scanner/device_config_dialog.h"
#include "gui/scanner/port_dialog.h"
#include "gui/scanner/wifi_config_dialog.h"
#include "link/auto_connect.h"
#include "link/device_link.h"
#include "link/port_watcher.h"
#include "readings/dashboard.h"

namespace {

constexpr int timeout_ms = 5000;

// Plays the reader: calls from a thread of its own while the GUI thread runs events.
bool run_on_reader_thread(const std::function<void()>& work)
{
    QThread* thread = QThread::create(work);
    thread->start();
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, timeout_ms)) {
        return false;  // left running: destroying it now would abort the test
    }
    delete thread;
    return true;
}

// The three dialogs the reader answers, each opened once on one host.
struct OpenDialogs : DialogHost {
    QuietDashboard dashboard;
    DeviceLink link{link_context(state, dashboard, link_signals)};
    PortWatcher watcher{{.os = OsKind::windows}};
    AutoConnect connector{link, watcher, QDir::temp().filePath("kelvaro_test_link_signals.ini")};
    QWidget* device = open_device_configuration(&main_window, state, refs, link_signals);
    QWidget* wifi = open_wifi_configuration(&main_window, state, refs, link_signals);
    QWidget* port = open_port_dialog(&main_window, state, connector, refs, link_signals);
};

QString text_of(const QPointer<QLabel>& label) { return label->text(); }

}  // namespace

Q_DECLARE_METATYPE(CommandKind)

class TestLinkSignals : public QObject {
    Q_OBJECT

private slots:
    // Each event, sent from a reader thread, shows in its element in the
    // edition's words; the scan list takes the scanner's Latin-1 bytes.
    void events_reach_the_elements()
    {
        OpenDialogs d;
        QVERIFY(run_on_reader_thread([&] {
            d.link_signals.port_connected();
            d.link_signals.configuration_answered();
            d.link_signals.write_acknowledged(false);
            d.link_signals.alarm_read(380);
            d.link_signals.wifi_state(false);
            d.link_signals.url_accepted();
            d.link_signals.posted();
            d.link_signals.scan_line("3 networks found\n");
            d.link_signals.scan_line("caf\xe9");
            d.link_signals.scan_failed();
        }));

        QCOMPARE(text_of(d.refs.portcon), "Connected");
        QCOMPARE(text_of(d.refs.rdcs), "Success");
        QCOMPARE(text_of(d.refs.wdcs), "Fail");
        QCOMPARE(d.refs.e1->text(), "38.0");
        QCOMPARE(text_of(d.refs.wifi_status), "Disconnected");
        QCOMPARE(text_of(d.refs.set_url_status), "Success");
        QCOMPARE(text_of(d.refs.post_url_status), "Post");
        QCOMPARE(d.refs.wscr->toPlainText(), "3 networks found\n\ncafé\nPlease set SSID manually\n");
    }

    // A command sent empties the five status fields; a burst empties the
    // post status only.
    void sending_and_bursts_empty_status_fields()
    {
        OpenDialogs d;
        for (QLabel* field : {d.refs.rdcs.data(), d.refs.wdcs.data(), d.refs.wifi_status.data(),
                              d.refs.set_url_status.data(), d.refs.post_url_status.data()}) {
            field->setText("old");
        }
        QVERIFY(run_on_reader_thread([&] { d.link_signals.burst_completed(); }));
        QCOMPARE(text_of(d.refs.post_url_status), "");
        QCOMPARE(text_of(d.refs.rdcs), "old");

        QVERIFY(run_on_reader_thread([&] { d.link_signals.command_sent(); }));
        for (QLabel* field : {d.refs.rdcs.data(), d.refs.wdcs.data(), d.refs.wifi_status.data(),
                              d.refs.set_url_status.data()}) {
            QCOMPARE(field->text(), "");
        }
    }

    void a_command_not_sent_fails_in_its_field_data()
    {
        QTest::addColumn<CommandKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::newRow("Read") << CommandKind::read_configuration << "rdcs";
        QTest::newRow("Write") << CommandKind::write_configuration << "wdcs";
        QTest::newRow("Scan WiFi") << CommandKind::scan_wifi << "wifi_status";
        QTest::newRow("Set WiFi") << CommandKind::set_wifi << "wifi_status";
        QTest::newRow("Set URL") << CommandKind::set_url << "set_url_status";
        QTest::newRow("the connection's own read") << CommandKind::connection_read << "";
    }

    // Reported on the main thread, where the link gives a command up.
    void a_command_not_sent_fails_in_its_field()
    {
        QFETCH(CommandKind, kind);
        QFETCH(QString, field);
        OpenDialogs d;
        const std::map<QString, QLabel*> fields{{"rdcs", d.refs.rdcs}, {"wdcs", d.refs.wdcs},
                                                {"wifi_status", d.refs.wifi_status},
                                                {"set_url_status", d.refs.set_url_status},
                                                {"post_url_status", d.refs.post_url_status}};
        for (const auto& [name, label] : fields) {
            label->setText("old");
        }

        d.link_signals.command_failed(kind);

        for (const auto& [name, label] : fields) {
            QCOMPARE(label->text(), name == field ? "Fail" : "old");
        }
    }

    // Only the copy opened last takes an update; once it is closed, none
    // does, though an older copy is still open.
    void only_the_copy_opened_last_is_updated()
    {
        DialogHost host;
        QWidget* older = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        QWidget* newer = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        auto* older_entry = older->findChild<QLineEdit*>();

        QVERIFY(run_on_reader_thread([&] { host.link_signals.alarm_read(375); }));
        QCOMPARE(host.refs.e1->text(), "37.5");
        QCOMPARE(older_entry->text(), "");

        delete newer;
        QVERIFY(host.refs.e1.isNull() && host.refs.rdcs.isNull());
        QVERIFY(run_on_reader_thread([&] {
            host.link_signals.alarm_read(380);
            host.link_signals.configuration_answered();
        }));
        QCOMPARE(older_entry->text(), "");
        for (QLabel* field : older->findChildren<QLabel*>()) {
            QVERIFY(field->text() != "Success");
        }
    }

    // Entries arriving leave the operator's view where it is; the end of the
    // list scrolls it to the last entry.
    void only_end_of_scan_list_scrolls()
    {
        DialogHost host;
        open_wifi_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        QVERIFY(QTest::qWaitForWindowExposed(host.refs.wscr->window()));
        QScrollBar* bar = host.refs.wscr->verticalScrollBar();

        QVERIFY(run_on_reader_thread([&] {
            for (int i = 0; i < 50; ++i) {
                host.link_signals.scan_line("entry");
            }
        }));
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        QVERIFY(run_on_reader_thread([&] { host.link_signals.scan_complete(); }));
        QCOMPARE(bar->value(), bar->maximum());
    }
};

QTEST_MAIN(TestLinkSignals)
#include "test_link_signals.moc"
