/*
 * Runs a DeviceLink reader against a fake scanner at the other end of a port and checks it from
 * two sides: the effects the log records and the bytes the fake receives. A test usually calls
 * start_reader, sends lines, and waits for a known last effect before comparing, because the
 * reader works on its own while the test goes on. The tests rely on the log and the received bytes
 * being empty once start_reader returns. All of them share the connection in c, which cleanup ends
 * after each test or table row.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "readings/dashboard.h"
#include "link/program_state.h"
#include "fake_scanner.h"
#include "link/device_link.h"
#include "link/protocol.h"
#include "link/qt_serial_line.h"
#include "readings/store.h"
#include "reader_rig.h"
#include "working_folder.h"

// Needed for the CommandKind column in command_across_a_hang_up_data.
Q_DECLARE_METATYPE(CommandKind)

class TestReader : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void connection_asks_for_configuration_and_clears();
    void queued_command_overwrites_one_not_sent();
    void single_lines_data();
    void single_lines();
    void write_acknowledgement_data();
    void write_acknowledgement();
    void nine_byte_frames_data();
    void nine_byte_frames();
    void burst_is_stored_and_listed();
    void fahrenheit_reply_changes_later_readings();
    void scan_lists_data();
    void scan_lists();
    void input_during_burst_handling_is_discarded();
    void hang_up_turns_com_red_and_ends_reader();
    void command_across_a_hang_up_data();
    void command_across_a_hang_up();
    void second_start_on_busy_port_shows_nothing_data();
    void second_start_on_busy_port_shows_nothing();
    void reader_stopped_while_scanner_silent();
    void over_long_line_is_cut();


private:
    QStringList effects_of(const QByteArray& lines);

    // Owns the connection under test. It is set by start_reader, or directly by the test that
    // watches the start itself, and is handed to end_reader in cleanup.
    std::unique_ptr<Connection> c;
};

// QTest calls this after every row, also when a check in the test has failed and returned early,
// so one row's reader does not run on into the next.
void TestReader::cleanup()
{
    QVERIFY(end_reader(c));
}

// What the reader did for the lines, up to the sentinel sent after them. C
// turns yellow at the connection's first line only.
QStringList TestReader::effects_of(const QByteArray& lines)
{
    // Old entries go first, so that a sentinel effect from an earlier call cannot satisfy the wait
    // below.
    c->log.clear();
    if (!c->fake.send(bytes(lines + sentinel))) {
        // QVERIFY cannot be used in a function that returns a value. A failure is returned as text
        // instead and shows up in the caller's comparison.
        return {"send failed"};
    }
    // Lines are handled in order, so once the sentinel's effect is logged, the effects of the
    // lines before it are there too. This also lets a test show that a line had no effect, without
    // guessing a delay.
    if (!QTest::qWaitFor([&] { return c->log.contains(sentinel_effect); }, timeout_ms)) {
        return {"sentinel not handled"};
    }
    const QStringList entries = c->log.entries();
    return entries.mid(0, entries.lastIndexOf(sentinel_effect));
}

void TestReader::connection_asks_for_configuration_and_clears()
{
    c = std::make_unique<Connection>();
    // Every check is switched on before the start, so that the final comparison can show that
    // connecting cleared them.
    c->state.checks.update([](CheckValues& checks) { checks = {true, true, true, true, true}; });
    c->link.start(c->fake.path());

    QVERIFY(c->fake.wait_for_bytes(READ_REQUEST.size(), timeout));
    QCOMPARE(c->fake.received(), std::string(READ_REQUEST));
    // The bytes can reach the fake before the reader has logged the sending, so this comparison is
    // retried. The extra parentheses keep the commas of the list from splitting the macro's
    // arguments.
    QTRY_COMPARE_WITH_TIMEOUT(c->log.entries(), (QStringList{"connected", "checks", "sent"}), timeout_ms);
    QCOMPARE(c->state.checks.snapshot(), CheckValues{});
}

// The reader's waits end every so often while the scanner is silent; the
// command still goes out only after the next line.
void TestReader::queued_command_overwrites_one_not_sent()
{
    QVERIFY(start_reader(c));
    c->link.queue_command(to_hex_text("AB"), CommandKind::write_configuration);
    c->link.queue_command(to_hex_text(SCAN_REQUEST), CommandKind::scan_wifi);
    // Listening for five of the reader's wait periods gives it several chances to send too early.
    c->fake.listen(std::chrono::milliseconds(5 * QtSerialLine::wait_ms));
    QCOMPARE(c->fake.received(), std::string());
    QVERIFY(c->fake.send("hello\n"));

    QVERIFY(c->fake.wait_for(SCAN_REQUEST, timeout));
    // Comparing the whole of what was received, not just looking for the scan request, shows that
    // the first command never went out.
    QCOMPARE(c->fake.received(), std::string(SCAN_REQUEST));
}

void TestReader::single_lines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("effects");

    const QString yellow = "com:yellow";
    QTest::newRow("WiFi Connected") << QByteArray("WiFi Connected\n")
                                    << QStringList{yellow, "wifi state:connected", "wifi:yellow"};
    QTest::newRow("Wifi Connected") << QByteArray("Wifi Connected\n")
                                    << QStringList{yellow, "wifi state:connected", "wifi:yellow"};
    QTest::newRow("WiFi Disconnected") << QByteArray("WiFi Disconnected\n")
                                       << QStringList{yellow, "wifi state:disconnected", "wifi:red"};
    // Upper and lower case matter: the connected message is known in both spellings, the
    // disconnected one only as "WiFi", so this line merely turns C yellow.
    QTest::newRow("Wifi Disconnected") << QByteArray("Wifi Disconnected\n") << QStringList{yellow};
    QTest::newRow("WiFi Connecting") << QByteArray("WiFi Connecting\n") << QStringList{yellow};
    QTest::newRow("URL accepted") << QByteArray("Success\n") << QStringList{yellow, "url accepted"};
    QTest::newRow("post succeeded") << QByteArray("200 OK\n") << QStringList{yellow, "posted"};
    // Of the text after MAC only the first 17 characters are kept, the length of six byte pairs
    // with their colons; the rest of the token is dropped.
    QTest::newRow("MAC, long token 0") << QByteArray("MAC24:6F:28:AA:BB:CC:DD:EE rest\n")
                                       << QStringList{yellow, "mac:24:6F:28:AA:BB:CC"};
    QTest::newRow("unknown line") << QByteArray("hello scanner\n") << QStringList{yellow};
    // The bytes add up to 0x107, so the checksum should be 07 and not 08. The closing 0A is the
    // line feed.
    QTest::newRow("frame, wrong checksum") << QByteArray::fromHex("55AA060200080A") << QStringList{yellow};
    // No burst to close: nothing recorded and nothing discarded, so the sentinel still arrives.
    QTest::newRow("mode line alone") << QByteArray("cfg.mode 1\n") << QStringList{yellow};
}

void TestReader::single_lines()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, effects);
    QVERIFY(start_reader(c));

    QCOMPARE(effects_of(line), effects);
    // None of these lines makes the reader write anything back.
    QCOMPARE(c->fake.received(), std::string());
}

void TestReader::write_acknowledgement_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QByteArray>("written");

    const QByteArray read_request = QByteArray::fromHex("55AA050105");
    // frame_line is given the frame without its checksum. The three rows with a valid frame expect
    // the read request whatever the result byte says; only 0 and 1 also produce an effect.
    QTest::newRow("success") << frame_line("55AA060200") << QStringList{"com:yellow", "write ack:accepted"}
                             << read_request;
    QTest::newRow("failure") << frame_line("55AA060201") << QStringList{"com:yellow", "write ack:refused"}
                             << read_request;
    QTest::newRow("other result") << frame_line("55AA060202") << QStringList{"com:yellow"} << read_request;
    QTest::newRow("wrong checksum") << QByteArray::fromHex("55AA060200080A") << QStringList{"com:yellow"}
                                    << QByteArray();
}

// The read request after an acknowledgement goes straight out: no clearing.
void TestReader::write_acknowledgement()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, effects);
    QFETCH(QByteArray, written);
    QVERIFY(start_reader(c));

    QCOMPARE(effects_of(frame), effects);
    QCOMPARE(c->fake.received(), bytes(written));
    // Nothing may be left waiting to be sent after the read request has gone out.
    QVERIFY(!c->state.pending.take());
}

void TestReader::nine_byte_frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("log_unit");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<QStringList>("checks_on");

    QTest::newRow("read reply, Fahrenheit, body, 38.0")
        << frame_line("55AA090101017C01")
        << QStringList{"com:yellow", "configuration answered", "caption:°F", "checks", "alarm:38.0"} << "01" << "01"
        << "°F" << false << QStringList{"fahrenheit", "body"};
    // 77 01 is 0x0177, or 375 tenths. This row expects celsius to become true, against the false
    // set before the frame is sent.
    QTest::newRow("read reply, Celsius, surface, 37.5")
        << frame_line("55AA090100007701")
        << QStringList{"com:yellow", "configuration answered", "caption:°C", "checks", "alarm:37.5"} << "00" << "00"
        << "°C" << true << QStringList{"celsius", "surface"};
    // An unknown unit code leaves unit, log unit and caption alone, while mode and alarm still
    // take effect: 02 01 is 0x0102, 258 tenths, shown as 25.8.
    QTest::newRow("read reply, unknown unit, counter, 25.8")
        << frame_line("55AA090107020201") << QStringList{"com:yellow", "configuration answered", "checks", "alarm:25.8"}
        << "start" << "02" << "°start" << false << QStringList{"counter"};
    // With another command the frame counts as an answer, but settings, checks and alarm stay as
    // they were.
    QTest::newRow("command 0x02") << frame_line("55AA090201027C01") << QStringList{"com:yellow", "configuration answered"}
                                  << "start" << "start" << "°start" << false << QStringList{};
}

void TestReader::nine_byte_frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, effects);
    QFETCH(QString, unit);
    QFETCH(QString, mode);
    QFETCH(QString, log_unit);
    QFETCH(bool, celsius);
    QFETCH(QStringList, checks_on);
    QVERIFY(start_reader(c));
    // The word "start" is no valid code, so a field that still holds it afterwards was not touched
    // by the frame.
    c->state.settings.update([](DeviceSettingsValues& settings) { settings = {"start", "start", false, "°start"}; });

    QCOMPARE(effects_of(frame), effects);
    // Each row expects RM to be written twice, including the one with command 02.
    QCOMPARE(c->fake.received(), std::string("RMRM"));
    const DeviceSettingsValues settings = c->state.settings.snapshot();
    QCOMPARE(text(settings.unit), unit);
    QCOMPARE(text(settings.mode), mode);
    QCOMPARE(text(settings.log_unit), log_unit);
    QCOMPARE(settings.celsius, celsius);
    const CheckValues checks = c->state.checks.snapshot();
    QStringList on;
    // The names are collected in this order, so the lists in the checks_on column must follow it
    // too.
    const std::array<std::pair<const char*, bool>, 5> named{{{"celsius", checks.celsius},
                                                             {"fahrenheit", checks.fahrenheit},
                                                             {"surface", checks.surface},
                                                             {"body", checks.body},
                                                             {"counter", checks.counter}}};
    for (const auto& [name, state] : named) {
        if (state) {
            on << name;
        }
    }
    QCOMPARE(on, checks_on);
}

void TestReader::burst_is_stored_and_listed()
{
    QVERIFY(start_reader(c));
    QVERIFY(c->fake.send(bytes(burst)));

    // The wait is for the totals rather than for a sentinel, because input that arrives while a
    // burst is being handled is discarded and a sentinel could be lost with it.
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains("totals:1"), timeout_ms);
    const std::vector<ReadingRecord> rows = all_rows();
    QCOMPARE(rows.size(), std::size_t{1});
    const ReadingRecord& row = rows.front();
    QCOMPARE(row.temp, "36.5°C");
    QCOMPARE(row.status, "NORMAL");
    QCOMPARE(row.color, "#58ff42");
    // The expected row is built from the stored record, time and date included, so the line shown
    // and the line stored must agree in every field.
    const QString live = QStringList{text(row.employee_id), text(row.name), text(row.contact), text(row.temp),
                                     text(row.status), text(row.time), text(row.date)}
                             .join('|');
    QVERIFY2(c->log.contains("row:" + live), qPrintable(c->log.entries().join(", ")));
    QVERIFY(c->log.contains("latest:36.5 #58ff42"));
}

void TestReader::fahrenheit_reply_changes_later_readings()
{
    QVERIFY(start_reader(c));
    // The reply is sent ahead of the burst, so the new unit is in force when the reading is
    // handled: 36.5 × 9 / 5 + 32 is 97.7. The colour stays the same as for the Celsius reading.
    QVERIFY(c->fake.send(bytes(frame_line("55AA090101017C01") + burst)));

    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains("totals:1"), timeout_ms);
    QVERIFY(c->log.contains("caption:°F"));
    QVERIFY(c->log.contains("latest:97.7 #58ff42"));
    const std::vector<ReadingRecord> rows = all_rows();
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(rows.front().temp, "97.7°F");
}

void TestReader::scan_lists_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("effects");

    // A list closes at the entry whose number equals the announced count, not after that many
    // lines: the second list is complete with only entries 1 and 12. Entries lose their last 8
    // bytes, here " -51dBm" and the line feed, while the heading is passed on whole.
    QTest::newRow("one-digit count, then two-digit count")
        << QByteArray("3 networks found\n1 Alpha -51dBm\n2 Beta -60dBm\n3 Gamma -70dBm\n4 Delta -80dBm\n"
                      "12 networks found\n1 Echo -40dBm\n12 Zulu -90dBm\n13 After -10dBm\n")
        << QStringList{"scan:3 networks found\n", "scan:1 Alpha", "scan:2 Beta", "scan:3 Gamma", "scan complete",
                       "scan:12 networks found\n", "scan:1 Echo", "scan:12 Zulu", "scan complete"};
    // A negative count reports failure and opens no list, so the entry after it has no effect.
    QTest::newRow("scan failure") << QByteArray("-2 networks found\n1 Alpha -51dBm\n")
                                  << QStringList{"scan failed"};
    QTest::newRow("failure ends an open list")
        << QByteArray("3 networks found\n1 Alpha -51dBm\n-2 networks found\n2 Beta -60dBm\n")
        << QStringList{"scan:3 networks found\n", "scan:1 Alpha", "scan failed"};
    // While a list is open, even a body line is taken as an entry and cut by 8 bytes. The Wi-Fi
    // line closes the list without "scan complete", and the late entry is ignored.
    QTest::newRow("open list takes body lines until a Wi-Fi line")
        << QByteArray("2 networks found\nT body 1 36.5 C weak\nWiFi Connected\n1 Late -50dBm\n")
        << QStringList{"scan:2 networks found\n", "scan:T body 1 36.5", "wifi state:connected", "wifi:yellow"};
    // "short" has six bytes with its line feed, fewer than the 8 to cut, and gives an empty entry
    // instead of an error.
    QTest::newRow("entry shorter than 8 bytes") << QByteArray("3 networks found\nshort\n3 end -91dBm\n")
                                                << QStringList{"scan:3 networks found\n", "scan:", "scan:3 end",
                                                               "scan complete"};
}

void TestReader::scan_lists()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, effects);
    QVERIFY(start_reader(c));

    QCOMPARE(without_yellow(effects_of(lines)), effects);
    // However the list ended, the flag must be down again, or later lines would still be taken as
    // entries.
    QVERIFY(!c->state.scan_list_arriving);
}

void TestReader::input_during_burst_handling_is_discarded()
{
    QVERIFY(start_reader(c));
    // Must be set before the burst is sent: it makes the dashboard stop at the totals, which keeps
    // the reader in the middle of handling the burst.
    c->dashboard.hold_totals = true;
    QVERIFY(c->fake.send(bytes(burst)));
    // Returns once the reader is held, so the lines sent next arrive during the handling and not
    // before it.
    QVERIFY(c->dashboard.held.tryAcquire(1, timeout_ms));

    QVERIFY(c->fake.send("MAC-arrived-meanwhile x\nWiFi Connected\n"));
    // Written at the top of the next pass, so after the discard.
    c->link.queue_command(to_hex_text(SCAN_REQUEST), CommandKind::scan_wifi);
    c->dashboard.resume.release();
    // Seeing the scan request proves that the discard is over. A sentinel sent any earlier might
    // be thrown away as well.
    QVERIFY(c->fake.wait_for(SCAN_REQUEST, timeout));

    QVERIFY(c->fake.send(bytes(sentinel)));
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains(sentinel_effect), timeout_ms);
    const QStringList entries = c->log.entries();
    // The MAC line sent meanwhile would have added a second "mac:" entry had it been read.
    QCOMPARE(entries.filter("mac:"), QStringList{sentinel_effect});
    QVERIFY2(!entries.contains("wifi:yellow"), qPrintable(entries.join(", ")));
}

void TestReader::hang_up_turns_com_red_and_ends_reader()
{
    QVERIFY(start_reader(c));
    c->fake.hang_up();

    // The reader has to end by itself here; nothing in the test asks it to stop.
    QTRY_VERIFY_WITH_TIMEOUT(c->readers_gone(), timeout_ms);
    QCOMPARE(c->log.entries(), QStringList{"com:red"});
}

void TestReader::command_across_a_hang_up_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<CommandKind>("kind");
    QTest::addColumn<bool>("went_out");
    const QByteArray write_alarm = QByteArray::fromStdString(*encode_write_config(celsius_code, body_code, 382));
    const QByteArray set_wifi = QByteArray::fromStdString(encode_credentials("net", "secret"));
    QTest::newRow("write of the alarm, never sent") << write_alarm << CommandKind::write_configuration << false;
    QTest::newRow("Set WiFi, never sent") << set_wifi << CommandKind::set_wifi << false;
    QTest::newRow("write of the alarm, sent") << write_alarm << CommandKind::write_configuration << true;
    QTest::newRow("Set WiFi, sent") << set_wifi << CommandKind::set_wifi << true;
}

// The cable pulled, then back: the next connection asks for the configuration
// first and sends after it only a command queued while the scanner was silent.
// One that went out before, a password or a threshold, is not written again.
void TestReader::command_across_a_hang_up()
{
    QFETCH(QByteArray, command);
    QFETCH(CommandKind, kind);
    QFETCH(bool, went_out);
    QVERIFY(start_reader(c));
    c->link.queue_command(to_hex_text(bytes(command)), kind);
    // The reader sends a waiting command only after a line has arrived, so "hello" is what makes
    // the difference between a command sent and one still waiting when the cable goes.
    if (went_out) {
        QVERIFY(c->fake.send("hello\n"));
        QVERIFY(c->fake.wait_for(bytes(command), timeout));
    }
    c->fake.hang_up();
    // The port must be given up before the next start, which would otherwise be refused as busy.
    QTRY_VERIFY_WITH_TIMEOUT(c->link.held_ports().empty(), timeout_ms);
    // From here the fake holds only what the second connection writes.
    c->fake.clear_received();

    c->fake.plug_in();
    QVERIFY(c->link.start(c->fake.path()));
    QVERIFY(c->fake.wait_for(READ_REQUEST, timeout));
    // The reader sends what waits before reading the sentinel.
    QVERIFY(c->fake.send(bytes("hello\n" + sentinel)));
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains(sentinel_effect), timeout_ms);
    // A last moment of listening, so that a command wrongly written again would still be caught by
    // the comparison.
    c->fake.listen(std::chrono::milliseconds(100));
    QCOMPARE(c->fake.received(), std::string(READ_REQUEST) + (went_out ? std::string() : bytes(command)));
}

void TestReader::second_start_on_busy_port_shows_nothing_data()
{
    QTest::addColumn<QByteArray>("sent_last");
    QTest::newRow("the read request") << QByteArray();
    QTest::newRow("a dialog's write")
        << QByteArray::fromStdString(*encode_write_config(celsius_code, body_code, 382));
}

// OK again on the port held: no second reader, and the command sent last goes
// out once more, whichever it was.
void TestReader::second_start_on_busy_port_shows_nothing()
{
    QFETCH(QByteArray, sent_last);
    QVERIFY(start_reader(c));
    // After a plain start the command sent last is the read request made on connecting, which is
    // the expectation for the first row.
    std::string expected(READ_REQUEST);
    if (!sent_last.isEmpty()) {
        expected = bytes(sent_last);
        c->link.queue_command(to_hex_text(expected), CommandKind::write_configuration);
        QVERIFY(effects_of("hello\n").contains("sent"));
        c->fake.clear_received();
        c->log.clear();
    }
    // Counted while the first reader runs. A refused start may create a thread for a moment, so
    // the check below waits for the number to come back down.
    const int with_first_reader = live_threads();
    QVERIFY(!c->link.start(c->fake.path()));
    QTRY_VERIFY_WITH_TIMEOUT(live_threads() <= with_first_reader, timeout_ms);
    // Checked before any line is sent: the refusal itself must leave no trace in the log.
    QCOMPARE(c->log.entries(), QStringList{});

    const QStringList effects = effects_of("hello\n");
    QCOMPARE(c->fake.received(), expected);
    QVERIFY2(effects.contains("sent") && !effects.contains("connected"), qPrintable(effects.join(", ")));
}

// A stop ends a reader waiting on a silent scanner without a red C, and its
// port closes, free for the next open.
void TestReader::reader_stopped_while_scanner_silent()
{
    QVERIFY(start_reader(c));
    // The spy has to exist before the stop, or the signal could be missed.
    QSignalSpy ended(&c->link, &DeviceLink::reader_ended);
    // Lets the reader go through several empty waits first, so the stop meets one that is really
    // waiting on silence.
    c->fake.listen(std::chrono::milliseconds(3 * QtSerialLine::wait_ms));

    QVERIFY(c->link.stop_all(timeout));

    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended[0][0].toString(), QString::fromStdString(c->fake.path()));
    QVERIFY(ended[0][1].toBool());
    QVERIFY(!c->link.holds(c->fake.path()));
    QTRY_VERIFY_WITH_TIMEOUT(c->readers_gone(), timeout_ms);
    QCOMPARE(c->log.entries(), QStringList{});
    QSerialPort again(QString::fromStdString(c->fake.path()));
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
}

// Collected into a scan list, every piece handed on as a line shows.
void TestReader::over_long_line_is_cut()
{
    QVERIFY(start_reader(c));
    QVERIFY(c->fake.send("3 networks found\n"));
    const QByteArray piece(64 * 1024, 'x');
    // The cut line is treated as a list entry and loses its last 8 bytes, so what shows is 8
    // shorter than the longest line.
    const QString first_part(QtSerialLine::max_line_length - 8, 'x');
    // Peak memory only rises, so it is read before the flood and the growth is compared
    // afterwards. A value that is not positive would make that difference meaningless.
    const long peak_before = peak_memory_kib();
    QVERIFY(peak_before > 0);

    // The first part is handed on without waiting for a line feed, and what
    // follows is dropped as it arrives.
    for (int i = 0; i < 512; ++i) {
        QVERIFY(c->fake.send(bytes(piece)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains("scan:" + first_part), timeout_ms);
    // The loop sends 512 pieces of 64 KiB, 32 MiB in all. The limit of 16 MiB is half of that, so
    // a reader that kept the whole line would exceed it.
    QVERIFY2(peak_memory_kib() - peak_before < 16 * 1024,
             qPrintable(QString("peak grew by %1 KiB").arg(peak_memory_kib() - peak_before)));

    // The first line feed ends the long line. Entry 3 must then be read normally and complete the
    // list, with no extra entry for the dropped part.
    QVERIFY(c->fake.send(bytes("x\n3 end -91dBm\n" + sentinel)));
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains(sentinel_effect), timeout_ms);
    QStringList effects = without_yellow(c->log.entries());
    effects.removeAll(sentinel_effect);
    QCOMPARE(effects, (QStringList{"scan:3 networks found\n", "scan:" + first_part, "scan:3 end", "scan complete"}));
}

// Unlike a main without an application object, this one provides the event processing that the
// QTRY macros and qWaitFor run while they wait.
QTEST_MAIN(TestReader)
#include "test_reader.moc"
