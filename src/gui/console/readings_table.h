#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <QTreeWidget>

#include "readings/reading_record.h"
#include "readings/reading_status.h"

// Each column's width in pixels for a screen of the given width.
int column_width(int screen_width);

// Today's readings: loaded rows (white on the class colour) below live rows
// (black on the class colour), newest live row first. Never sorted. A row is
// current (focused) only once the operator clicked it or reached it with the
// arrow keys, and only while it is highlighted.
// The identity of the reading a row of the table shows; empty for a row
// known without one.
std::string reading_id_of(const QTreeWidgetItem& row);

class ReadingsTable : public QTreeWidget {
    Q_OBJECT
public:
    ReadingsTable(const std::array<std::string_view, visible_column_count>& headings, int column_width,
                  QWidget* parent);

    // Appends the rows whose colour text names a class; the others are not shown.
    void load_rows(const std::vector<IdentifiedReading>& rows);
    // Inserts on top without moving the selection or the focus.
    void add_live_row(const VisibleCells& cells, ReadingStatus status, const std::string& reading_id = {});

    // Typing never moves the selection: a row chosen for an edit stays
    // chosen whatever is typed while the record edit dialog is open.
    void keyboardSearch(const QString&) override {}

signals:
    // A double-click of the first mouse button anywhere on the table: on a
    // row, on the headings or on the empty area below the rows.
    void double_clicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
