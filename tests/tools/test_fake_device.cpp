/*
 * Checks the simulated device with no port and no waiting. Bytes go in through receive(), the time
 * is a plain value handed to each call, and take_due() returns what should have been sent by then.
 * One table-driven test feeds each row's chunks to a fresh device and compares the answer and the
 * stored alarm; the others follow one device through its timed output and check what its log holds
 * back.
 */
#include <QByteArray>
#include <QList>
#include <QTest>

#include "fake_device.h"

namespace {

using Clock = FakeDevice::Clock;
const Clock::time_point t0{};
const QByteArray idle = "idle\r\n";

std::string bytes(const QByteArray& array)
{
    return array.toStdString();
}

QByteArray due(FakeDevice& device, Clock::time_point now)
{
    return QByteArray::fromStdString(device.take_due(now));
}

QByteArray scan_list()
{
    return "8 networks found\r\n"
           "1 Clinic-Guest (-48 dBm) ch:06\r\n2 Reception (-55 dBm) ch:11\r\n3 Staff-5G (-61 dBm) ch:36\r\n"
           "4 Pharmacy (-66 dBm) ch:01\r\n5 Lab-IoT (-70 dBm) ch:06\r\n6 Cafeteria (-74 dBm) ch:11\r\n"
           "7 Parking (-81 dBm) ch:01\r\n8 Visitors (-88 dBm) ch:06\r\n";
}

}  // namespace

class TestFakeDevice : public QObject {
    Q_OBJECT

private slots:
    // What the device answers at once, however the console's writes were split.
    void answers_data()
    {
        QTest::addColumn<QList<QByteArray>>("written");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("alarm_tenths");

        // 375 is 0x0177 and goes low byte first, as 77 01. The bytes before the checksum add up to
        // 0x182, hence 82. fromHex() skips the blanks.
        const QByteArray reply_375 = QByteArray::fromHex("55AA0901000177 01 82 0D0A");
        const QByteArray accepted = QByteArray::fromHex("55AA060200070D0A");
        const QByteArray refused = QByteArray::fromHex("55AA060201080D0A");
        QTest::newRow("read request") << QList<QByteArray>{QByteArray::fromHex("55AA050105")} << reply_375 << 375;
        // 385 is 0x0181, sent as 81 01. Reading it back shows that the write was stored, not just
        // accepted.
        QTest::newRow("write, then read")
            << QList<QByteArray>{QByteArray::fromHex("55AA0902000181018D"), QByteArray::fromHex("55AA050105")}
            << accepted + QByteArray::fromHex("55AA0901000181018C0D0A") << 385;
        QTest::newRow("write split over three writes")
            << QList<QByteArray>{QByteArray::fromHex("55"), QByteArray::fromHex("AA0902"),
                                 QByteArray::fromHex("000181018D")}
            << accepted << 385;
        // DC 05 is 0x05DC, or 150.0. The checksum EC is right, so the limit alone causes the
        // refusal.
        QTest::newRow("write, alarm above 100.0 refused")
            << QList<QByteArray>{QByteArray::fromHex("55AA09020001DC05EC")} << refused << 375;
        QTest::newRow("write, wrong checksum refused")
            << QList<QByteArray>{QByteArray::fromHex("55AA0902000181018E")} << refused << 375;
        QTest::newRow("write, unknown unit refused")
            << QList<QByteArray>{QByteArray::fromHex("55AA0902020181018F")} << refused << 375;
        QTest::newRow("scan request") << QList<QByteArray>{"WS"} << scan_list() << 375;
        QTest::newRow("RM requests, unanswered") << QList<QByteArray>{"RMRM"} << QByteArray() << 375;
        QTest::newRow("credentials") << QList<QByteArray>{"S:Clinic,P:pw|"} << QByteArray("WiFi Connected\r\n") << 375;
        // The bar in the first chunk comes before any ",P:", so the device has to keep waiting;
        // the three chunks must yield one answer.
        QTest::newRow("credentials, bars inside, split")
            << QList<QByteArray>{"S:a|b", ",P:c|", "d|"} << QByteArray("WiFi Connected\r\n") << 375;
        QTest::newRow("credentials, empty name") << QList<QByteArray>{"S:,P:pw|"} << QByteArray("WiFi Disconnected\r\n")
                                                 << 375;
        QTest::newRow("credentials, name of blanks")
            << QList<QByteArray>{"S:  ,P:pw|"} << QByteArray("WiFi Disconnected\r\n") << 375;
        QTest::newRow("URL") << QList<QByteArray>{"UR", "L:http://h/|"} << QByteArray("Success\r\n") << 375;
        // 7F is no frame length the device takes, so 55, AA and 7F are dropped one by one until WS
        // stands in front.
        QTest::newRow("unknown bytes skipped")
            << QList<QByteArray>{"xyz" + QByteArray::fromHex("55AA7F") + "WS"} << scan_list() << 375;
    }

    void answers()
    {
        QFETCH(QList<QByteArray>, written);
        QFETCH(QByteArray, answer);
        QFETCH(int, alarm_tenths);
        FakeDevice device;

        for (const QByteArray& chunk : written) {
            device.receive(bytes(chunk), t0);
        }

        // The first receive() makes an idle line due at once, so one follows even where the answer
        // is empty.
        QCOMPARE(due(device, t0), answer + idle);
        QCOMPARE(int(device.alarm_tenths()), alarm_tenths);
    }

    void keeps_the_console_turning()
    {
        FakeDevice device;
        QCOMPARE(due(device, t0 + std::chrono::seconds(10)), QByteArray());

        device.receive("URL:x|", t0);
        QCOMPARE(due(device, t0), "Success\r\n" + idle);
        QCOMPARE(due(device, t0 + FakeDevice::idle_interval / 2), QByteArray());
        QCOMPARE(due(device, t0 + FakeDevice::idle_interval), idle);
        // An idle line has been due since 600 ms. Just one comes out at 1000 ms, as missed ones
        // are not made up for.
        QCOMPARE(due(device, t0 + FakeDevice::post_delay), "200 OK\r\n" + idle);
        const auto reading_time = t0 + FakeDevice::reading_interval;
        device.receive("WS", reading_time);
        const QByteArray reading = due(device, reading_time);
        QVERIFY(reading.startsWith(scan_list() + "T body = "));
        QVERIFY(reading.endsWith("cfg.mode 1\r\n"));
        device.receive("WS", reading_time);
        // The second scan list is held back, not lost: it comes out when the quiet time ends,
        // ahead of the next idle line.
        QCOMPARE(due(device, reading_time + FakeDevice::quiet_after_reading / 2), QByteArray());
        QCOMPARE(due(device, reading_time + FakeDevice::quiet_after_reading), scan_list() + idle);

        device.fall_silent();
        // At 10 s the second reading would be due, had the device not been silenced.
        QCOMPARE(due(device, t0 + 2 * FakeDevice::reading_interval), QByteArray());
    }

    void log_never_spells_out_credentials_or_url()
    {
        FakeDevice device;
        device.receive("S:SecretNet,P:hunter2|", t0);
        device.receive("URL:http://token@h/|", t0);

        const std::vector<std::string> log = device.take_log();

        // The delayed "200 OK" adds no line of its own, so two commands give two lines.
        QCOMPARE(log.size(), std::size_t(2));
        for (const std::string& line : log) {
            for (const char* secret : {"SecretNet", "hunter2", "token"}) {
                QVERIFY2(line.find(secret) == std::string::npos, line.c_str());
            }
        }
    }
};

QTEST_MAIN(TestFakeDevice)
#include "test_fake_device.moc"
