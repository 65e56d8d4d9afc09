#pragma once

#include <vector>

#include <QRect>
#include <QWidget>

#include "editions/edition_texts.h"
#include "readings/hour_buckets.h"
#include "site/site_rows.h"

// The History window's chart of a day: readings per hour, 0 to 23, stacked
// by class from LOW at the bottom to HIGH on top, in the class colours. A
// tooltip on a bar gives its counts and, for the whole site, each console's
// share. Painted by hand with QPainter: the chart libraries of Qt are not
// licensed for a closed product. GUI thread only.
class DayChart : public QWidget {
    Q_OBJECT
public:
    DayChart(const EditionTexts& texts, QWidget* parent);

    // The rows the table shows, this console's or the whole site's.
    void show_rows(const std::vector<ReadingRecord>& rows);
    void show_rows(const std::vector<SiteRow>& rows);
    void clear();

    // Where the bars stand, the count axis running up its left edge.
    QRect plot_area() const;
    // The tooltip of the bar at point, empty off the bars.
    QString tooltip_at(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void shown(HourBuckets buckets);
    QRect slot_of(int hour) const;
    int y_of(long long count) const;

    const EditionTexts& texts_;
    HourBuckets buckets_;
    // The count at the top of the axis: the busiest hour's, rounded up.
    long long scale_ = 1;
};
