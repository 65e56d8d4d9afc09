/*
 * Configures a tree widget as a flat, fixed table of readings. Columns and labels come first, then
 * the behaviour of the tree and its header, and last the width of each column.
 */
#include "gui/common/readings_tree.h"

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include "editions/qt_text.h"

void set_up_readings_tree(QTreeWidget& tree,
                          const std::array<std::string_view, visible_column_count>& headings,
                          int column_width)
{
    tree.setColumnCount(visible_column_count);
    QStringList labels;
    for (std::string_view heading : headings) {
        labels << qtext(heading);
    }
    tree.setHeaderLabels(labels);
    tree.setRootIsDecorated(false);
    tree.setItemsExpandable(false);
    tree.setSortingEnabled(false);
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = tree.header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    // A tree's last column stretches by default, which would override its fixed width.
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    // Runs after setColumnCount(), since a header section must exist before its resize mode can be
    // set.
    for (int column = 0; column < visible_column_count; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        tree.setColumnWidth(column, column_width);
    }
}
