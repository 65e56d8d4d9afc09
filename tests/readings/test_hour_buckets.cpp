/*
 * Checks how readings are counted by hour of the day and status. One test feeds a single row to
 * fresh buckets and compares the whole table of counts, so a count in the wrong cell fails as
 * surely as a missing one. The other adds rows under console names and compares the totals with
 * each console's share.
 */
#include <QtTest>

#include "readings/hour_buckets.h"

namespace {

// Only time and status vary, so a difference in the counts can come from those two alone.
ReadingRecord row(const QString& time, const QString& status)
{
    return {"GUEST", "NAME", "CONTACT", "36.5°C", status.toStdString(), time.toStdString(),
            "05-03-2026", "#58ff42"};
}

}  // namespace

class TestHourBuckets : public QObject {
    Q_OBJECT

private slots:
    void one_row_data();
    void one_row();
    void consoles_are_counted_apart();
};

void TestHourBuckets::one_row_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("status");
    // -1: the row is left out of the counts.
    QTest::addColumn<int>("hour");
    // A position in all_statuses: LOW and BAJA are 0, NORMAL 1, SLIGHT and LEVE 2, HIGH and ALTA
    // 3.
    QTest::addColumn<int>("status_index");

    QTest::newRow("midnight opens hour 0") << "00:00:00" << "NORMAL" << 0 << 1;
    QTest::newRow("23:59:59 is still hour 23") << "23:59:59" << "HIGH" << 23 << 3;
    QTest::newRow("last second of an hour") << "09:59:59" << "LOW" << 9 << 0;
    QTest::newRow("first second of the next") << "10:00:00" << "SLIGHT" << 10 << 2;
    QTest::newRow("Spanish BAJA") << "07:15:00" << "BAJA" << 7 << 0;
    QTest::newRow("Spanish LEVE") << "13:00:00" << "LEVE" << 13 << 2;
    QTest::newRow("Spanish ALTA") << "18:30:00" << "ALTA" << 18 << 3;
    QTest::newRow("word of no edition") << "08:00:00" << "FEVER" << -1 << -1;
    QTest::newRow("word in lower case") << "08:00:00" << "high" << -1 << -1;
    QTest::newRow("hour 24") << "24:00:00" << "NORMAL" << -1 << -1;
    QTest::newRow("one-digit hour") << "8:00:00" << "NORMAL" << -1 << -1;
    QTest::newRow("empty time") << "" << "NORMAL" << -1 << -1;
}

void TestHourBuckets::one_row()
{
    QFETCH(QString, time);
    QFETCH(QString, status);
    QFETCH(int, hour);
    QFETCH(int, status_index);

    HourBuckets buckets;
    buckets.add(row(time, status));

    // A left-out row leaves this table empty. The guard below also keeps -1 from being cast to a
    // huge index.
    HourlyCounts expected{};
    if (hour >= 0) {
        expected[static_cast<std::size_t>(hour)][all_statuses[static_cast<std::size_t>(status_index)]] = 1;
    }
    QVERIFY(buckets.totals() == expected);
    // A row added without a console name counts in the totals only.
    QVERIFY(buckets.per_console().empty());
}

// The whole site: every console's share adds up to the totals.
void TestHourBuckets::consoles_are_counted_apart()
{
    HourBuckets buckets;
    buckets.add("gate-1", row("08:10:00", "NORMAL"));
    buckets.add("gate-1", row("08:20:00", "HIGH"));
    buckets.add("gate-2", row("08:30:00", "ALTA"));
    buckets.add("gate-2", row("17:00:00", "BAJA"));

    // Hour 8 holds NORMAL, HIGH and ALTA: three readings, two of them high, because both
    // languages' words share one status.
    QCOMPARE(buckets.totals()[8].total(), 3LL);
    QCOMPARE(buckets.totals()[8][ReadingStatus::high], 2LL);
    QCOMPARE(buckets.totals()[17][ReadingStatus::low], 1LL);
    QCOMPARE(buckets.per_console().size(), std::size_t{2});
    QCOMPARE(buckets.per_console().at("gate-1")[8].total(), 2LL);
    QCOMPARE(buckets.per_console().at("gate-2")[8][ReadingStatus::high], 1LL);
    QCOMPARE(buckets.per_console().at("gate-2")[17].total(), 1LL);
}

QTEST_APPLESS_MAIN(TestHourBuckets)
#include "test_hour_buckets.moc"
