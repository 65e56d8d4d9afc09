// A reader on a fake scanner with a real store, under the faults a console
// left running all day meets: a scanner unplugged mid-burst, noise, and a
// database held by another program.
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "cerr_capture.h"
#include "reader_rig.h"
#include "readings/store.h"

namespace {

// A NORMAL reading whose temperature names it.
QByteArray burst_of(const char* temperature)
{
    return QByteArray("T body 1 36.0 C\nT body 2 ") + temperature + " C weak\ncfg.mode 1\n";
}

QStringList stored_temperatures()
{
    QStringList temps;
    for (const ReadingRecord& row : all_rows()) {
        temps << QString::fromStdString(row.temp);
    }
    return temps;
}

}  // namespace

class TestReaderFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void hang_up_mid_burst_then_reconnect();
    void noise_keeps_memory_bounded_data();
    void noise_keeps_memory_bounded();
    void store_locked_by_another_process_data();
    void store_locked_by_another_process();
    void scanner_text_is_stored_as_text();

private:
    bool send_and_wait(const QByteArray& lines, const QString& effect);

    std::unique_ptr<Connection> c;
};

void TestReaderFaults::cleanup()
{
    QVERIFY(end_reader(c));
}

bool TestReaderFaults::send_and_wait(const QByteArray& lines, const QString& effect)
{
    return c->fake.send(bytes(lines)) &&
           QTest::qWaitFor([&] { return c->log.contains(effect); }, timeout_ms);
}

// The half burst goes with its connection: the next connection starts with
// empty slots, so its lone mode line records nothing.
void TestReaderFaults::hang_up_mid_burst_then_reconnect()
{
    QVERIFY(start_reader(c));
    QVERIFY(c->fake.send("T body 1 36.4 C\nT body 2 36.8 C weak\ncfg.mo"));
    c->fake.hang_up();
    QTRY_VERIFY_WITH_TIMEOUT(c->readers_gone(), timeout_ms);
    QCOMPARE(without_yellow(c->log.entries()), QStringList{"com:red"});

    FakeScanner again;
    c->log.clear();
    c->link.start(again.path());
    QVERIFY(again.wait_for(READ_REQUEST, timeout));
    QVERIFY(again.send(bytes("cfg.mode 1\n" + sentinel)));
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains(sentinel_effect), timeout_ms);
    QVERIFY(c->log.entries().filter("row:").isEmpty());

    QVERIFY(again.send(bytes(burst_of("36.6"))));
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains("totals:1"), timeout_ms);
    QCOMPARE(stored_temperatures(), QStringList{"36.6°C"});
    again.hang_up();
    QTRY_VERIFY_WITH_TIMEOUT(c->readers_gone(), timeout_ms);
}

void TestReaderFaults::noise_keeps_memory_bounded_data()
{
    QTest::addColumn<bool>("line_feeds");
    QTest::newRow("random bytes") << true;
    QTest::newRow("random bytes without a line feed") << false;
}

// 10 MB of noise: the reader keeps at most one cut line, and the next real
// burst is recorded.
void TestReaderFaults::noise_keeps_memory_bounded()
{
    QFETCH(bool, line_feeds);
    constexpr int chunk_size = 64 * 1024;
    constexpr int chunks = 160;
    QVERIFY(start_reader(c));
    QRandomGenerator generator(11);
    std::string chunk(chunk_size, '\0');
    const long peak_before = peak_memory_kib();

    for (int i = 0; i < chunks; ++i) {
        for (char& byte : chunk) {
            byte = static_cast<char>(generator.bounded(256));
            if (!line_feeds && byte == '\n') {
                byte = ' ';
            }
        }
        QVERIFY(c->fake.send(chunk));
        c->log.clear();  // the doubles' own record is not the reader's memory
    }
    QVERIFY(send_and_wait("\n" + sentinel, sentinel_effect));
    const long growth_kib = peak_memory_kib() - peak_before;
    qInfo("peak memory grew by %ld KiB over %d MiB of noise", growth_kib, chunks * chunk_size / (1024 * 1024));
    QVERIFY2(growth_kib <= 10 * 1024, qPrintable(QString::number(growth_kib)));

    QVERIFY(send_and_wait(burst_of("36.6"), "totals:1"));
    QCOMPARE(stored_temperatures(), QStringList{"36.6°C"});
}

