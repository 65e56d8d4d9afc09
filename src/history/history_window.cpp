/*
 * Shows one day's readings in a window of fixed size and exports that day or all rows. Without the
 * whole-site box, searching and exporting read the console's own store directly. With it ticked
 * they go through ask_site, which queries the server on a detached thread and queues the rows back
 * to the GUI thread, where a callback fills the table or writes the export. Exports share
 * finish_export, which reports the outcome and closes the window unless writing threw.
 */
#include "history/history_window.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "editions/qt_text.h"
#include "readings/store.h"
#include "site/site_query.h"
#include "site/site_server.h"

namespace {

constexpr int window_width = 800;
constexpr int window_height = 300;
constexpr int column_width = 110;
constexpr int standard_visible_rows = 10;
constexpr int space_below_table = 5;
// Both what the date field shows and the text the rows are looked up by: 5 March 2024 gives
// 05-03-2024. A change here changes the lookup as well.
const QString date_pattern = QStringLiteral("dd-MM-yyyy");

QPushButton* new_button(std::string_view text, QWidget* window, int x, int y)
{
    auto* button = new QPushButton(qtext(text), window);
    // As wide as its text, so the three fit where they are placed.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    button->move(x, y);
    return button;
}

// The seven cells of the row, after the console's name when one is given.
QTreeWidgetItem* new_row(const ReadingRecord& row, const std::string* console = nullptr)
{
    auto* item = new QTreeWidgetItem;
    // Pointers into row and console, used only within this call. With a console there are eight
    // cells and its name is column 0; without one there are seven and column 0 is the employee id.
    // The order has to match the headings.
    std::vector<const std::string*> fields;
    if (console != nullptr) {
        fields.push_back(console);
    }
    fields.insert(fields.end(), {&row.employee_id, &row.name, &row.contact, &row.temp, &row.status,
                                 &row.time, &row.date});
    for (int column = 0; column < static_cast<int>(fields.size()); ++column) {
        item->setText(column, qtext(*fields[static_cast<std::size_t>(column)]));
        item->setTextAlignment(column, Qt::AlignCenter);
    }
    return item;
}

}  // namespace

HistoryWindow::HistoryWindow(const EditionTexts& texts, QWidget* main_window, const SiteConfig* site)
    : QWidget(main_window, Qt::Window), texts_(texts)
{
    // site may be null; site_ then stays empty and no whole-site box is made.
    if (site != nullptr) {
        site_ = *site;
    }
    setObjectName("history_win");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtext(texts.history_title));
    setFixedSize(window_width, window_height);
    move(300, 150);
    build_date_controls();
    build_buttons();
    build_table();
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
    // The width set above is at most 664 - 560 - 2 = 102 pixels: digits 9 wide would ask for 108
    // and get 102, digits 8 wide get their 96.
    cal_->move(560, 36);
    if (site_) {
        whole_site_ = new QCheckBox(qtext(texts_.history_whole_site), this);
        whole_site_->setObjectName("whole_site");
        whole_site_->move(300, 36);
        // show_columns needs treev_, which build_table makes only later; the box cannot be toggled
        // before the constructor is done.
        connect(whole_site_, &QCheckBox::toggled, this, &HistoryWindow::show_columns);
    }
}

bool HistoryWindow::whole_site() const
{
    // Without a site there is no box, and the console's own rows are meant.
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
    // Rows of seven cells under eight headings would stand one column off, so they go before the
    // headings change.
    treev_->clear();
    treev_->setColumnCount(static_cast<int>(labels.size()));
    treev_->setHeaderLabels(labels);
    // Seven columns get 770 / 7 = 110 pixels each; eight get 770 / 8 = 96 and leave 2 pixels over.
    const int width = 7 * column_width / static_cast<int>(labels.size());
    for (int column = 0; column < static_cast<int>(labels.size()); ++column) {
        // Set for every column again, as build_table fixed only the first seven and the console's
        // name adds an eighth.
        treev_->header()->setSectionResizeMode(column, QHeaderView::Fixed);
        treev_->setColumnWidth(column, width);
    }
}

void HistoryWindow::build_buttons()
{
    connect(new_button(texts_.history_search_button, this, 664, 33), &QPushButton::clicked, this,
            &HistoryWindow::serach);
    connect(new_button(texts_.history_export_button, this, 720, 33), &QPushButton::clicked, this,
            &HistoryWindow::export_data);
    connect(new_button(texts_.history_export_all_button, this, 16, 33), &QPushButton::clicked,
            this, &HistoryWindow::export_all);
}

void HistoryWindow::build_table()
{
    treev_ = new QTreeWidget(this);
    treev_->setObjectName("treev");
    treev_->setColumnCount(7);
    QStringList labels;
    for (std::string_view heading : texts_.history_headings) {
        labels << qtext(heading);
    }
    treev_->setHeaderLabels(labels);
    treev_->setRootIsDecorated(false);
    treev_->setItemsExpandable(false);
    treev_->setSortingEnabled(false);
    treev_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Hidden scroll bars take no room from the columns, which fill the width exactly. A day with
    // more rows than fit still scrolls by wheel or keys.
    treev_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treev_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = treev_->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    for (int column = 0; column < 7; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        treev_->setColumnWidth(column, column_width);
    }
    const int frame = 2 * treev_->frameWidth();
    const int rows_height = standard_visible_rows * (treev_->fontMetrics().height() + 4);
    // With a frame of 1 pixel the table is 770 + 2 = 772 wide, so the move below puts it at x =
    // (800 - 772) / 2 = 14. A font 16 high gives the rows 10 * (16 + 4) = 200 pixels. The lower
    // edge ends 5 pixels above the window's.
    treev_->setFixedSize(7 * column_width + frame, header->sizeHint().height() + rows_height + frame);
    treev_->move((window_width - treev_->width()) / 2,
                 window_height - space_below_table - treev_->height());
}

