#include "gui/history/history_window.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "editions/qt_text.h"
#include "gui/common/background_task.h"
#include "gui/history/day_chart.h"
#include "gui/common/placed_window.h"
#include "gui/common/readings_tree.h"
#include "readings/store.h"
#include "site/site_query.h"

namespace {

constexpr int window_width = 800;
constexpr int window_height = 300;
constexpr int column_width = 110;
constexpr int standard_visible_rows = 10;
constexpr int space_below_table = 5;
// The chart of the day, below the table, as wide.
constexpr int chart_height = 190;
const QString date_pattern = QStringLiteral("dd-MM-yyyy");

QPushButton* new_button(std::string_view text, QWidget* window, int x, int y)
{
    auto* button = new QPushButton(qtext(text), window);
    // As wide as its text, so the three fit where they are placed.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    button->move(x, y);
    return button;
}

// The visible cells of the row, after the console's name when one is given.
QTreeWidgetItem* new_row(const ReadingRecord& row, const std::string* console = nullptr)
{
    std::vector<std::string> cells;
    if (console != nullptr) {
        cells.push_back(*console);
    }
    const VisibleCells visible = visible_cells(row);
    cells.insert(cells.end(), visible.begin(), visible.end());
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
        item->setText(column, qtext(cells[static_cast<std::size_t>(column)]));
        item->setTextAlignment(column, Qt::AlignCenter);
    }
    return item;
}

// Often enough for a smooth bar, seldom enough not to flood the GUI thread.
constexpr long long progress_step = 1000;

struct Cancelled {};

// Export with Whole site ticked: the site's rows of the day, asked through
// the reader's login, to data_log/site_dd_mm_yyyy.xlsx, with its progress.
ExportOutcome export_site_day(const std::string& reader, const std::string& day,
                              const EditionTexts& texts, BackgroundTask& task, long long& total)
{
    const auto stop_when_cancelled = [&task] {
        if (task.cancelled()) {
            throw Cancelled{};
        }
    };
    const std::vector<SiteRow> rows = site_rows_of_day(reader, day, [&task] { return task.cancelled(); });
    total = static_cast<long long>(rows.size());
    const bool written = export_site_readings(
        day, texts.history_console_heading, texts,
        [&](const SiteRowVisitor& visit) {
            long long done = 0;
            task.report(done, total);
            for (const SiteRow& row : rows) {
                stop_when_cancelled();
                visit(row.console, row.record);
                if (++done % progress_step == 0) {
                    task.report(done, total);
                }
            }
            task.report(done, total);
        },
        stop_when_cancelled);
    return written ? ExportOutcome::written : ExportOutcome::no_rows;
}

std::vector<ReadingRecord> records_of(const std::vector<SiteRow>& rows)
{
    std::vector<ReadingRecord> records;
    records.reserve(rows.size());
    for (const SiteRow& row : rows) {
        records.push_back(row.record);
    }
    return records;
}

}  // namespace

HistoryWindow::HistoryWindow(const EditionTexts& texts, QWidget* main_window, std::string site_reader,
                             const AuditTrail* audit)
    : QWidget(main_window, Qt::Window), texts_(texts), site_reader_(std::move(site_reader)), audit_(audit)
{
    setObjectName("history_win");
    set_up_dialog_window(*this, texts.history_title, {window_width, window_height + chart_height}, {300, 150});
    build_date_controls();
    build_buttons();
    build_table();
}

HistoryWindow::~HistoryWindow()
{
    for (BackgroundTask* task : {export_.data(), site_search_.data()}) {
        if (task != nullptr) {
            task->cancel();
        }
    }
}

void HistoryWindow::build_date_controls()
{
    (new QLabel(qtext(texts_.history_date_label), this))->move(560, 9);
    cal_ = new QDateEdit(QDate::currentDate(), this);
    cal_->setObjectName("cal");
    cal_->setDisplayFormat(date_pattern);
    cal_->setCalendarPopup(true);
    // Colours through the palette: a style sheet would hide the drop-down arrow.
    QPalette colours = cal_->palette();
    colours.setColor(QPalette::Base, QColor("darkblue"));
    colours.setColor(QPalette::Text, Qt::white);
    cal_->setPalette(colours);
    // Twelve characters, but never under the Search button placed beside it.
    cal_->setFixedWidth(std::min(cal_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12,
                                 664 - 560 - 2));
    cal_->move(560, 36);
    if (!site_reader_.empty()) {
        whole_site_ = new QCheckBox(qtext(texts_.history_whole_site), this);
        whole_site_->setObjectName("whole_site");
        whole_site_->move(300, 36);
        connect(whole_site_, &QCheckBox::toggled, this, &HistoryWindow::show_columns);
    }
}

