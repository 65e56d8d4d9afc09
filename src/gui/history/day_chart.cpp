/*
 * Counts the rows given into hour buckets and paints them as stacked bars with tooltips. Both
 * show_rows overloads and clear() end in shown(), which replaces the buckets, derives the axis
 * scale from them and asks for a repaint. Painting and tooltips then only read that state, and
 * take their geometry afresh from the widget's current size, so a resize needs no recalculation of
 * the counts.
 */
#include "gui/history/day_chart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "editions/qt_text.h"

namespace {

constexpr int left_margin = 36;
constexpr int right_margin = 6;
constexpr int top_margin = 8;
constexpr int bottom_margin = 18;
// Of each hour's slot, the part the bar takes.
constexpr double bar_share = 0.7;

// 1, 2 or 5 times a power of ten, at least count: axis figures a reader
// takes in at once.
long long round_scale(long long count)
{
    // Tries 1, 2, 5, 10, 20, 50 and so on, and the first that is large enough wins: 37 gives 50,
    // and 50 stays 50.
    long long power = 1;
    while (true) {
        for (long long step : {1LL, 2LL, 5LL}) {
            if (step * power >= count) {
                return step * power;
            }
        }
        power *= 10;
    }
}

QString hour_range(int hour)
{
    // Hours are padded to two digits, and the last slot ends at 24:00: 9 gives "09:00 - 10:00", 23
    // gives "23:00 - 24:00".
    return QStringLiteral("%1:00 - %2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(hour + 1, 2, 10, QLatin1Char('0'));
}

}  // namespace

DayChart::DayChart(const EditionTexts& texts, QWidget* parent) : QWidget(parent), texts_(texts)
{
    setObjectName("day_chart");
    // Has Qt fill the widget with the Window colour before paintEvent, which draws no background
    // itself.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void DayChart::show_rows(const std::vector<ReadingRecord>& rows)
{
    HourBuckets buckets;
    for (const ReadingRecord& row : rows) {
        buckets.add(row);
    }
    shown(std::move(buckets));
}

void DayChart::show_rows(const std::vector<SiteRow>& rows)
{
    HourBuckets buckets;
    for (const SiteRow& row : rows) {
        buckets.add(row.console, row.record);
    }
    shown(std::move(buckets));
}

void DayChart::clear()
{
    shown({});
}

void DayChart::shown(HourBuckets buckets)
{
    buckets_ = std::move(buckets);
    long long busiest = 0;
    for (const ClassCounts& hour : buckets_.totals()) {
        busiest = std::max(busiest, hour.total());
    }
    // At least 1, since y_of divides by the scale; a day without rows gets an axis from 0 to 1.
    scale_ = round_scale(std::max(busiest, 1LL));
    update();
}

QRect DayChart::plot_area() const
{
    return rect().adjusted(left_margin, top_margin, -right_margin, -bottom_margin);
}

QRect DayChart::slot_of(int hour) const
{
    const QRect plot = plot_area();
    // Both edges come from the same formula, so one slot's right edge is the next one's left and
    // rounding never adds up across the day. With a plot 500 wide, hour 0 spans 0 to 20 and hour 1
    // spans 20 to 41.
    const int left = plot.left() + plot.width() * hour / hours_in_day;
    const int right = plot.left() + plot.width() * (hour + 1) / hours_in_day;
    return {left, plot.top(), right - left, plot.height()};
}

// Heights from the running sum, so the stacked parts meet without gaps.
int DayChart::y_of(long long count) const
{
    const QRect plot = plot_area();
    // QRect::bottom() is the last row inside the plot, hence the + 1: count 0 lands just below it
    // and a count equal to scale_ on plot.top(). At height 159 and scale 50, a count of 20 stands
    // 64 pixels up.
    return plot.bottom() + 1 - static_cast<int>(std::lround(static_cast<double>(count) * plot.height() / scale_));
}

void DayChart::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect plot = plot_area();
    // The top and the middle of the axis, the middle once there is one.
    std::vector<long long> marks{scale_};
    if (scale_ > 1) {
        // Halved in whole numbers, so a scale of 5 marks 2; line and label both use that 2 and
        // agree.
        marks.push_back(scale_ / 2);
    }
    painter.setPen(Qt::lightGray);
    for (long long count : marks) {
        painter.drawLine(plot.left(), y_of(count), plot.right(), y_of(count));
    }
    painter.setPen(Qt::black);
    const int text_height = fontMetrics().height();
    // Added after the grey lines are drawn, so that 0 gets a label only; the black axis below
    // serves as its line.
    marks.push_back(0);
    for (long long count : marks) {
        painter.drawText(QRect(0, y_of(count) - text_height / 2, left_margin - 4, text_height),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(count));
    }
    for (int hour = 0; hour < hours_in_day; ++hour) {
        const QRect slot = slot_of(hour);
        painter.drawText(QRect(slot.left(), plot.bottom() + 2, slot.width(), bottom_margin - 2),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(hour));
        const int bar_width = std::max(1, static_cast<int>(slot.width() * bar_share));
        const int bar_left = slot.left() + (slot.width() - bar_width) / 2;
        // Readings already stacked in this bar. Counts of 3 and then 2 fill from 0 to 3 and from 3
        // to 5.
        long long below = 0;
        for (ReadingStatus status : all_statuses) {
            const long long count = buckets_.totals()[static_cast<std::size_t>(hour)][status];
            if (count == 0) {
                continue;
            }
            const int bottom = y_of(below);
            const int top = y_of(below + count);
            painter.fillRect(bar_left, top, bar_width, bottom - top, QColor(qtext(status_colour(status))));
            below += count;
        }
    }
    // The axes come last so that the bars cannot cover them.
    painter.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
}

QString DayChart::tooltip_at(QPoint point) const
{
    const QRect plot = plot_area();
    if (!plot.contains(point)) {
        return {};
    }
    // Only x picks the hour, so the gap beside a bar and the space above it answer too. In a plot
    // 480 wide, 130 pixels from the left gives 6.
    const int hour = std::clamp((point.x() - plot.left()) * hours_in_day / std::max(plot.width(), 1), 0,
                                hours_in_day - 1);
    const ClassCounts& counts = buckets_.totals()[static_cast<std::size_t>(hour)];
    if (counts.total() == 0) {
        return {};
    }
    QStringList lines{hour_range(hour)};
    // HIGH first, as the bar shows it on top.
    for (auto status = all_statuses.rbegin(); status != all_statuses.rend(); ++status) {
        lines << QStringLiteral("%1: %2").arg(qtext(status_word(*status, texts_))).arg(counts[*status]);
    }
    lines << QStringLiteral("%1: %2").arg(qtext(texts_.chart_total)).arg(counts.total());
    for (const auto& [console, hours] : buckets_.per_console()) {
        const long long share = hours[static_cast<std::size_t>(hour)].total();
        if (share > 0) {
            // The percentage is of this hour's total, not the day's. Each is rounded alone, so
            // they need not add up to 100: three equal consoles show 33 each.
            lines << QStringLiteral("%1: %2 (%3 %)")
                         .arg(qtext(console))
                         .arg(share)
                         .arg(std::lround(100.0 * static_cast<double>(share) / static_cast<double>(counts.total())));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool DayChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = tooltip_at(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer it to the parent widget, although true is returned
            // below.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}
