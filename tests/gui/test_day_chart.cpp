/*
 * Checks the day chart by painting it into an image and counting pixels, and by asking it for the
 * tooltip text at chosen points. Both tests feed it through show_rows(), either with plain records
 * or with rows that also name their console, and then find an hour by dividing the plot width into
 * 24 equal slots. Each test builds its own chart, so no state passes between them.
 */
#include <QtTest>

#include "gui/history/day_chart.h"

namespace {

ReadingRecord at(const std::string& time, const std::string& status)
{
    return {"GUEST", "NAME", "CONTACT", "36.5°C", status, time, "05-03-2026", ""};
}

// The chart as wide and tall as in the History window.
constexpr QSize chart_size(770, 185);

// Pixels of each colour down the middle of the hour's slot, within the plot.
QMap<QRgb, int> column_colours(DayChart& chart, int hour)
{
    // grab() paints the widget even though it was never shown, so callers must resize the chart
    // first to get a known plot area.
    const QImage image = chart.grab().toImage();
    const QRect plot = chart.plot_area();
    // The width is counted in 48 half slots, which puts the middle of hour h at 2h + 1 of them:
    // 17/48 for hour 8, 47/48 for hour 23.
    const int x = plot.left() + plot.width() * (2 * hour + 1) / 48;
    QMap<QRgb, int> counts;
    // A QRect's bottom() is its last row, so ending at bottom() - 1 visits height - 1 rows, the
    // same height the bar test works with. The mask drops the alpha byte so that the keys match
    // the plain colour constants.
    for (int y = plot.top(); y <= plot.bottom() - 1; ++y) {
        ++counts[image.pixel(x, y) & 0xffffff];
    }
    return counts;
}

constexpr QRgb normal = 0x58ff42;
constexpr QRgb high = 0xff0000;

}  // namespace

class TestDayChart : public QObject {
    Q_OBJECT

private slots:
    // Ten readings at 8: the bar reaches the top of the axis, NORMAL below
    // HIGH in their share; the hour after stays empty.
    void bar_height_and_colours()
    {
        DayChart chart(english_texts(), nullptr);
        chart.resize(chart_size);
        std::vector<ReadingRecord> rows;
        for (const char* time : {"08:00:00", "08:10:00", "08:20:00", "08:59:59"}) {
            rows.push_back(at(time, "NORMAL"));
        }
        // ALTA has to count as HIGH: only the three of each together give the six red tenths
        // checked below.
        for (const char* status : {"HIGH", "HIGH", "HIGH", "ALTA", "ALTA", "ALTA"}) {
            rows.push_back(at("08:30:00", status));
        }
        // A time with no readable hour must not join the bar. Counted at 8 it would make eleven
        // readings and upset the 4/10 and 6/10 shares.
        rows.push_back(at("bad", "HIGH"));
        chart.show_rows(rows);

        const int height = chart.plot_area().height() - 1;
        const QMap<QRgb, int> eight = column_colours(chart, 8);
        QVERIFY2(std::abs(eight.value(normal) - height * 4 / 10) <= 1, qPrintable(QString::number(eight.value(normal))));
        QVERIFY2(std::abs(eight.value(high) - height * 6 / 10) <= 1, qPrintable(QString::number(eight.value(high))));
        // NORMAL at the bottom, HIGH on top.
        const QImage image = chart.grab().toImage();
        const QRect plot = chart.plot_area();
        const int x = plot.left() + plot.width() * 17 / 48;
        QCOMPARE(image.pixel(x, plot.bottom() - 1) & 0xffffff, normal);
        QCOMPARE(image.pixel(x, plot.top() + 1) & 0xffffff, high);

        const QMap<QRgb, int> nine = column_colours(chart, 9);
        QCOMPARE(nine.value(normal) + nine.value(high), 0);

        chart.clear();
        QCOMPARE(column_colours(chart, 8).value(high), 0);
    }

    void tooltip_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<bool>("whole_site");
        QTest::addColumn<QString>("expected");
        QTest::newRow("console, English") << false << false
                                          << "08:00 - 09:00\nHIGH: 1\nSLIGHT: 0\nNORMAL: 3\nLOW: 0\nTotal: 4";
        QTest::newRow("console, Spanish") << true << false
                                          << "08:00 - 09:00\nALTA: 1\nLEVE: 0\nNORMAL: 3\nBAJA: 0\nTotal: 4";
        // The shares are of the hour's four readings, 3/4 and 1/4. The 10:00 reading of gate-2
        // falls in another slot, so it changes neither the shares nor the LOW count.
        QTest::newRow("whole site: each console's share")
            << false << true
            << "08:00 - 09:00\nHIGH: 1\nSLIGHT: 0\nNORMAL: 3\nLOW: 0\nTotal: 4\ngate-1: 3 (75 %)\ngate-2: 1 (25 %)";
    }

    void tooltip()
    {
        QFETCH(bool, spanish);
        QFETCH(bool, whole_site);
        QFETCH(QString, expected);
        DayChart chart(spanish ? spanish_texts() : english_texts(), nullptr);
        chart.resize(chart_size);
        const std::vector<SiteRow> rows{{"gate-1", at("08:00:00", "NORMAL")},
                                        {"gate-1", at("08:10:00", "NORMAL")},
                                        {"gate-2", at("08:20:00", "HIGH")},
                                        {"gate-1", at("08:59:59", "NORMAL")},
                                        {"gate-2", at("10:00:00", "LOW")}};
        if (whole_site) {
            chart.show_rows(rows);
        } else {
            std::vector<ReadingRecord> own;
            for (const SiteRow& row : rows) {
                own.push_back(row.record);
            }
            chart.show_rows(own);
        }
        const QRect plot = chart.plot_area();
        const auto middle_of = [&](int hour) {
            return QPoint(plot.left() + plot.width() * (2 * hour + 1) / 48, plot.bottom() - 2);
        };

        QCOMPARE(chart.tooltip_at(middle_of(8)), expected);
        QCOMPARE(chart.tooltip_at(middle_of(9)), QString());
        QCOMPARE(chart.tooltip_at(QPoint(2, 2)), QString());
    }
};

QTEST_MAIN(TestDayChart)
#include "test_day_chart.moc"
