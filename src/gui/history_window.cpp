/*
 * Shows a day's readings in a table and a chart and starts their export to a workbook. The chosen
 * date, turned into text, is the key handed on to the local store, the export job or the site. A
 * local search runs directly on the GUI thread, while site work and exports run on other threads
 * and come back through queued calls, so widgets are touched only on the GUI thread. Both kinds of
 * search fill the same table and chart, and both kinds of export finish in export_ended. The
 * whole-site check box picks the path at the moment a button is pressed.
 */
#include "gui/history_window.h"

#include <algorithm>
#include <iostream>
#include <thread>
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
#include "gui/day_chart.h"
#include "gui/export_thread.h"
#include "gui/placed_window.h"
#include "gui/readings_tree.h"
#include "readings/store.h"
#include "site/site_query.h"

namespace {

constexpr int window_width = 800;
// Height of the part above the chart only: the window itself is 300 + 190 = 490 pixels tall.
constexpr int window_height = 300;
constexpr int column_width = 110;
constexpr int standard_visible_rows = 10;
constexpr int space_below_table = 5;
// The chart of the day, below the table, as wide.
constexpr int chart_height = 190;
// Serves both the date field's display and the day text passed to the store, the export and the
// site, so changing it for looks also changes what they are asked for.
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
        // Shifts the reading's cells one column to the right, which matches the extra first
        // heading set by show_columns.
        cells.push_back(*console);
    }
    const VisibleCells visible = visible_cells(row);
    cells.insert(cells.end(), visible.begin(), visible.end());
    // Made without a tree, so it belongs to the caller until addTopLevelItems hands it over.
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
        item->setText(column, qtext(cells[static_cast<std::size_t>(column)]));
        item->setTextAlignment(column, Qt::AlignCenter);
    }
    return item;
}

