#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "editions/edition_texts.h"
#include "export/export_job.h"
#include "site/site_config.h"

class DayChart;
class ExportThread;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTreeWidget;

// One History window: lists the stored readings of a chosen day and exports
// that day, or every reading, to a workbook in data_log. Each window works
// alone; an export that runs to its end closes the window it was pressed in.
// An export runs on a thread of its own under a progress dialog on top of
// the window, whose Cancel keeps the earlier workbook. With a site, a "Whole
// site" check box turns Search and Export to every console's readings of the
// day, the console's name first; the site is asked on a thread of its own,
// and the window shows the answer when it comes. Below the table, a chart
// of the day follows every Search. GUI thread only.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const EditionTexts& texts, QWidget* main_window, const SiteConfig* site = nullptr);
    // A window closed during an export cancels it.
    ~HistoryWindow() override;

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
    void start_export(ExportScope scope, std::string_view title);
    void export_ended(ExportOutcome outcome, const QString& failure);
    bool whole_site() const;
    void show_columns();
    void search_site();
    void export_site();

    const EditionTexts& texts_;
    std::optional<SiteConfig> site_;
    QDateEdit* cal_ = nullptr;
    QCheckBox* whole_site_ = nullptr;
    QTreeWidget* treev_ = nullptr;
    DayChart* chart_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* export_all_button_ = nullptr;
    QPointer<ExportThread> export_;
};

// The menu entry Export: builds and shows a further History window; site is
// null when the console has none.
HistoryWindow* history(QWidget* main_window, const EditionTexts& texts, const SiteConfig* site = nullptr);