bool HistoryWindow::whole_site() const
{
    return whole_site_ != nullptr && whole_site_->isChecked();
}

// The table's headings for the mode chosen, the console's name first for the
// whole site, in the same width; the rows of the other mode go, and so does
// an answer still on its way for it.
void HistoryWindow::show_columns()
{
    ++searches_;
    QStringList labels;
    if (whole_site()) {
        labels << qtext(texts_.history_console_heading);
    }
    for (std::string_view heading : texts_.history_headings) {
        labels << qtext(heading);
    }
    treev_->clear();
    chart_->clear();
    treev_->setColumnCount(static_cast<int>(labels.size()));
    treev_->setHeaderLabels(labels);
    const int width = visible_column_count * column_width / static_cast<int>(labels.size());
    for (int column = 0; column < static_cast<int>(labels.size()); ++column) {
        treev_->header()->setSectionResizeMode(column, QHeaderView::Fixed);
        treev_->setColumnWidth(column, width);
    }
}

void HistoryWindow::build_buttons()
{
    connect(new_button(texts_.history_search_button, this, 664, 33), &QPushButton::clicked, this,
            &HistoryWindow::search);
    export_button_ = new_button(texts_.history_export_button, this, 720, 33);
    connect(export_button_, &QPushButton::clicked, this, &HistoryWindow::export_data);
    export_all_button_ = new_button(texts_.history_export_all_button, this, 16, 33);
    connect(export_all_button_, &QPushButton::clicked, this, &HistoryWindow::export_all);
}

void HistoryWindow::build_table()
{
    treev_ = new QTreeWidget(this);
    treev_->setObjectName("treev");
    set_up_readings_tree(*treev_, texts_.history_headings, column_width);
    treev_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * treev_->frameWidth();
    const int rows_height = standard_visible_rows * (treev_->fontMetrics().height() + 4);
    treev_->setFixedSize(visible_column_count * column_width + frame,
                         treev_->header()->sizeHint().height() + rows_height + frame);
    treev_->move((window_width - treev_->width()) / 2,
                 window_height - space_below_table - treev_->height());
    chart_ = new DayChart(texts_, this);
    chart_->setGeometry(treev_->x(), window_height, treev_->width(), chart_height - space_below_table);
}

std::string HistoryWindow::date_text() const
{
    return utf8(cal_->date().toString(date_pattern));
}

void HistoryWindow::search()
{
    // Only the last Search's answer is shown: one still on its way is given up.
    if (site_search_) {
        site_search_->cancel();
    }
    const unsigned search = ++searches_;
    if (whole_site()) {
        record(audit_action::site_searched, date_text());
        search_site(search);
        return;
    }
    record(audit_action::day_searched, date_text());
    // Indexed by day, so quick enough to answer at once.
    std::vector<SiteRow> rows;
    try {
        for (ReadingRecord& row : rows_of_day(date_text())) {
            rows.push_back({{}, std::move(row)});
        }
    } catch (const StoreError& error) {
        // The table and the chart go empty rather than keep an earlier day.
        std::cerr << "Kelvaro: search failed: " << error.what() << '\n';
    }
    show_rows(rows);
}

void HistoryWindow::show_rows(const std::vector<SiteRow>& rows)
{
    treev_->clear();
    QList<QTreeWidgetItem*> items;
    for (const SiteRow& row : rows) {
        items << new_row(row.record, whole_site() ? &row.console : nullptr);
    }
    treev_->addTopLevelItems(items);
    // Each console's share in the chart for the whole site only.
    if (whole_site()) {
        chart_->show_rows(rows);
    } else {
        chart_->show_rows(records_of(rows));
    }
}

void HistoryWindow::export_data()
{
    const std::string day = date_text();
    if (whole_site()) {
        start_export(texts_.history_export_button,
                     [reader = site_reader_, day, &texts = texts_](BackgroundTask& task) {
                         long long rows = 0;
                         const ExportOutcome outcome = export_site_day(reader, day, texts, task, rows);
                         return ExportEnd{outcome, {}, rows};
                     },
                     {audit_action::day_exported, "whole site, date " + day, site_export_file_name(day)});
        return;
    }
    start_export(texts_.history_export_button, store_export(ExportScope::day),
                 {audit_action::day_exported, "date " + day, export_file_name(day)});
}

void HistoryWindow::export_all()
{
    start_export(texts_.history_export_all_button, store_export(ExportScope::all),
                 {audit_action::all_exported, {}, export_file_name(date_text())});
}

void HistoryWindow::record(std::string_view action, const std::string& detail) const
{
    if (audit_ != nullptr) {
        audit_->record(action, detail);
    }
}

