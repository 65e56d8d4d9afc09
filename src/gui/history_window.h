#pragma once

#include <string>

#include <QWidget>

#include "editions/edition_texts.h"
#include "export/workbook_export.h"

class QDateEdit;
class QTreeWidget;

// One History window: lists the stored readings of a chosen day and exports
// that day, or every reading, to a workbook in data_log. Each window works
// alone; an export that runs to its end closes the window it was pressed in.
// GUI thread only.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const EditionTexts& texts, QWidget* main_window);

    // Search: the chosen day's rows replace the table's, oldest first.
    void search();
    // Export: the chosen day's rows to data_log/dd_mm_yyyy.xlsx.
    void export_data();
    // Export All: every stored row, to the file named after the chosen day.
    void export_all();

private:
    void build_date_controls();
    void build_buttons();
    void build_table();
    std::string date_text() const;
    void export_rows(const RowSource& rows);

    const EditionTexts& texts_;
    QDateEdit* cal_ = nullptr;
    QTreeWidget* treev_ = nullptr;
};

// The menu entry Export: builds and shows a further History window.
HistoryWindow* history(QWidget* main_window, const EditionTexts& texts);