// Runs work on a thread of its own, then done on the GUI thread if the window
// is still open. Detached: a site server slow to answer holds up neither the
// window's closing nor the program's exit, and its answer is then dropped.
template <typename Result>
void off_the_gui_thread(HistoryWindow* window, std::function<Result()> work,
                        std::function<void(HistoryWindow&, const Result&)> done)
{
    std::thread([guarded = QPointer<HistoryWindow>(window), work = std::move(work), done = std::move(done)] {
        // An exception leaving a std::thread ends the program, so the callers catch std::exception
        // inside work and return the failure as a Result.
        Result result = work();
        // Posted to the application object because the window may already be gone by now.
        QMetaObject::invokeMethod(
            qApp,
            [guarded, done, result = std::move(result)] {
                // Tested on the GUI thread, where the window is also destroyed, so it cannot
                // vanish between this test and the call.
                if (guarded) {
                    done(*guarded, result);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace

// Keeps texts by reference, so they must outlive the window and also a site export still running
// after it closes. The site settings are copied instead, and the caller's pointer is not needed
// afterwards.
HistoryWindow::HistoryWindow(const EditionTexts& texts, QWidget* main_window, const SiteConfig* site)
    : QWidget(main_window, Qt::Window), texts_(texts)
{
    if (site != nullptr) {
        site_ = *site;
    }
    setObjectName("history_win");
    set_up_dialog_window(*this, texts.history_title, {window_width, window_height + chart_height}, {300, 150});
    build_date_controls();
    build_buttons();
    build_table();
}

HistoryWindow::~HistoryWindow()
{
    // Null when no export was started or once the thread object has been destroyed, since export_
    // is a QPointer.
    if (export_) {
        export_->cancel();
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
    if (site_) {
        whole_site_ = new QCheckBox(qtext(texts_.history_whole_site), this);
        whole_site_->setObjectName("whole_site");
        whole_site_->move(300, 36);
        // show_columns uses the table and the chart, which are built later; this holds because the
        // box starts unticked and is not toggled during construction.
        connect(whole_site_, &QCheckBox::toggled, this, &HistoryWindow::show_columns);
    }
}

bool HistoryWindow::whole_site() const
{
    // True only when a site was given, as the box exists only then. search_site and export_site
    // rely on this when they dereference site_.
    return whole_site_ != nullptr && whole_site_->isChecked();
}

// The table's headings for the mode chosen, the console's name first for the
// whole site, in the same width; the rows of the other mode go.
void HistoryWindow::show_columns()
{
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
    // Shares the table's fixed width among the headings. If visible_column_count were 7, the eight
    // headings of the whole site would share 770 pixels and get 96 each, the division leaving 2
    // unused.
    const int width = visible_column_count * column_width / static_cast<int>(labels.size());
    for (int column = 0; column < static_cast<int>(labels.size()); ++column) {
        // Needs the section to exist, so it comes after setColumnCount.
        treev_->header()->setSectionResizeMode(column, QHeaderView::Fixed);
        treev_->setColumnWidth(column, width);
    }
}

void HistoryWindow::build_buttons()
{
    connect(new_button(texts_.history_search_button, this, 664, 33), &QPushButton::clicked, this,
            &HistoryWindow::search);
    // Both export buttons are kept as members because start_export disables them and export_ended
    // enables them again.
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
    // The fixed size below counts only the columns and the frame; a visible bar would take its
    // width from the columns.
    treev_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * treev_->frameWidth();
    // A font 16 pixels high gives rows of 20 and a table body of 200.
    const int rows_height = standard_visible_rows * (treev_->fontMetrics().height() + 4);
    treev_->setFixedSize(visible_column_count * column_width + frame,
                         treev_->header()->sizeHint().height() + rows_height + frame);
    treev_->move((window_width - treev_->width()) / 2,
                 window_height - space_below_table - treev_->height());
    chart_ = new DayChart(texts_, this);
    // Starts at 300, right under the upper part, and is 185 high, which leaves 5 pixels free at
    // the bottom.
    chart_->setGeometry(treev_->x(), window_height, treev_->width(), chart_height - space_below_table);
}

std::string HistoryWindow::date_text() const
{
    return utf8(cal_->date().toString(date_pattern));
}

void HistoryWindow::search()
{
    if (whole_site()) {
        search_site();
        return;
    }
    // Cleared before the store is asked, so a failed search leaves an empty table and an empty
    // chart rather than another day's rows.
    treev_->clear();
    std::vector<ReadingRecord> rows;
    try {
        rows = rows_of_day(date_text());
    } catch (const StoreError& error) {
        std::cerr << "Kelvaro: search failed: " << error.what() << '\n';
    }
    QList<QTreeWidgetItem*> items;
    for (const ReadingRecord& row : rows) {
        items << new_row(row);
    }
    treev_->addTopLevelItems(items);
    chart_->show_rows(rows);
}

void HistoryWindow::export_data()
{
    if (whole_site()) {
        export_site();
        return;
    }
    start_export(ExportScope::day, texts_.history_export_button);
}

void HistoryWindow::export_all()
{
    // Does not look at the whole-site box: this covers the console's own store in either mode.
    start_export(ExportScope::all, texts_.history_export_all_button);
}

void HistoryWindow::start_export(ExportScope scope, std::string_view title)
{
    auto* progress = new QProgressDialog(this);
    progress->setWindowTitle(qtext(title));
    progress->setCancelButtonText(qtext(texts_.history_cancel_button));
    progress->setWindowModality(Qt::NonModal);
    // Kept up while the finished workbook is written out, until the end.
    progress->setAutoReset(false);
    progress->show();
    export_ = new ExportThread(
        std::make_unique<ExportJob>(scope, date_text(), texts_));
    connect(progress, &QProgressDialog::canceled, export_, &ExportThread::cancel);
    // The dialog is the receiver, so reports still queued when it is deleted are dropped.
    connect(
        export_, &ExportThread::progressed, progress,
        [progress](long long written, long long total) {
            // Reports queued before Cancel was pressed still arrive afterwards and must not touch
            // the cancelled dialog.
            if (!progress->wasCanceled()) {
                progress->setMaximum(static_cast<int>(total));
                progress->setValue(static_cast<int>(written));
                // Rows written of rows to write, in figures any edition reads.
                progress->setLabelText(QStringLiteral("%1 / %2").arg(written).arg(total));
            }
        },
        Qt::QueuedConnection);
    connect(
        export_, &ExportThread::ended, this,
        [this, progress](ExportOutcome outcome, const QString& failure) {
            // Removed first, because export_ended may open a message box or close the window.
            delete progress;
            export_ended(outcome, failure);
        },
        Qt::QueuedConnection);
    export_button_->setEnabled(false);
    export_all_button_->setEnabled(false);
    // Started last, with every connection made, so no report is missed. The end is delivered
    // through the event loop and so cannot enable the buttons before they are disabled above.
    export_->start();
}

// Common end of local and site exports, on the GUI thread. Only an export that wrote a workbook or
// found no rows closes the window.
void HistoryWindow::export_ended(ExportOutcome outcome, const QString& failure)
{
    export_button_->setEnabled(true);
    export_all_button_->setEnabled(true);
    switch (outcome) {
    case ExportOutcome::failed:
        // The operator is told nothing and the window stays open, as for any
        // failed handler; the earlier workbook is still there.
        std::cerr << "Kelvaro: export failed: " << utf8(failure) << '\n';
        return;
    case ExportOutcome::cancelled:
        return;
    case ExportOutcome::no_rows:
        QMessageBox::information(this, qtext(texts_.history_no_data_title),
                                 qtext(texts_.history_no_data_text));
        close();
        return;
    case ExportOutcome::written:
        // Read before closing, so the message can belong to the main window instead of the one
        // going away.
        QWidget* owner = parentWidget();
        close();
        QMessageBox::information(owner, qtext(texts_.history_done_title),
                                 qtext(texts_.history_done_first_line) + '\n'
                                     + qtext(texts_.history_done_second_line));
        return;
    }
}

void HistoryWindow::search_site()
{
    using Rows = std::optional<std::vector<SiteRow>>;
    // The site and the day are copied at the press, so the worker reads no widget and a date
    // changed meanwhile does not alter the question. An empty optional means failure and an empty
    // vector means a day without readings.
    off_the_gui_thread<Rows>(
        this,
        [site = *site_, day = date_text()]() -> Rows {
            try {
                return site_rows_of_day(site, day);
            } catch (const std::exception& error) {
                // Joined into one string first, so that output from another thread does not land
                // between its pieces.
                std::cerr << std::string("Kelvaro: site search failed: ") + error.what() + "\n";
                return std::nullopt;
            }
        },
        [](HistoryWindow& window, const Rows& rows) {
            // Unticked meanwhile: the table holds the console's own rows now.
            if (!rows || !window.whole_site()) {
                return;
            }
            // Cleared only now that an answer is here: a failed site search leaves the table as it
            // was.
            window.treev_->clear();
            QList<QTreeWidgetItem*> items;
            for (const SiteRow& row : *rows) {
                items << new_row(row.record, &row.console);
            }
            window.treev_->addTopLevelItems(items);
            window.chart_->show_rows(*rows);
        });
}

// A day of the whole site is asked for and written out on a thread of its
// own, and ends as every export does.
void HistoryWindow::export_site()
{
    using Ended = std::pair<ExportOutcome, QString>;
    off_the_gui_thread<Ended>(
        this,
        [site = *site_, day = date_text(), &texts = texts_]() -> Ended {
            try {
                // The whole answer is fetched before export_site_readings is called, so a site
                // that fails leaves the export unbegun.
                const std::vector<SiteRow> rows = site_rows_of_day(site, day);
                const bool written = export_site_readings(
                    day, texts.history_console_heading, texts,
                    [&rows](const SiteRowVisitor& visit) {
                        // Passes the rows on in the order the site gave them, each with its
                        // console's name.
                        for (const SiteRow& row : rows) {
                            visit(row.console, row.record);
                        }
                    });
                return {written ? ExportOutcome::written : ExportOutcome::no_rows, {}};
            } catch (const std::exception& error) {
                // Carried back as text, so that export_ended logs it on the GUI thread like any
                // other failed export.
                return {ExportOutcome::failed, QString::fromStdString(error.what())};
            }
        },
        [](HistoryWindow& window, const Ended& ended) { window.export_ended(ended.first, ended.second); });
}

HistoryWindow* history(QWidget* main_window, const EditionTexts& texts, const SiteConfig* site)
{
    // Owned by main_window through Qt's parent link; the caller must not delete it while also
    // relying on that.
    auto* window = new HistoryWindow(texts, main_window, site);
    window->show();
    return window;
}