HistoryWindow::ExportWork HistoryWindow::store_export(ExportScope scope) const
{
    return [scope, day = date_text(), &texts = texts_](BackgroundTask& task) {
        ExportJob job(scope, day, texts, [&task] { return task.cancelled(); });
        long long rows = 0;
        const ExportOutcome outcome = job.run([&task, &rows](long long written, long long total) {
            rows = total;
            task.report(written, total);
        });
        return ExportEnd{outcome, job.failure(), rows};
    };
}

// Every export, of the console or of the site, runs the same way: on a task
// of its own, under a progress dialog whose Cancel stops it, with both export
// buttons off until it ends.
void HistoryWindow::start_export(std::string_view title, ExportWork work, ExportRecord record)
{
    auto* progress = new QProgressDialog(this);
    progress->setWindowTitle(qtext(title));
    progress->setCancelButtonText(qtext(texts_.history_cancel_button));
    progress->setWindowModality(Qt::NonModal);
    // Kept up while the finished workbook is written out, until the end.
    progress->setAutoReset(false);
    progress->show();
    // A failure a cancelled task meets is the cancel's doing.
    export_ = background_task<ExportEnd>(
        this,
        [work = std::move(work)](BackgroundTask& task) {
            try {
                return work(task);
            } catch (const Cancelled&) {
                return ExportEnd{ExportOutcome::cancelled, {}};
            } catch (const std::exception& error) {
                return task.cancelled() ? ExportEnd{ExportOutcome::cancelled, {}}
                                        : ExportEnd{ExportOutcome::failed, error.what()};
            }
        },
        [this, progress, record = std::move(record)](ExportEnd end) {
            delete progress;
            export_ended(end, record);
        });
    connect(progress, &QProgressDialog::canceled, export_, &BackgroundTask::cancel);
    connect(
        export_, &BackgroundTask::progressed, progress,
        [progress](long long written, long long total) {
            if (!progress->wasCanceled()) {
                progress->setMaximum(static_cast<int>(total));
                progress->setValue(static_cast<int>(written));
                // Rows written of rows to write, in figures any edition reads.
                progress->setLabelText(QStringLiteral("%1 / %2").arg(written).arg(total));
            }
        },
        Qt::QueuedConnection);
    export_button_->setEnabled(false);
    export_all_button_->setEnabled(false);
    export_->start();
}

void HistoryWindow::export_ended(const ExportEnd& end, const ExportRecord& record)
{
    export_button_->setEnabled(true);
    export_all_button_->setEnabled(true);
    switch (end.outcome) {
    case ExportOutcome::failed:
        // The operator is told nothing and the window stays open, as for any
        // failed handler; the earlier workbook is still there.
        std::cerr << "Kelvaro: export failed: " + end.failure + "\n";
        return;
    case ExportOutcome::cancelled:
        return;
    case ExportOutcome::no_rows:
        QMessageBox::information(this, qtext(texts_.history_no_data_title),
                                 qtext(texts_.history_no_data_text));
        close();
        return;
    case ExportOutcome::written:
        this->record(record.action, (record.detail.empty() ? "" : record.detail + ", ")
                                        + std::to_string(end.rows) + " rows, file " + record.file);
        QWidget* owner = parentWidget();
        close();
        QMessageBox::information(owner, qtext(texts_.history_done_title),
                                 qtext(texts_.history_done_first_line) + '\n'
                                     + qtext(texts_.history_done_second_line));
        return;
    }
}

// The site is asked on a task of its own; its answer is shown if no other
// Search, and no change of mode, came meanwhile.
void HistoryWindow::search_site(unsigned search)
{
    using Answer = std::optional<std::vector<SiteRow>>;
    site_search_ = background_task<Answer>(
        this,
        [reader = site_reader_, day = date_text()](BackgroundTask& task) -> Answer {
            try {
                return site_rows_of_day(reader, day, [&task] { return task.cancelled(); });
            } catch (const std::exception& error) {
                if (!task.cancelled()) {
                    std::cerr << std::string("Kelvaro: site search failed: ") + error.what() + "\n";
                }
                return std::nullopt;
            }
        },
        [this, search](Answer rows) {
            if (rows && search == searches_) {
                show_rows(*rows);
            }
        });
    site_search_->start();
}

HistoryWindow* history(QWidget* main_window, const EditionTexts& texts, const std::string& site_reader,
                       const AuditTrail* audit)
{
    auto* window = new HistoryWindow(texts, main_window, site_reader, audit);
    if (audit != nullptr) {
        audit->record(audit_action::history_opened);
    }
    window->show();
    return window;
}
