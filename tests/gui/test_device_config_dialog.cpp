/*
 * Presses the boxes and buttons of the device configuration window and compares what is shown,
 * which codes the settings hold and which bytes are queued. One DialogHost supplies the main
 * window, state, widget references and signals for a whole test, so opening the window twice on it
 * shows what the copies have in common. A click changes check states and codes, Write turns the
 * stored codes and the alarm text into a frame, and host.queued() hands that frame to the test. Qt
 * Test runs a function once for each row of its _data partner, here with a fresh DialogHost every
 * time.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "dialog_fixture.h"
#include "gui/scanner/device_config_dialog.h"

namespace {

// ticked() reports in this order, so expected lists follow it and not the order of the clicks.
const QStringList box_names{"Celsius", "Fahrenheit", "Surface", "Body", "Counter"};

QStringList ticked(QWidget* dialog)
{
    QStringList on;
    for (const QString& name : box_names) {
        // The lookup result is used unchecked, so each name in box_names has to be a box of the
        // dialog passed in.
        if (child_with_text<QCheckBox>(dialog, name)->isChecked()) {
            on << name;
        }
    }
    return on;
}

// The text goes in through host.refs while the press goes to dialog, so the two could belong to
// different copies. Callers therefore pass the only copy or the one opened last.
void write_with(QWidget* dialog, DialogHost& host, const QString& alarm)
{
    host.refs.e1->setText(alarm);
    press(dialog, "Write Configuration");
}

}  // namespace

class TestDeviceConfigDialog : public QObject {
    Q_OBJECT

private slots:
    void opening_turns_every_box_off_and_keeps_the_codes()
    {
        DialogHost host;
        QWidget* older = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        press(older, "Celsius");
        press(older, "Counter");
        // The Celsius click left the unit at "00". Changing it to "01" without touching a box
        // means the value found after the second opening can only be the stored one.
        host.state.settings.update([](DeviceSettingsValues& settings) { settings.unit = "01"; });

        QWidget* newer = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);

        // The older copy had two boxes on, so opening another has to clear the boxes of copies
        // that are already open.
        QCOMPARE(ticked(older), QStringList());
        QCOMPARE(ticked(newer), QStringList());
        QVERIFY(host.refs.e1->text().isEmpty());
        QVERIFY(host.refs.rdcs->text().isEmpty() && host.refs.wdcs->text().isEmpty());
        // The codes outlive the boxes: "01" from the update and "02" from the Counter click remain
        // with nothing ticked.
        QCOMPARE(host.state.settings.snapshot().unit, "01");
        QCOMPARE(host.state.settings.snapshot().mode, "02");
        QCOMPARE(host.queued(), QByteArray());
    }

    // Clicks on the boxes (and on clear), alternating between two copies, from
    // empty codes; then Write with 37.5.
    void check_box_sequences_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("written");

        // Ticking Fahrenheit while Celsius is on leaves the unit at "00". The mode is still empty,
        // so Write queues nothing.
        QTest::newRow("Celsius, Fahrenheit: both on, Celsius kept")
            << QStringList{"Celsius", "Fahrenheit"} << QStringList{"Celsius", "Fahrenheit"} << "00" << ""
            << QByteArray();
        // The third click turns Celsius off while Fahrenheit is on, and the unit moves to "01".
        QTest::newRow("Celsius, Fahrenheit, untick Celsius")
            << QStringList{"Celsius", "Fahrenheit", "Celsius"} << QStringList{"Fahrenheit"} << "01" << ""
            << QByteArray();
        // The order of clicks matters: ticking Celsius second turns the Fahrenheit box off but
        // leaves the unit at "01". The frame follows the codes, not the boxes: 01 01 for unit and
        // mode, then 77 01 for 375 tenths (0x0177, low byte first).
        QTest::newRow("Fahrenheit, Celsius, Body: shows Celsius, sends Fahrenheit")
            << QStringList{"Fahrenheit", "Celsius", "Body"} << QStringList{"Celsius", "Body"} << "01" << "01"
            << QByteArray::fromHex("55AA09020101770184");
        QTest::newRow("Surface, Body: both on, Surface kept")
            << QStringList{"Surface", "Body"} << QStringList{"Surface", "Body"} << "" << "00" << QByteArray();
        // Celsius supplies the unit without which no frame would go out; the frame then shows the
        // mode moving from "00" to "01" once Surface is off.
        QTest::newRow("Surface, Body, untick Surface")
            << QStringList{"Celsius", "Surface", "Body", "Surface"} << QStringList{"Celsius", "Body"} << "00"
            << "01" << QByteArray::fromHex("55AA09020001770183");
        // Turning off the last mode box does not empty the mode: "02" stays and is sent.
        QTest::newRow("untick the only mode box")
            << QStringList{"Celsius", "Counter", "Counter"} << QStringList{"Celsius"} << "00" << "02"
            << QByteArray::fromHex("55AA09020002770184");
        QTest::newRow("clear, then Write sends the codes held before")
            << QStringList{"Celsius", "Body", "clear"} << QStringList() << "00" << "01"
            << QByteArray::fromHex("55AA09020001770183");
    }

    void check_box_sequences()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, shown);
        QFETCH(QString, unit);
        QFETCH(QString, mode);
        QFETCH(QByteArray, written);
        DialogHost host;
        QWidget* older = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        QWidget* newer = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);

        for (int i = 0; i < clicks.size(); ++i) {
            // The first click goes to the newer copy, the next to the older, and so on. In
            // Celsius, Counter, Counter the older copy ticks Counter and the newer one unticks it,
            // which works only if they share their states.
            press(i % 2 ? older : newer, clicks[i]);
        }

        QCOMPARE(ticked(older), shown);
        QCOMPARE(ticked(newer), shown);
        QCOMPARE(host.state.settings.snapshot().unit, unit.toStdString());
        QCOMPARE(host.state.settings.snapshot().mode, mode.toStdString());
        write_with(newer, host, "37.5");
        QCOMPARE(host.queued(), written);
    }

    // Tenths are the number times ten, truncated toward zero; a text that is
    // no number, or tenths outside 16 bits, queue nothing.
    void alarm_texts_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QByteArray>("written");

        // 37.5 gives 375 = 0x0177, written as 77 01. The last byte is the low byte of the sum of
        // those before it: 55+AA+09+02+00+01+77+01 = 0x183, so 83.
        const QByteArray tenths_375 = QByteArray::fromHex("55AA09020001770183");
        QTest::newRow("37.5") << "37.5" << tenths_375;
        QTest::newRow("38") << "38" << QByteArray::fromHex("55AA090200017C0188");
        // 375.6 tenths become 375; rounding would give 376 and the bytes 78 01.
        QTest::newRow("37.56 truncated") << "37.56" << tenths_375;
        QTest::newRow("blanks around") << " 37.5 " << tenths_375;
        QTest::newRow("exponent") << "3.75e1" << tenths_375;
        QTest::newRow("plus sign") << "+38" << QByteArray::fromHex("55AA090200017C0188");
        QTest::newRow("no leading digit") << ".5" << QByteArray::fromHex("55AA09020001050010");
        QTest::newRow("no digit after point") << "5." << QByteArray::fromHex("55AA0902000132003D");
        // -0.5 tenths become 0 and are sent, so the range applies after truncation. The -0.1 row
        // gives -1 and is refused.
        QTest::newRow("-0.05 truncates to 0") << "-0.05" << QByteArray::fromHex("55AA0902000100000B");
        // 65535 fills both bytes with FF; one tenth more, 65536, no longer fits.
        QTest::newRow("6553.5, the largest") << "6553.5" << QByteArray::fromHex("55AA09020001FFFF09");
        QTest::newRow("decimal comma") << "37,5" << QByteArray();
        QTest::newRow("letters") << "abc" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("two points") << "37.5.1" << QByteArray();
        QTest::newRow("blank inside") << "37 .5" << QByteArray();
        QTest::newRow("infinity") << "inf" << QByteArray();
        QTest::newRow("too large for a double") << "1e400" << QByteArray();
        QTest::newRow("-0.1, below 0") << "-0.1" << QByteArray();
        QTest::newRow("6553.6, above 65535 tenths") << "6553.6" << QByteArray();
    }

    void alarm_texts()
    {
        QFETCH(QString, alarm);
        QFETCH(QByteArray, written);
        DialogHost host;
        // Both codes are set directly, so a row without a frame can only be due to its alarm text.
        host.state.settings.update([](DeviceSettingsValues& settings) {
            settings.unit = "00";
            settings.mode = "01";
        });
        QWidget* dialog = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);

        write_with(dialog, host, alarm);

        QCOMPARE(host.queued(), written);
    }

    void write_while_a_code_is_unknown_queues_nothing_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("mode");
        // Each row empties one code and keeps the other usable, so either gap alone has to stop
        // the frame.
        QTest::newRow("no unit") << "" << "01";
        QTest::newRow("no mode") << "00" << "";
    }

    void write_while_a_code_is_unknown_queues_nothing()
    {
        QFETCH(QString, unit);
        QFETCH(QString, mode);
        DialogHost host;
        host.state.settings.update([&](DeviceSettingsValues& settings) {
            settings.unit = unit.toStdString();
            settings.mode = mode.toStdString();
        });
        QWidget* dialog = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);

        write_with(dialog, host, "37.5");

        QCOMPARE(host.queued(), QByteArray());
    }

    void buttons_act_on_the_copy_opened_last()
    {
        DialogHost host;
        host.state.settings.update([](DeviceSettingsValues& settings) {
            settings.unit = "00";
            settings.mode = "01";
        });
        QWidget* older = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        // 36.5 would go out as 6D 01 (365), so the 77 01 expected below shows that the older
        // copy's button read the newer entry.
        older->findChild<QLineEdit*>()->setText("36.5");
        open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        host.refs.e1->setText("37.5");

        press(older, "Write Configuration");
        QCOMPARE(host.queued(), QByteArray::fromHex("55AA09020001770183"));

        press(older, "clear");
        QVERIFY(host.refs.e1->text().isEmpty());
        QCOMPARE(older->findChild<QLineEdit*>()->text(), "36.5");
    }

    // Read still asks; Write has no entry to read; clear only turns the boxes off.
    void buttons_after_the_copy_opened_last_is_closed()
    {
        DialogHost host;
        host.state.settings.update([](DeviceSettingsValues& settings) {
            settings.unit = "00";
            settings.mode = "01";
        });
        QWidget* older = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        older->findChild<QLineEdit*>()->setText("37.5");
        delete open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        // Gives clear a tick to remove; the unit stays "00".
        press(older, "Celsius");

        // The older copy still shows 37.5 and both codes are set, so an empty queue means Write
        // does not fall back on the entry in its own window.
        press(older, "Write Configuration");
        QCOMPARE(host.queued(), QByteArray());
        press(older, "clear");
        QCOMPARE(ticked(older), QStringList());
        QCOMPARE(older->findChild<QLineEdit*>()->text(), "37.5");
        // Read is pressed last, while nothing has been queued yet, so its frame is the only one
        // seen. The final byte is again the sum: 55+AA+05+01 = 0x105, so 05.
        press(older, "Read Configuration");
        QCOMPARE(host.queued(), QByteArray::fromHex("55AA050105"));
    }

    // The reader changes the states, then asks every copy to show them.
    void boxes_follow_the_reader()
    {
        DialogHost host;
        QWidget* older = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        QWidget* newer = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        host.state.checks.update([](CheckValues& checks) { checks.fahrenheit = checks.counter = true; });

        // Stands in for the reader's request. Both copies were opened with the same link_signals,
        // so one call reaches both.
        host.link_signals.check_states_changed();

        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ticked(older), (QStringList{"Fahrenheit", "Counter"}));
        QCOMPARE(ticked(newer), (QStringList{"Fahrenheit", "Counter"}));
    }
};

// The .moc include has to follow because the Q_OBJECT class is defined in this .cpp file and not
// in a header.
QTEST_MAIN(TestDeviceConfigDialog)
#include "test_device_config_dialog.moc"
