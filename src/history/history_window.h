#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "editions/edition_texts.h"
#include "history/workbook_export.h"
#include "site/site_config.h"
#include "site/site_rows.h"

class QCheckBox;
class QDateEdit;
class QTreeWidget;

// One History window: lists the stored readings of a chosen day and exports
// that day, or every reading, to a workbook in data_log. Each window works
// alone; an export that runs to its end closes the window it was pressed in.
// GUI thread only. With a site, a "Whole site" check box turns Search and
// Export to every console's readings of the day, the console's name first;
// the site is asked on a thread of its own, and the window shows the answer
// when it comes.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const EditionTexts& texts, QWidget* main_window, const SiteConfig* site = nullptr);

    // Search: the chosen day's rows replace the table's, oldest first.
    void serach();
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
    void finish_export(const std::function<bool()>& write);
    bool whole_site() const;
    void show_columns();
    void search_site();
    void export_site();
    // Runs query on a thread of its own, then show with its rows on the GUI
    // thread if this window is still open. A failure is one line on
    // standard error, and the window stays as it was.
    void ask_site(const std::function<void(HistoryWindow&, const std::vector<SiteRow>&)>& show);

    const EditionTexts& texts_;
    std::optional<SiteConfig> site_;
    QDateEdit* cal_ = nullptr;
    QCheckBox* whole_site_ = nullptr;
    QTreeWidget* treev_ = nullptr;
};

// The menu entry Export: builds and shows a further History window; site is
// null when the console has none.
HistoryWindow* history(QWidget* main_window, const EditionTexts& texts, const SiteConfig* site = nullptr);
