#include "app/readings_table.h"

#include <QColor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "editions/qt_text.h"

namespace {

constexpr int standard_visible_rows = 10;

// A row of today's readings. Its colours and alignment follow from its class
// and style instead of being stored in each of its seven cells: a day's rows
// then take a fraction of the memory and of the time to build.
class ReadingRow : public QTreeWidgetItem {
public:
    ReadingRow(const std::array<std::string, 7>& values, ReadingStatus status,
               Qt::GlobalColor text_colour)
        : background_(QColor(qtext(status_colour(status)))), foreground_(text_colour)
    {
        for (int column = 0; column < 7; ++column) {
            setText(column, qtext(values[static_cast<std::size_t>(column)]));
        }
    }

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

ReadingsTable::ReadingsTable(const std::array<std::string_view, 7>& headings, int column_width,
                             QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName("treev");
    setColumnCount(7);
    QStringList labels;
    for (std::string_view heading : headings) {
        labels << qtext(heading);
    }
    setHeaderLabels(labels);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    for (int column = 0; column < 7; ++column) {
        header()->setSectionResizeMode(column, QHeaderView::Fixed);
        setColumnWidth(column, column_width);
    }
    // The headings are a widget of their own; their double-clicks count too.
    header()->viewport()->installEventFilter(this);
    setFixedSize(7 * column_width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
                 header()->sizeHint().height() + standard_visible_rows * row_height(*this)
                     + 2 * frameWidth());
}

void ReadingsTable::load_rows(const std::vector<ReadingRecord>& rows)
{
    clear();
    QList<QTreeWidgetItem*> items;
    for (const ReadingRecord& row : rows) {
        const auto status = status_of_colour(row.color);
        if (!status) {
            continue;
        }
        items << new ReadingRow({row.employee_id, row.name, row.contact, row.temp, row.status, row.time,
                           row.date},
                          *status, Qt::white);
    }
    addTopLevelItems(items);
}

void ReadingsTable::add_live_row(const std::array<std::string, 7>& values, ReadingStatus status)
{
    insertTopLevelItem(0, new ReadingRow(values, status, Qt::black));
    scrollToTop();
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
