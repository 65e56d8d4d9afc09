/*
 * Drives the History window as a user would: picks a day, clicks Search, Export or Export All,
 * then checks the table, the chart, the message boxes and the workbooks in data_log. Each test
 * creates a WorkingFolder before it touches the store, so store and workbooks are its own. Export
 * tests click, wait with export_ended and, where the export should close the window, wait for its
 * QPointer to turn null. Failures are provoked by changing files on disk between two exports, and
 * one test runs the export in a separate program under another user.
 */
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <iostream>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "gui/history/day_chart.h"
#include "gui/history/history_window.h"
#include "history_steps.h"
#include "message_boxes.h"
#include "readings/store.h"
#include "workbook_reader.h"
#include "working_folder.h"

namespace {

// The Windows build runs under Wine, where no user can be switched to.
bool running_as_root()
{
#ifdef _WIN32
    return false;
#else
    // The effective user is the one that file permissions are checked against and that may switch
    // to another user.
    return geteuid() == 0;
#endif
}

const QString day = QStringLiteral("05-03-2026");
const QString day_file = QStringLiteral("data_log/05_03_2026.xlsx");
// Compared as a whole, so the leading space and the spaces around the line break count.
const QString done_text = QStringLiteral(" Export Completed \n Please check into the data_log folder");

// Takes the date before the time, while the record holds the time first. Both are strings, so
// swapped arguments would still compile.
ReadingRecord reading(const std::string& name, const std::string& date, const std::string& time)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", time, date, "#58ff42"};
}

// Today, day D (three readings, stored out of time order) and another day.
void store_readings()
{
    database_creation();
    // The names number the day's readings in the order they are stored, while their times run 12,
    // 08, 10. A list sorted by time would start with "d second", so the expected lists tell the
    // two orders apart.
    insertion(reading("d first", day.toStdString(), "12:00:00"));
    insertion(reading("other day", "06-03-2026", "09:00:00"));
    insertion(reading("d second", day.toStdString(), "08:00:00"));
    insertion(reading("d third", day.toStdString(), "10:00:00"));
}

// A text that does not fit dd-MM-yyyy gives an invalid QDate, which setDate ignores: the window
// would keep its earlier day.
void choose_day(HistoryWindow* window, const QString& date)
{
    window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(date, "dd-MM-yyyy"));
}

QStringList names_listed(HistoryWindow* window)
{
    auto* table = window->findChild<QTreeWidget*>("treev");
    QStringList names;
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        names << table->topLevelItem(row)->text(1);
    }
    return names;
}

// A folder that does not exist gives an empty list, just as an empty one does. Hidden entries are
// included, so leftover temporary files are seen, and sorting by name keeps comparisons stable.
QStringList folder_entries(const QString& path)
{
    return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

// The marker text keeps a file that cannot be opened from looking like an empty one.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Second column of every sheet row after the header.
QStringList exported_names(const QString& path)
{
    QStringList names;
    const ReadWorkbook book = read_workbook(path);
    // Starts at 1 to pass over the header; a sheet with nothing below it gives an empty list.
    for (qsizetype row = 1; row < book.values.size(); ++row) {
        names << book.values[row].value(1);
    }
    return names;
}

// Catches what the program writes to standard error while it lives.
class ErrorCapture {
public:
    ErrorCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    // The old buffer goes back before captured_ is destroyed, or std::cerr would go on writing
    // into a dead one.
    ~ErrorCapture() { std::cerr.rdbuf(previous_); }
    QStringList lines() const
    {
        // The line break that ends the last message would otherwise add an empty entry, and one
        // message would count as two lines.
        return QString::fromStdString(captured_.str()).split('\n', Qt::SkipEmptyParts);
    }

private:
    // Has to stay declared before previous_: members are initialised in this order, and the
    // initialiser of previous_ hands this stream's buffer to std::cerr.
    std::ostringstream captured_;
    std::streambuf* previous_;
};

}  // namespace