void TestReaderFaults::store_locked_by_another_process_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("past_busy_wait");
    QTest::newRow("2 s, within the busy wait") << 2 << false;
    QTest::newRow("30 s, past the busy wait") << 30 << true;
}

// Past the busy wait a reading is shown, counted and reported at once, kept,
// and stored ahead of every later reading once the lock is gone.
void TestReaderFaults::store_locked_by_another_process()
{
    QFETCH(int, seconds);
    QFETCH(bool, past_busy_wait);
    const CerrCapture errors;
    QVERIFY(start_reader(c));
    QProcess locker;
    locker.setWorkingDirectory(QDir::currentPath());
    locker.start(QCoreApplication::applicationDirPath() + "/store_locker", {QString::number(seconds)});
    QVERIFY(locker.waitForReadyRead(timeout_ms));
    QElapsedTimer locked;
    locked.start();

    QVERIFY(c->fake.send(bytes(burst_of("36.1"))));
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains("totals:1"), 10 * timeout_ms);
    QVERIFY(c->log.contains("count:1 1"));
    QCOMPARE(c->log.entries().filter("row:").size(), 1);
    if (past_busy_wait) {
        QVERIFY2(errors.text().contains("Kelvaro: reading not stored yet, kept for later: "),
                 qPrintable(errors.text()));
        QCOMPARE(c->state.unstored.rows().size(), std::size_t{1});

        // Still locked: these wait their turn behind the first. Only the
        // first insertion waits out the busy wait, so the burst that follows
        // a second later is not discarded.
        QVERIFY(c->fake.send(bytes(burst_of("36.2"))));
        QTest::qWait(1000);
        QVERIFY(c->fake.send(bytes(burst_of("36.3"))));
        QTRY_VERIFY_WITH_TIMEOUT(c->log.contains("totals:3"), 10 * timeout_ms);
        QCOMPARE(c->state.unstored.rows().size(), std::size_t{3});
        QVERIFY(locked.elapsed() < seconds * 1000);
    }
    QVERIFY(locker.state() == QProcess::NotRunning || locker.waitForFinished((seconds + 5) * 1000));
    QCOMPARE(locker.exitCode(), 0);

    QVERIFY(c->fake.send(bytes(burst_of("36.4"))));
    const QString last_total = past_busy_wait ? "totals:4" : "totals:2";
    QTRY_VERIFY_WITH_TIMEOUT(c->log.contains(last_total), 10 * timeout_ms);
    const QStringList in_order = past_busy_wait ? QStringList{"36.1°C", "36.2°C", "36.3°C", "36.4°C"}
                                                : QStringList{"36.1°C", "36.4°C"};
    QCOMPARE(stored_temperatures(), in_order);
    QVERIFY(c->state.unstored.rows().empty());
    if (!past_busy_wait) {
        QCOMPARE(errors.text(), QString());
    }
}

// The unit word of a LOW reading comes from the scanner and lands in TEMP.
void TestReaderFaults::scanner_text_is_stored_as_text()
{
    QVERIFY(start_reader(c));
    const QByteArray unit = "C');DROP/**/TABLE/**/device_data;--";

    QVERIFY(send_and_wait("T body 1 35.2 " + unit + " ambience\ncfg.mode 1\n", "totals:1"));

    QCOMPARE(stored_temperatures(), QStringList{"35.2°" + QString::fromLatin1(unit)});
}

QTEST_GUILESS_MAIN(TestReaderFaults)
#include "test_reader_faults.moc"
