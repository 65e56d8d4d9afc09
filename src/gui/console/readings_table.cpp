#include "gui/console/readings_table.h"

#include <QColor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "editions/qt_text.h"
#include "gui/common/readings_tree.h"

namespace {

constexpr int standard_visible_rows = 10;

// A row of today's readings. Its colours and alignment follow from its class
// and style instead of being stored in each of its seven cells: a day's rows
// then take a fraction of the memory and of the time to build.
class ReadingRow : public QTreeWidgetItem {
public:
    ReadingRow(const VisibleCells& cells, ReadingStatus status, Qt::GlobalColor text_colour,
               const std::string& reading_id)
        : background_(QColor(qtext(status_colour(status)))),
          foreground_(text_colour),
          reading_id_(reading_id)
    {
        for (int column = 0; column < visible_column_count; ++column) {
            setText(column, qtext(cells[static_cast<std::size_t>(column)]));
        }
    }

    const std::string& reading_id() const { return reading_id_; }

    QVariant data(int column, int role) const override
    {
        switch (role) {
        case Qt::BackgroundRole: return background_;
        case Qt::ForegroundRole: return foreground_;
        case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignCenter);
        default: return QTreeWidgetItem::data(column, role);
        }
    }

private:
    QBrush background_;
    QBrush foreground_;
    std::string reading_id_;
};

// The height of one row in the table's font and style, measured on a probe
// row, since the style decides the margins around the text.
int row_height(QTreeWidget& table)
{
    auto* probe = new QTreeWidgetItem(&table, QStringList(QStringLiteral("0")));
    const int height = table.sizeHintForRow(0);
    delete probe;
    return height;
}

}  // namespace

int column_width(int screen_width)
{
    return screen_width / 7 - 15;
}

ReadingsTable::ReadingsTable(const std::array<std::string_view, visible_column_count>& headings,
                             int column_width, QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName("treev");
    set_up_readings_tree(*this, headings, column_width);
    setUniformRowHeights(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The headings are a widget of their own; their double-clicks count too.
    header()->viewport()->installEventFilter(this);
    setFixedSize(visible_column_count * column_width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
                 header()->sizeHint().height() + standard_visible_rows * row_height(*this)
                     + 2 * frameWidth());
}

void ReadingsTable::load_rows(const std::vector<IdentifiedReading>& rows)
{
    clear();
    QList<QTreeWidgetItem*> items;
    for (const IdentifiedReading& row : rows) {
        const auto status = status_of_colour(row.record.color);
        if (!status) {
            continue;
        }
        items << new ReadingRow(visible_cells(row.record), *status, Qt::white, row.reading_id);
    }
    addTopLevelItems(items);
}

void ReadingsTable::add_live_row(const VisibleCells& cells, ReadingStatus status,
                                 const std::string& reading_id)
{
    insertTopLevelItem(0, new ReadingRow(cells, status, Qt::black, reading_id));
    scrollToTop();
}

std::string reading_id_of(const QTreeWidgetItem& row)
{
    const auto* reading = dynamic_cast<const ReadingRow*>(&row);
    return reading ? reading->reading_id() : std::string();
}

void ReadingsTable::focusInEvent(QFocusEvent* event)
{
    // Qt makes the first row current when the table gains the focus with
    // none; the record edit dialog would then edit a row nobody chose.
    const bool had_current = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    if (!had_current) {
        selectionModel()->clearCurrentIndex();
    }
}

void ReadingsTable::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // A click below the rows clears the highlight; the focus goes with it.
    if (!indexAt(event->position().toPoint()).isValid()) {
        setCurrentItem(nullptr);
    }
}

void ReadingsTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit double_clicked();
    }
}

bool ReadingsTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header()->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit double_clicked();
    }
    return QTreeWidget::eventFilter(watched, event);
}