// Keeps no state between test functions: each builds its own folder, parent widget and windows, so
// any of them can run alone. The folder is declared first and is therefore destroyed last, after
// the widgets.
class TestHistoryWindow : public QObject {
    Q_OBJECT

private slots:
    void fresh_window_shows_its_elements_and_an_empty_table_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("first_heading");
        QTest::newRow("English") << false << "History"
                                 << QStringList{"Search", "Export", "Export All"} << "Employee_ID";
        QTest::newRow("Spanish") << true << "Historia"
                                 << QStringList{"Buscar", "Exportar", "Exportar TODO"}
                                 << "ID de empleado";
    }

    void fresh_window_shows_its_elements_and_an_empty_table()
    {
        QFETCH(bool, spanish);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(QString, first_heading);
        WorkingFolder folder;
        QWidget main_window;
        HistoryWindow* window = history(&main_window, spanish ? spanish_texts() : english_texts());

        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->size(), QSize(800, 490));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        for (const QString& text : buttons) {
            QVERIFY2(button(window, text), qPrintable(text));
        }
        // The label is expected in English in the Spanish row as well.
        QCOMPARE(window->findChild<QLabel*>()->text(), QStringLiteral("Choose Date"));
        auto* cal = window->findChild<QDateEdit*>("cal");
        QCOMPARE(cal->text(), QDate::currentDate().toString("dd-MM-yyyy"));
        QVERIFY(cal->calendarPopup());
        auto* table = window->findChild<QTreeWidget*>("treev");
        QCOMPARE(table->topLevelItemCount(), 0);
        QCOMPARE(table->headerItem()->text(0), first_heading);
        QCOMPARE(table->columnCount(), 7);
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(table->columnWidth(column), 110);
        }
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // QRect::bottom() is top + height - 1, so adding 1 gives the true lower edge, expected at
        // 295.
        QCOMPARE(table->geometry().bottom() + 1, 300 - 5);
    }

    // The chart follows every Search with the rows the table lists.
    void search_twice_lists_the_day_once_oldest_first()
    {
        WorkingFolder folder;
        store_readings();
        QWidget main_window;
        HistoryWindow* window = history(&main_window, english_texts());
        choose_day(window, day);

        button(window, "Search")->click();
        // The second search has to replace the rows of the first: three names are expected, not
        // six.
        button(window, "Search")->click();

        QCOMPARE(names_listed(window), (QStringList{"d first", "d second", "d third"}));
        auto* row = window->findChild<QTreeWidget*>("treev")->topLevelItem(0);
        // The stored record carries the colour #58ff42, yet a row in this table is expected
        // without any background.
        QCOMPARE(row->background(0).style(), Qt::NoBrush);
        QCOMPARE(row->text(5), QStringLiteral("12:00:00"));
        QCOMPARE(row->text(6), day);
        QVERIFY(window->isVisible());
        auto* chart = window->findChild<DayChart*>();
        const QRect plot = chart->plot_area();
        const auto tooltip_of_hour = [&](int hour) {
            // The plot is shared out among 24 hours, so the middle of an hour lies (2 * hour + 1)
            // / 48 of the way across. For hour 12 and a width of 480 that is 250, halfway between
            // 240 and 260. The point sits just above the base line so that a low bar is hit too.
            return chart->tooltip_at({plot.left() + plot.width() * (2 * hour + 1) / 48, plot.bottom() - 1});
        };
        QVERIFY2(tooltip_of_hour(12).endsWith("Total: 1"), qPrintable(tooltip_of_hour(12)));
        // The reading at 09:00:00 belongs to 06-03-2026; a tooltip here would mean that the chart
        // mixes days.
        QVERIFY(tooltip_of_hour(9).isEmpty());

        // A day without readings has to empty both the table and the chart, not leave the earlier
        // day's rows standing.
        choose_day(window, "07-03-2026");
        button(window, "Search")->click();
        QCOMPARE(names_listed(window), QStringList{});
        QVERIFY(tooltip_of_hour(12).isEmpty());
    }

    void export_of_a_day_writes_it_closes_then_tells_data()
    {
        // Headings in the workbook are in capitals, unlike those of the table: EMPLOYEE_ID here,
        // Employee_ID there.
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("export_button");
        QTest::addColumn<QString>("first_header");
        QTest::newRow("English") << false << "Export" << "EMPLOYEE_ID";
        QTest::newRow("Spanish") << true << "Exportar" << "ID DE EMPLEADO";
    }

    void export_of_a_day_writes_it_closes_then_tells()
    {
        QFETCH(bool, spanish);
        QFETCH(QString, export_button);
        QFETCH(QString, first_header);
        WorkingFolder folder;
        store_readings();
        QWidget main_window;
        QPointer<HistoryWindow> window =
            history(&main_window, spanish ? spanish_texts() : english_texts());
        choose_day(window, day);
        // The probe's result is kept with the box and tells whether the window was still visible
        // then. It tests the QPointer first because the window may already be destroyed.
        BoxAnswerer answerer([&] { return window && window->isVisible(); });

        button(window, export_button)->click();

        QVERIFY(export_ended(window));
        // Retried while events run, as the window may be destroyed only by a later event.
        QTRY_VERIFY(window.isNull());
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].title, QStringLiteral("Info"));
        QCOMPARE(answerer.boxes[0].text, done_text);
        QVERIFY2(!answerer.boxes[0].probe, "the window closes before the box shows");
        QCOMPARE(folder_entries(folder.file("data_log")), QStringList{"05_03_2026.xlsx"});
        const ReadWorkbook book = read_workbook(folder.file(day_file));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        // The header and the day's three readings; the reading of 06-03-2026 must not be among
        // them.
        QCOMPARE(book.values.size(), 4);
        QCOMPARE(book.values[0].value(0), first_header);
        // Seven cells: the colour, eighth field of the record, is not exported.
        QCOMPARE(book.values[1],
                 (QStringList{"GUEST", "d first", "CONTACT", "36.5°C", "NORMAL", "12:00:00", day}));
        QCOMPARE(exported_names(folder.file(day_file)),
                 (QStringList{"d first", "d second", "d third"}));
    }

    void nothing_to_export_tells_then_closes_and_writes_nothing_data()
    {
        QTest::addColumn<QString>("export_button");
        QTest::addColumn<bool>("folder_existed");
        QTest::newRow("Export, data_log missing") << "Export" << false;
        QTest::newRow("Export, data_log present") << "Export" << true;
        QTest::newRow("Export All, data_log missing") << "Export All" << false;
        QTest::newRow("Export All, data_log present") << "Export All" << true;
    }

    void nothing_to_export_tells_then_closes_and_writes_nothing()
    {
        QFETCH(QString, export_button);
        QFETCH(bool, folder_existed);
        WorkingFolder folder;
        database_creation();
        // Export gets a reading of another day, to show that only the chosen day counts. For
        // Export All the store stays empty, since any row at all would be exported.
        if (export_button == "Export") {
            insertion(reading("other day", "06-03-2026", "09:00:00"));
        }
        if (folder_existed) {
            QDir(folder.path()).mkdir("data_log");
        }
        QWidget main_window;
        QPointer<HistoryWindow> window = history(&main_window, english_texts());
        choose_day(window, day);
        BoxAnswerer answerer([&] { return window && window->isVisible(); });

        button(window, export_button)->click();

        QVERIFY(export_ended(window));
        QTRY_VERIFY(window.isNull());
        QCOMPARE(answerer.boxes.size(), 1);
        // The title differs from that of a completed export by its exclamation mark, and the order
        // is reversed too: here the box comes first and the window closes after it.
        QCOMPARE(answerer.boxes[0].title, QStringLiteral("Info!"));
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("No data Found"));
        QVERIFY2(answerer.boxes[0].probe, "the box shows before the window closes");
        QCOMPARE(folder_entries(folder.file("data_log")), QStringList{});
    }

    void export_all_then_export_of_the_day_keeps_the_day_only()
    {
        WorkingFolder folder;
        store_readings();
        QWidget main_window;
        BoxAnswerer answerer;

        QPointer<HistoryWindow> first = history(&main_window, english_texts());
        choose_day(first, day);
        button(first, "Export All")->click();
        QVERIFY(export_ended(first));
        QTRY_VERIFY(first.isNull());
        // Export All names the workbook after the chosen day although it holds the other days as
        // well, in stored order.
        QCOMPARE(exported_names(folder.file(day_file)),
                 (QStringList{"d first", "other day", "d second", "d third"}));

        QPointer<HistoryWindow> second = history(&main_window, english_texts());
        choose_day(second, day);
        button(second, "Export")->click();
        QVERIFY(export_ended(second));
        QTRY_VERIFY(second.isNull());
        // The same file name is used again, so the second export has to replace the four rows with
        // three, not add to them.
        QCOMPARE(exported_names(folder.file(day_file)),
                 (QStringList{"d first", "d second", "d third"}));
        QCOMPARE(folder_entries(folder.file("data_log")), QStringList{"05_03_2026.xlsx"});
        QCOMPARE(answerer.boxes.size(), 2);
    }

    void two_windows_work_independently()
    {
        WorkingFolder folder;
        store_readings();
        QWidget main_window;
        BoxAnswerer answerer;
        QPointer<HistoryWindow> first = history(&main_window, english_texts());
        QPointer<HistoryWindow> second = history(&main_window, english_texts());
        choose_day(first, day);
        choose_day(second, "06-03-2026");

        button(first, "Search")->click();
        button(second, "Search")->click();
        QCOMPARE(names_listed(first), (QStringList{"d first", "d second", "d third"}));
        QCOMPARE(names_listed(second), QStringList{"other day"});

        button(second, "Export")->click();
        QTRY_VERIFY(second.isNull());
        // Only the window that exported closes; the other keeps its own day and its listed rows.
        QVERIFY(first && first->isVisible());
        QCOMPARE(names_listed(first), (QStringList{"d first", "d second", "d third"}));
        QCOMPARE(folder_entries(folder.file("data_log")), QStringList{"06_03_2026.xlsx"});
    }

    void two_exports_at_once_both_finish()
    {
        WorkingFolder folder;
        store_readings();
        QWidget main_window;
        BoxAnswerer answerer;
        QPointer<HistoryWindow> first = history(&main_window, english_texts());
        QPointer<HistoryWindow> second = history(&main_window, english_texts());
        choose_day(first, day);
        choose_day(second, "06-03-2026");

        button(first, "Export All")->click();
        // Clicked without waiting for the first export, so the two may overlap. The chosen days
        // differ, which gives each export a target file of its own.
        button(second, "Export")->click();

        QVERIFY(export_ended(first) && export_ended(second));
        QTRY_VERIFY(first.isNull() && second.isNull());
        QCOMPARE(answerer.boxes.size(), 2);
        QCOMPARE(exported_names(folder.file(day_file)),
                 (QStringList{"d first", "other day", "d second", "d third"}));
        QCOMPARE(exported_names(folder.file("data_log/06_03_2026.xlsx")), QStringList{"other day"});
        QCOMPARE(folder_entries(folder.file("data_log")),
                 (QStringList{"05_03_2026.xlsx", "06_03_2026.xlsx"}));
    }

    void failed_export_keeps_the_window_and_the_earlier_workbook_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("target name held by a folder") << "folder";
        QTest::newRow("store without its table") << "store";
        QTest::newRow("data_log is a file") << "file";
    }

    void failed_export_keeps_the_window_and_the_earlier_workbook()
    {
        QFETCH(QString, failure);
        WorkingFolder folder;
        store_readings();
        QWidget main_window;
        {
            // Lives only in this block, so the box of this successful export is not counted with
            // those of the failing one below.
            BoxAnswerer answerer;
            QPointer<HistoryWindow> earlier = history(&main_window, english_texts());
            // In the "folder" case the name 05_03_2026.xlsx must stay free for the folder made
            // below, so the earlier workbook is that of 06-03-2026. In the other cases it is the
            // very file the failing export would replace.
            choose_day(earlier, failure == "folder" ? "06-03-2026" : day);
            button(earlier, "Export")->click();
            QVERIFY(export_ended(earlier));
            QTRY_VERIFY(earlier.isNull());
        }
        const QStringList entries = folder_entries(folder.file("data_log"));
        QCOMPARE(entries.size(), 1);
        const QByteArray earlier_bytes = bytes_of(folder.file("data_log/" + entries[0]));
        if (failure == "folder") {
            QDir(folder.path()).mkpath(day_file);
        } else if (failure == "store") {
            QFile::remove(folder.file("Mydatabase2.db"));
            // SQLite opens a file of zero bytes as an empty database, so the export fails on the
            // missing table and not on opening the store.
            folder.write_file("Mydatabase2.db", QByteArray());
        } else {
            QDir(folder.file("data_log")).removeRecursively();
            folder.write_file("data_log", "not a folder");
        }
        QPointer<HistoryWindow> window = history(&main_window, english_texts());
        choose_day(window, day);
        BoxAnswerer answerer;
        // Set up after the first export, so that only what the failing one writes is captured.
        ErrorCapture errors;

        button(window, "Export")->click();
        QVERIFY(export_ended(window));

        QVERIFY(window && window->isVisible());
        QCOMPARE(answerer.boxes.size(), 0);
        // A failure is told by one line on standard error and by no box, and the window stays open
        // for another try.
        QCOMPARE(errors.lines().size(), 1);
        QVERIFY2(errors.lines()[0].startsWith("Kelvaro: export failed: "),
                 qPrintable(errors.lines()[0]));
        // data_log is now a plain file with no entries to compare, so the test ends once its
        // content is found unchanged.
        if (failure == "file") {
            QCOMPARE(bytes_of(folder.file("data_log")), QByteArray("not a folder"));
            return;
        }
        QCOMPARE(bytes_of(folder.file("data_log/" + entries[0])), earlier_bytes);
        QStringList expected = entries;
        // The folder that holds the target name is an entry as well, next to the earlier workbook;
        // anything beyond these two would be a leftover of the failed export.
        if (failure == "folder") {
            expected = QStringList{"05_03_2026.xlsx", "06_03_2026.xlsx"};
            QVERIFY(QFileInfo(folder.file(day_file)).isDir());
        }
        QCOMPARE(folder_entries(folder.file("data_log")), expected);
    }

    // As root every folder is writable, so the export runs as nobody.
    void data_log_not_writable_keeps_the_earlier_workbook()
    {
        if (!running_as_root()) {
            QSKIP("needs root, to run the export as the user nobody");
        }
        WorkingFolder folder;
        store_readings();
        QProcess probe;
        // The program finds the store and data_log through its working directory, and both runs
        // below use this same setting.
        probe.setWorkingDirectory(folder.path());
        probe.start(EXPORT_PROBE, {"day", day});
        QVERIFY(probe.waitForFinished());
        // This first run, still as root, creates data_log and the workbook that the second run
        // must leave alone.
        QCOMPARE(probe.exitCode(), 0);
        const QByteArray earlier = bytes_of(folder.file(day_file));
        // Owner may do everything, group and others may read and enter but not write (0755). So
        // nobody can reach the store and the workbook but cannot create or replace a file in
        // either folder.
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                              | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                              | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder.path(), readable));
        QVERIFY(QFile::setPermissions(folder.file("data_log"), readable));
        // The store is its owner's alone; here it must be read by nobody too.
        QVERIFY(QFile::setPermissions(folder.file("Mydatabase2.db"), readable));

        probe.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                EXPORT_PROBE, "all", day});
        // A wrapper such as setpriv by convention returns 126 or 127 when it could not run its
        // command. That says nothing about the export, so the test is skipped; an export that ran
        // and failed returns 1.
        if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit
            || probe.exitCode() >= 126) {
            QSKIP("cannot run the export as nobody here");
        }

        QCOMPARE(probe.exitCode(), 1);
        const QString reason = QString::fromUtf8(probe.readAllStandardError());
        // The count of line breaks makes sure that the reason is given once, on a single line.
        QVERIFY2(reason.contains("Permission denied") && reason.count('\n') == 1,
                 qPrintable(reason));
        QCOMPARE(bytes_of(folder.file(day_file)), earlier);
        QCOMPARE(folder_entries(folder.file("data_log")), QStringList{"05_03_2026.xlsx"});
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
