/*
 * Presses the buttons of the Wi-Fi configuration dialog and checks which message boxes come up and
 * which command bytes end up queued for the reader. A DialogHost holds the main window, the shared
 * state and the refs, and each open() adds a copy of the dialog and turns the refs to it. The
 * tests therefore reach the newest copy through host.refs and an older one through its own
 * pointer. The later tests press buttons of the older copy to show that they act on the newest, or
 * on nothing once that is deleted.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "dialog_fixture.h"
#include "gui/scanner/wifi_config_dialog.h"

namespace {

// Written in the form in which boxes_during reports a box, and compared whole, so a change of
// wording in the dialog has to be made here too.
const QString credentials_box = "Info! | Falta SSID o contraseña!";
const QString url_box = "Información! | Falta URL!";

QWidget* open(DialogHost& host)
{
    return open_wifi_configuration(&host.main_window, host.state, host.refs, host.link_signals);
}

// Something already sent, so that a command queued while a box is up would show.
void take_earlier_command(DialogHost& host)
{
    host.state.pending.queue_command("AA", CommandKind::set_url);
    // Taking the command leaves the queue empty again, so whatever host.queued() shows later comes
    // from the press under test.
    host.state.pending.take();
}

}  // namespace

class TestWifiConfigDialog : public QObject {
    Q_OBJECT

private slots:
    void opening_shows_the_start_texts_and_masks_the_password()
    {
        DialogHost host;
        open(host);

        QCOMPARE(host.refs.wifi_status->text(), "");
        QCOMPARE(host.refs.set_url_status->text(), " ");
        QCOMPARE(host.refs.post_url_status->text(), " ");
        QCOMPARE(host.refs.pw->echoMode(), QLineEdit::Password);
        QCOMPARE(host.refs.ssid->echoMode(), QLineEdit::Normal);
    }

    // The texts go out as typed, whatever the box says; a box comes first, at
    // most one per press, and nothing is queued while it is up.
    void commands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QByteArray>("queued");

        QTest::newRow("Set WiFi, both empty") << "Set WiFi" << "" << "" << "" << QStringList{credentials_box}
                                              << QByteArray("S:,P:|");
        // Blanks alone count as missing and bring the box, yet they are sent untrimmed: three
        // blanks give "S:   ,P:secret|".
        QTest::newRow("Set WiFi, name of blanks") << "Set WiFi" << "   " << "secret" << ""
                                                  << QStringList{credentials_box} << QByteArray("S:   ,P:secret|");
        QTest::newRow("Set WiFi, password of blanks") << "Set WiFi" << "Clinic" << " \t" << ""
                                                      << QStringList{credentials_box} << QByteArray("S:Clinic,P: \t|");
        QTest::newRow("Set WiFi, blanks at both ends kept") << "Set WiFi" << " Clinic " << " pw " << ""
                                                            << QStringList() << QByteArray("S: Clinic ,P: pw |");
        // The commas and bars that separate the parts of a command are not escaped inside a text:
        // "a,P:b|" and "c|d,e" go out as they are.
        QTest::newRow("Set WiFi, comma and bar inside") << "Set WiFi" << "a,P:b|" << "c|d,e" << ""
                                                        << QStringList() << QByteArray("S:a,P:b|,P:c|d,e|");
        // The last literal is split because a hex escape takes in every hex digit after it:
        // "\xB1a" would be read as one number.
        QTest::newRow("Set WiFi, UTF-8") << "Set WiFi" << "Año" << "contraseña" << "" << QStringList()
                                         << QByteArray("S:A\xC3\xB1o,P:contrase\xC3\xB1" "a|");
        QTest::newRow("Set URL, empty") << "Set URL" << "" << "" << "" << QStringList{url_box}
                                        << QByteArray("URL:|");
        QTest::newRow("Set URL, blanks only") << "Set URL" << "" << "" << "  " << QStringList{url_box}
                                              << QByteArray("URL:  |");
        QTest::newRow("Set URL, blanks, comma, bar and UTF-8 kept")
            << "Set URL" << "" << "" << " http://h/a,b|c?q=ñ " << QStringList()
            << QByteArray("URL: http://h/a,b|c?q=\xC3\xB1 |");
        // The scan command takes nothing from the fields, so empty ones bring no box.
        QTest::newRow("Scan") << "Scan WiFi" << "" << "" << "" << QStringList() << QByteArray("WS");
    }

    void commands()
    {
        QFETCH(QString, button);
        QFETCH(QString, ssid);
        QFETCH(QString, pw);
        QFETCH(QString, url);
        QFETCH(QStringList, boxes);
        QFETCH(QByteArray, queued);
        DialogHost host;
        QWidget* dialog = open(host);
        host.refs.ssid->setText(ssid);
        host.refs.pw->setText(pw);
        host.refs.url->setText(url);
        take_earlier_command(host);
        // A value that no queue would give: if the callback never ran, the comparison with an
        // empty array fails instead of passing by chance.
        QByteArray queued_while_box_up = "not seen";

        const QStringList shown = boxes_during([&] { press(dialog, button); },
                                               [&] { queued_while_box_up = host.queued(); });

        QCOMPARE(shown, boxes);
        if (!boxes.isEmpty()) {
            QCOMPARE(queued_while_box_up, QByteArray());
        }
        QCOMPARE(host.queued(), queued);
    }

    void scan_empties_the_list_of_the_copy_opened_last()
    {
        DialogHost host;
        QWidget* older = open(host);
        open(host);
        host.refs.wscr->setPlainText("3 networks found\n1 old\n");

        // The button belongs to the older copy, but the scanning text goes to the list of the
        // newest, replacing what stood there; the older list stays empty.
        press(older, "Scan WiFi");

        QCOMPARE(host.refs.wscr->toPlainText(), "wifi Scanning......\n");
        QVERIFY(older->findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
    }

    void set_buttons_send_what_the_copy_opened_last_holds()
    {
        DialogHost host;
        QWidget* older = open(host);
        // Without a name findChild gives some line edit of the older copy; its text must not turn
        // up in either command below.
        older->findChild<QLineEdit*>()->setText("older");
        open(host);
        host.refs.ssid->setText("Clinic");
        host.refs.pw->setText("pw");
        host.refs.url->setText("http://h/");

        press(older, "Set WiFi");
        QCOMPARE(host.queued(), QByteArray("S:Clinic,P:pw|"));
        press(older, "Set URL");
        QCOMPARE(host.queued(), QByteArray("URL:http://h/|"));
    }

    void buttons_after_the_copy_opened_last_is_closed_do_nothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Scan WiFi") << "Scan WiFi";
        QTest::newRow("Set WiFi") << "Set WiFi";
        QTest::newRow("Set URL") << "Set URL";
    }

    void buttons_after_the_copy_opened_last_is_closed_do_nothing()
    {
        QFETCH(QString, button);
        DialogHost host;
        QWidget* older = open(host);
        // Deleting the newest copy leaves the refs with no dialog to stand for, while the older
        // one is still up with working buttons.
        delete open(host);
        take_earlier_command(host);

        // The fields are empty, which would bring a box for either Set button if a newest copy
        // were open; here even the box stays away.
        QCOMPARE(boxes_during([&] { press(older, button); }), QStringList());

        QCOMPARE(host.queued(), QByteArray());
        QVERIFY(older->findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TestWifiConfigDialog)
#include "test_wifi_config_dialog.moc"
