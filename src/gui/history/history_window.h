#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "editions/edition_texts.h"
#include "export/export_job.h"
#include "readings/audit_trail.h"
#include "site/site_rows.h"

class BackgroundTask;
class DayChart;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTreeWidget;

// One History window: lists the stored readings of a chosen day and exports
// that day, or every reading, to a workbook in data_log. Each window works
// alone; an export that runs to its end closes the window it was pressed in.
// With the whole site's reader login, a "Whole site" check box turns Search
// and Export to every console's readings of the day, the console's name
// first. Every export, and every question to the site, runs as a
// BackgroundTask; an export under a progress dialog on top of the window,
// whose Cancel keeps the earlier workbook. Below the table, a chart of the
// day follows every Search. GUI thread only.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // site_reader: the libpq connection string of the whole site's reader;
    // empty when the console has none, and then there is no check box.
    // audit (may be null) gets a row for every Search and every export written.
    HistoryWindow(const EditionTexts& texts, QWidget* main_window, std::string site_reader = {},
                  const AuditTrail* audit = nullptr);
    // A window closed during an export or a site search cancels it.
    ~HistoryWindow() override;

    // Search: the chosen day's rows replace the table's, oldest first.
    void search();
    // Export: the chosen day's rows to data_log/dd_mm_yyyy.xlsx.
    void export_data();
    // Export All: every stored row, to the file named after the chosen day.
    void export_all();

private:
    struct ExportEnd {
        ExportOutcome outcome;
        std::string failure;
        long long rows = 0;
    };
    using ExportWork = std::function<ExportEnd(BackgroundTask&)>;

    void build_date_controls();
    void build_buttons();
    void build_table();
    std::string date_text() const;
    bool whole_site() const;
    void show_columns();
    void search_site(unsigned search);
    // The one place where the rows of the last Search reach the table; the
    // console's name is shown for the whole site only.
    void show_rows(const std::vector<SiteRow>& rows);
    ExportWork store_export(ExportScope scope) const;
    // What the audit trail says of an export once it is written.
    struct ExportRecord {
        std::string_view action;
        std::string detail;  // without the rows, which come with the end
        std::string file;
    };
    void start_export(std::string_view title, ExportWork work, ExportRecord record);
    void export_ended(const ExportEnd& end, const ExportRecord& record);
    void record(std::string_view action, const std::string& detail) const;

    const EditionTexts& texts_;
    std::string site_reader_;
    const AuditTrail* audit_;
    QDateEdit* cal_ = nullptr;
    QCheckBox* whole_site_ = nullptr;
    QTreeWidget* treev_ = nullptr;
    DayChart* chart_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* export_all_button_ = nullptr;
    QPointer<BackgroundTask> export_;
    QPointer<BackgroundTask> site_search_;
    // Counts every Search and every change of mode: an answer that comes
    // after a later one was started is not shown.
    unsigned searches_ = 0;
};

// The menu entry Export: builds and shows a further History window;
// site_reader is empty when the console has no whole site's reader.
HistoryWindow* history(QWidget* main_window, const EditionTexts& texts, const std::string& site_reader = {},
                       const AuditTrail* audit = nullptr);