std::string HistoryWindow::date_text() const
{
    return utf8(cal_->date().toString(date_pattern));
}

void HistoryWindow::serach()
{
    if (whole_site()) {
        search_site();
        return;
    }
    // Emptied before the store is read: after a failed search the table is blank and does not show
    // another day's rows under the new date.
    treev_->clear();
    QList<QTreeWidgetItem*> items;
    try {
        for (const ReadingRecord& row : rows_of_day(date_text())) {
            items << new_row(row);
        }
    } catch (const StoreError& error) {
        std::cerr << "Kelvaro: search failed: " << error.what() << '\n';
        return;
    }
    // Added in one go once all rows are read; from here the tree owns the items.
    treev_->addTopLevelItems(items);
}

void HistoryWindow::export_data()
{
    if (whole_site()) {
        export_site();
        return;
    }
    const std::string day = date_text();
    // Nothing is read yet: the rows are fetched when the exporter calls this source inside
    // finish_export, so a std::exception from the store ends in the catch there.
    export_rows([day](const RowVisitor& visit) {
        for (const ReadingRecord& row : rows_of_day(day)) {
            visit(row);
        }
    });
}

// Takes the console's own rows whether or not the whole-site box is ticked. The chosen date is
// still passed to the export, but it does not limit the rows.
void HistoryWindow::export_all()
{
    export_rows([](const RowVisitor& visit) { visit_all_rows(visit); });
}

void HistoryWindow::export_rows(const RowSource& rows)
{
    // Capturing by reference holds because finish_export calls the function before it returns.
    finish_export([&] { return export_readings(date_text(), texts_.export_header, rows); });
}

void HistoryWindow::search_site()
{
    // The callback gets the window as an argument and captures nothing, since it runs later, when
    // this window may have been closed.
    ask_site([](HistoryWindow& window, const std::vector<SiteRow>& rows) {
        // Unticked meanwhile: the table holds the console's own rows now.
        if (!window.whole_site()) {
            return;
        }
        window.treev_->clear();
        QList<QTreeWidgetItem*> items;
        for (const SiteRow& row : rows) {
            items << new_row(row.record, &row.console);
        }
        window.treev_->addTopLevelItems(items);
    });
}

void HistoryWindow::export_site()
{
    ask_site([](HistoryWindow& window, const std::vector<SiteRow>& rows) {
        // Runs on the GUI thread once the answer is in. rows belongs to the queued call and lives
        // until finish_export has returned, so the references hold.
        window.finish_export([&] {
            return export_site_readings(window.date_text(), window.texts_.history_console_heading,
                                        window.texts_.export_header,
                                        [&rows](const SiteRowVisitor& visit) {
                                            for (const SiteRow& row : rows) {
                                                visit(row.console, row.record);
                                            }
                                        });
        });
    });
}

// Needs site_ to be set, which holds because only the whole-site paths call it. show runs at most
// once, on the GUI thread, and not at all when the query fails or the window is gone.
void HistoryWindow::ask_site(const std::function<void(HistoryWindow&, const std::vector<SiteRow>&)>& show)
{
    // The thread gets copies of the site, the day and show, and uses no member of the window,
    // which may close during the query.
    QPointer<HistoryWindow> window(this);
    // Detached: a server slow to answer holds up neither this window's
    // closing nor the program's exit, and the answer is then dropped.
    std::thread([site = *site_, day = date_text(), window, show] {
        std::vector<SiteRow> rows;
        try {
            rows = site_rows_of_day(site, day);
        } catch (const SiteServerError& error) {
            std::cerr << std::string("Kelvaro: site search failed: ") + error.what() + "\n";
            return;
        }
        // Widgets belong to the GUI thread, so the rows are moved into a call queued there. The
        // window is tested inside that call, on the same thread that deletes it; a test made here
        // could be out of date by the time the call runs.
        QMetaObject::invokeMethod(
            qApp,
            [window, show, rows = std::move(rows)] {
                if (window) {
                    show(*window, rows);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

// write returns false when there was nothing to export. That and success each show a message and
// close the window; an exception leaves it open for another try.
void HistoryWindow::finish_export(const std::function<bool()>& write)
{
    bool written = false;
    try {
        written = write();
    } catch (const std::exception& error) {
        // The operator is told nothing and the window stays open, as for any
        // failed handler; the earlier workbook is still there.
        std::cerr << "Kelvaro: export failed: " << error.what() << '\n';
        return;
    }
    if (!written) {
        QMessageBox::information(this, qtext(texts_.history_no_data_title),
                                 qtext(texts_.history_no_data_text));
        close();
        return;
    }
    // Fetched before closing, because the last message needs a parent that outlives this window.
    // close() only schedules the deletion, so the texts can still be read for the box, but nothing
    // of the window should be used after it.
    QWidget* owner = parentWidget();
    close();
    QMessageBox::information(owner, qtext(texts_.history_done_title),
                             qtext(texts_.history_done_first_line) + '\n'
                                 + qtext(texts_.history_done_second_line));
}

HistoryWindow* history(QWidget* main_window, const EditionTexts& texts, const SiteConfig* site)
{
    // Owned by main_window and deleted when closed, so the returned pointer is good only until
    // then.
    auto* window = new HistoryWindow(texts, main_window, site);
    window->show();
    return window;
}
