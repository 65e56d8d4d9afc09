// The site as the operator sees it: the S indicator and the History window's
// whole-site mode, against a real PostgreSQL server this test starts.
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <libpq-fe.h>

#include "app/console.h"
#include "cerr_capture.h"
#include "gui/history/day_chart.h"
#include "gui/history/history_window.h"
#include "message_boxes.h"
#include "pg_server.h"
#include "readings/store.h"
#include "workbook_reader.h"
#include "working_folder.h"

namespace {

// The one day the tests search for, as day-month-year text: dialogs get it parsed with
// "dd-MM-yyyy", rows show it as it stands, and workbook names carry it as 05_03_2026.
const QString day = QStringLiteral("05-03-2026");
constexpr int wait_ms = 30000;
// Set on the manager role and handed to libpq through PGPASSWORD, so no connection string has to
// spell it out.
const std::string reader_password = "reader-secret";

// Everything but name and time is fixed, so a test can write out the row it expects:
// reading("local only", "07:00:00") is listed as GUEST|local
// only|CONTACT|36.5°C|NORMAL|07:00:00|05-03-2026. The colour, the last field, is not among the
// listed columns.
ReadingRecord reading(const std::string& name, const std::string& time)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", time, day.toStdString(), "#58ff42"};
}

void write_ini(const WorkingFolder& folder, const std::string& database)
{
    folder.write_file("kelvaro.ini",
                      QByteArray::fromStdString("[site]\ndatabase=" + database + "\nconsole=gate-1\n"));
}

// The text has to match in full, so asking for "Export" never yields "Export All". Without a match
// the result is nullptr, which the callers use unchecked: a renamed button crashes the test rather
// than failing a comparison.
QPushButton* button(QWidget* window, const QString& text)
{
    for (auto* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// Reads the header across the current column count, so one comparison checks the names, their
// order and that no column is left over.
QStringList headings(QTreeWidget* table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        texts << table->headerItem()->text(column);
    }
    return texts;
}

// One string per row, its cells joined by '|' in column order. The column count is read afresh, so
// whole-site rows start with the console, as in "gate-1|GUEST|...", and local rows with the
// employee. An empty table gives an empty list.
QStringList listed(QTreeWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            cells << table->topLevelItem(row)->text(column);
        }
        rows << cells.join('|');
    }
    return rows;
}

// Opens the History window through the menu, as the operator does.
HistoryWindow* open_history(Console& console)
{
    // The entry that opens the window is called "Export" and sits in the first menu. If it is
    // missing, nothing is triggered and the search below finds no new window.
    for (QAction* entry : console.window().menuBar()->actions()[0]->menu()->actions()) {
        if (entry->text() == "Export") {
            entry->trigger();
        }
    }
    // The window is found as a child of the main window; the last one is taken in case an earlier
    // one is still there.
    const auto windows = console.window().findChildren<HistoryWindow*>();
    return windows.isEmpty() ? nullptr : windows.last();
}

// Holds the site's readings table locked while it lives, so that every
// question about it waits.
class LockedReadings {
public:
    explicit LockedReadings(const std::string& site) : connection_(PQconnectdb(site.c_str()))
    {
        // The transaction is left open on purpose, since a table lock lasts only until its
        // transaction ends. ACCESS EXCLUSIVE is the one mode that also blocks a plain SELECT.
        // PQexec returns the result of the last command it ran, so the status below speaks for the
        // LOCK; after a failed connection it is not PGRES_COMMAND_OK and locked_ stays false.
        PGresult* result = PQexec(connection_, "BEGIN; LOCK TABLE readings IN ACCESS EXCLUSIVE MODE");
        locked_ = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    // Closing the connection makes the server roll the transaction back, which frees the table and
    // lets the waiting questions go on.
    ~LockedReadings() { PQfinish(connection_); }
    // A copy would close the same connection a second time.
    LockedReadings(const LockedReadings&) = delete;
    LockedReadings& operator=(const LockedReadings&) = delete;

    // To be checked before a test relies on the lock: without it the site would answer at once and
    // the test would prove nothing.
    bool locked() const { return locked_; }

private:
    PGconn* connection_;
    bool locked_ = false;
};

}  // namespace

// All tests share one server and its database "site", so rows left by one are there for the next;
// those that compare whole-site rows delete the readings first. The local side is separate, as
// each test makes its own WorkingFolder.
class TestSiteGui : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PgServer> server_;
    // The administrator's login, postgres. It serves for forwarding and for taking the table lock,
    // while the whole-site questions in most tests go through reader_.
    std::string site_;
    // The manager's reader login: under row-level security the only one
    // that reads the whole site.
    std::string reader_;

    // A row as a console forwards it, a few seconds from now.
    void add_site_reading(const std::string& console, int seconds, const std::string& name,
                          const std::string& time, const std::string& date)
    {
        // A partitioned table takes a row only if some partition covers it, so the current month's
        // is asked for before the insert.
        server_->query("site", "SELECT kelvaro_month_partition(now())");
        // taken_at comes from the server's clock plus the given seconds, while time and date are
        // free text. That is how a row can be stored now and still belong to 05-03-2026 for the
        // search.
        server_->query("site",
                       "INSERT INTO readings(reading_id, console, taken_at, employee_id, name, contact, "
                       "temp, status, time, date, color) VALUES (gen_random_uuid(), $1, now() + $2 * "
                       "interval '1 s', 'GUEST', $3, 'CONTACT', '36.5°C', 'NORMAL', $4, $5, '#58ff42')",
                       {console, std::to_string(seconds), name, time, date});
    }

private slots:
    // The order matters: the scripts need the database, and the manager role can join
    // kelvaro_site_reader only once the role script has run.
    void initTestCase()
    {
        server_ = std::make_unique<PgServer>();
        server_->create_database("site");
        site_ = server_->connection_string("site", "postgres");
        // The shipped schema and roles, as the site's administrator sets them up.
        server_->run_script("site", std::string(PACKAGING_DIR) + "/site/site_schema.sql");
        server_->run_script("site", std::string(PACKAGING_DIR) + "/site/site_role.sql");
        // Roles belong to the whole server rather than to one database, so this can run from
        // "postgres".
        server_->query("postgres", "CREATE ROLE manager LOGIN PASSWORD '" + reader_password
                                       + "' IN ROLE kelvaro_site_reader");
        // libpq falls back on this variable when a connection string has no password. It holds for
        // the whole process, hence for every test after this one.
        qputenv("PGPASSWORD", QByteArray::fromStdString(reader_password));
        reader_ = server_->connection_string("site", "manager");
    }

    void indicator_follows_the_server()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_ini(folder, site_);
        Console console(english_texts(), 1366);
        auto* indicator = console.view().findChild<QLabel*>("site_show");
        QVERIFY(indicator != nullptr);
        QCOMPARE(indicator->text(), "S");
        // A child of a window that is not shown is never visible itself, so the label's own
        // visibility counts only when the window is up.
        QVERIFY(indicator->isVisible() || !console.window().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(indicator->styleSheet(), "background-color: yellow;", wait_ms);
        QCOMPARE(indicator->toolTip(), "0");

        // Both readings are recorded while the server is down, so they have to wait at the
        // console; the tooltip below counts them.
        server_->stop();
        insertion(reading("while down", "08:00:00"));
        insertion(reading("while down", "08:00:01"));
        QTRY_COMPARE_WITH_TIMEOUT(indicator->styleSheet(), "background-color: red;", wait_ms);
        // Polled apart from the colour, because the indicator may turn red before both readings
        // are counted.
        QTRY_COMPARE_WITH_TIMEOUT(indicator->toolTip(), "server unreachable, 2 waiting", wait_ms);

        // The later tests need the server too. Back at "0", the tooltip shows that the two waiting
        // readings have left the queue without any action by the operator.
        server_->start();
        QTRY_COMPARE_WITH_TIMEOUT(indicator->styleSheet(), "background-color: yellow;", wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(indicator->toolTip(), "0", wait_ms);
    }

    // With no kelvaro.ini in the folder there is neither a forwarder nor a label, and a history
    // window opened without a reader has no box. Its 7 columns are the whole-site ones less
    // "Console".
    void without_a_site_nothing_shows()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        QVERIFY(console.site() == nullptr);
        QVERIFY(console.view().findChild<QLabel*>("site_show") == nullptr);
        HistoryWindow* window = history(&console.window(), english_texts());
        QVERIFY(window->findChild<QCheckBox*>("whole_site") == nullptr);
        QCOMPARE(window->findChild<QTreeWidget*>("treev")->columnCount(), 7);
        window->close();
    }

    // The two keys work apart from each other: database= decides whether the console forwards,
    // history= whether the window offers the box. SITE stands for the server's real connection
    // string, filled in by the test.
    void whole_site_box_follows_the_reader_key_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("forwarding");
        QTest::newRow("gate: its own login only") << "database=SITE\nconsole=gate-1\n" << false << true;
        QTest::newRow("gate with the reader") << "database=SITE\nconsole=gate-1\nhistory=SITE\n" << true << true;
        QTest::newRow("manager's PC: the reader only") << "history=SITE\n" << true << false;
        // Well formed, yet turned down because it carries a password; the row after it fails
        // earlier, as its open quote cannot be parsed.
        QTest::newRow("reader with a password") << "history=SITE password=hunter2\n" << false << false;
        QTest::newRow("reader not a connection string") << "history=host='unclosed\n" << false << false;
    }

    void whole_site_box_follows_the_reader_key()
    {
        QFETCH(QString, site);
        QFETCH(bool, box);
        QFETCH(bool, forwarding);
        WorkingFolder folder;
        folder.add_pictures();
        const QString ini = "[site]\n" + QString(site).replace("SITE", QString::fromStdString(site_));
        folder.write_file("kelvaro.ini", ini.toUtf8());
        // Set up before the console, so that what is said while the settings are read is caught as
        // well.
        const CerrCapture errors;
        {
            // The inner block ends the console before the errors are looked at, so its closing
            // messages are included.
            Console console(english_texts(), 1366);
            QCOMPARE(console.site() != nullptr, forwarding);
            HistoryWindow* window = open_history(console);
            QVERIFY(window != nullptr);
            QCOMPARE(window->findChild<QCheckBox*>("whole_site") != nullptr, box);
        }
        QVERIFY(!errors.text().contains("hunter2"));
        // A message is due only when history= was given and refused. The row with the gate's own
        // login alone has no such key, and a missing box needs no explaining there.
        if (!box && site.contains("history")) {
            QVERIFY2(errors.text().contains("[site] history="), qPrintable(errors.text()));
        }
    }

    void whole_site_search_and_export()
    {
        // Readings forwarded by an earlier test would otherwise turn up among the expected rows.
        server_->query("site", "DELETE FROM readings");
        add_site_reading("gate-2", 1, "second", "09:00:00", day.toStdString());
        add_site_reading("gate-1", 1, "first", "08:00:00", day.toStdString());
        add_site_reading("gate-1", 2, "other day", "08:30:00", "06-03-2026");

        WorkingFolder folder;
        database_creation();
        // Stored only at the console and at an hour no site row has, so a listing shows at a
        // glance which source it came from.
        insertion(reading("local only", "07:00:00"));
        QWidget main;
        HistoryWindow* window = history(&main, english_texts(), reader_);
        window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(day, "dd-MM-yyyy"));
        auto* table = window->findChild<QTreeWidget*>("treev");
        auto* whole_site = window->findChild<QCheckBox*>("whole_site");
        QVERIFY(whole_site != nullptr);
        QCOMPARE(whole_site->text(), "Whole site");

        // Ticking the box changes the columns at once, before any Search.
        whole_site->setChecked(true);
        QCOMPARE(headings(table), QStringList({"Console", "Employee_ID", "Name", "Contact",
                                               "Temperature", "Status", "Time", "Date"}));
        button(window, "Search")->click();
        // gate-2's row was inserted first and has the earlier taken_at, yet gate-1's is expected
        // on top: the listing follows neither insertion nor taken_at. The reading of 06-03-2026 is
        // left out by its date.
        const QStringList site_rows{"gate-1|GUEST|first|CONTACT|36.5°C|NORMAL|08:00:00|" + day,
                                    "gate-2|GUEST|second|CONTACT|36.5°C|NORMAL|09:00:00|" + day};
        // The site's answer comes later through the event loop, so it is polled for; the local
        // search further down is compared straight after the click.
        QTRY_COMPARE_WITH_TIMEOUT(listed(table), site_rows, wait_ms);
        // The chart shows the same rows, with each console's share.
        auto* chart = window->findChild<DayChart*>();
        const QRect plot = chart->plot_area();
        const auto tooltip_of_hour = [&](int hour) {
            // The plot is 24 hours wide, or 48 half hours, and 2 * hour + 1 picks the middle of an
            // hour. With a plot 480 pixels wide, hour 8 covers 160 to 180 and the point falls at
            // 480 * 17 / 48 = 170. One pixel above the bottom keeps it inside the plot even for a
            // low bar.
            return chart->tooltip_at({plot.left() + plot.width() * (2 * hour + 1) / 48, plot.bottom() - 1});
        };
        QVERIFY2(tooltip_of_hour(8).endsWith("Total: 1\ngate-1: 1 (100 %)"), qPrintable(tooltip_of_hour(8)));
        QVERIFY2(tooltip_of_hour(9).endsWith("Total: 1\ngate-2: 1 (100 %)"), qPrintable(tooltip_of_hour(9)));

        // Unticked, the window is as ever: the console's own rows.
        whole_site->setChecked(false);
        QCOMPARE(table->columnCount(), 7);
        // Unticking also clears the chart, so site figures never stand beside the console's own
        // columns.
        QVERIFY(tooltip_of_hour(8).isEmpty());
        button(window, "Search")->click();
        QCOMPARE(listed(table), QStringList{"GUEST|local only|CONTACT|36.5°C|NORMAL|07:00:00|" + day});
        // The text ends at the total: local rows have no share per console.
        QVERIFY2(tooltip_of_hour(7).endsWith("Total: 1"), qPrintable(tooltip_of_hour(7)));

        whole_site->setChecked(true);
        // A finished export closes and destroys the window, and QPointer turns null when that
        // happens. The raw pointer must not be used after the wait below.
        QPointer<HistoryWindow> open(window);
        // Must exist before the click, since a message box waits for an answer and nobody is there
        // to give one.
        BoxAnswerer boxes;
        button(window, "Export")->click();
        QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), wait_ms);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The site's workbook has its own "site_" name, so it cannot overwrite the console's
        // workbook of the same day.
        QVERIFY(!QFile::exists(folder.file("data_log/05_03_2026.xlsx")));
        const ReadWorkbook book = read_workbook(folder.file("data_log/site_05_03_2026.xlsx"));
        QCOMPARE(book.error, QString());
        QCOMPARE(book.sheets, (QStringList{"Sheet1", "Summary"}));
        // The heading row and the two readings of the day.
        QCOMPARE(book.values.size(), 3);
        QStringList header{"Console"};
        for (std::string_view heading : english_texts().export_header) {
            // A string_view need not end in a null character, so its length is passed along.
            header << QString::fromUtf8(heading.data(), static_cast<qsizetype>(heading.size()));
        }
        QCOMPARE(book.values[0], header);
        QCOMPARE(book.values[1].join('|'), site_rows[0]);
        QCOMPARE(book.values[2].join('|'), site_rows[1]);
    }

    void answer_to_an_earlier_search_is_never_shown()
    {
        server_->query("site", "DELETE FROM readings");
        add_site_reading("gate-2", 1, "at the site", "09:00:00", day.toStdString());
        WorkingFolder folder;
        database_creation();
        insertion(reading("local only", "07:00:00"));
        QWidget main;
        HistoryWindow* window = history(&main, english_texts(), reader_);
        window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(day, "dd-MM-yyyy"));
        auto* table = window->findChild<QTreeWidget*>("treev");
        auto* whole_site = window->findChild<QCheckBox*>("whole_site");
        const QStringList local{"GUEST|local only|CONTACT|36.5°C|NORMAL|07:00:00|" + day};
        {
            const LockedReadings lock(site_);
            // The question comes from another login, but a table lock holds back every other
            // session.
            QVERIFY(lock.locked());
            whole_site->setChecked(true);
            button(window, "Search")->click();
            // Gives the question time to reach the server and get stuck on the lock; sooner, the
            // later Search might overtake one that was never sent.
            QTest::qWait(300);
            // A later Search, of the console's own rows, answers first.
            whole_site->setChecked(false);
            button(window, "Search")->click();
            QCOMPARE(listed(table), local);
            // Back to the whole site with no Search since: the earlier
            // question's answer, when it comes, belongs to no Search shown.
            whole_site->setChecked(true);
        }
        // The lock is gone, so the held answer can now arrive. Nothing can be polled for when
        // nothing should happen, hence a fixed wait. The window is in whole-site mode again, so
        // the columns alone would not give a stale answer away.
        QTest::qWait(2000);
        QCOMPARE(listed(table), QStringList());
        // A fresh Search does fill the table, which shows that the emptiness above was not due to
        // a site that failed to answer.
        button(window, "Search")->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            listed(table),
            QStringList{"gate-2|GUEST|at the site|CONTACT|36.5°C|NORMAL|09:00:00|" + day}, wait_ms);
        window->close();
    }

    void whole_site_export_runs_under_progress_and_cancels()
    {
        WorkingFolder folder;
        database_creation();
        QDir(folder.path()).mkdir("data_log");
        // Stands for a workbook exported before; a cancelled export must leave its content
        // untouched.
        folder.write_file("data_log/site_05_03_2026.xlsx", "earlier");
        QWidget main;
        QPointer<HistoryWindow> window = history(&main, english_texts(), reader_);
        window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(day, "dd-MM-yyyy"));
        window->findChild<QCheckBox*>("whole_site")->setChecked(true);
        BoxAnswerer boxes;
        {
            const LockedReadings lock(site_);
            QVERIFY(lock.locked());
            button(window, "Export")->click();
            QTRY_VERIFY(window->findChild<QProgressDialog*>() != nullptr);
            auto* progress = window->findChild<QProgressDialog*>();
            QVERIFY(progress->isVisible());
            QCOMPARE(progress->windowTitle(), "Export");
            // Both exports are blocked while one runs, and both must come back after the cancel.
            QVERIFY(!button(window, "Export")->isEnabled());
            QVERIFY(!button(window, "Export All")->isEnabled());
            // The dialog's push button is its cancel button.
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            // Given up at once, with the site still holding the answer back.
            QTRY_VERIFY_WITH_TIMEOUT(button(window, "Export")->isEnabled(), 5000);
        }
        QVERIFY(!window.isNull());
        QVERIFY(button(window, "Export All")->isEnabled());
        QVERIFY(window->findChild<QProgressDialog*>() == nullptr);
        QCOMPARE(boxes.boxes.size(), 0);
        QFile earlier(folder.file("data_log/site_05_03_2026.xlsx"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        // Hidden files are counted too, so a half-written temporary file left beside the earlier
        // workbook would show.
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::Files | QDir::Hidden).size(), 1);
        window->close();
    }

    void unreachable_site_leaves_the_window_as_it_was()
    {
        WorkingFolder folder;
        database_creation();
        insertion(reading("local only", "07:00:00"));
        QWidget main;
        // The string parses, so the box is offered, but a host that starts with a slash names a
        // socket folder, and this one does not exist: connecting fails without any network wait.
        HistoryWindow* window = history(&main, english_texts(), "host=/nonexistent/folder dbname=site");
        window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(day, "dd-MM-yyyy"));
        auto* table = window->findChild<QTreeWidget*>("treev");
        window->findChild<QCheckBox*>("whole_site")->setChecked(true);
        button(window, "Search")->click();
        QPointer<HistoryWindow> open(window);
        button(window, "Export")->click();
        QTest::qWait(1000);
        QVERIFY(!open.isNull());
        QCOMPARE(table->topLevelItemCount(), 0);
        // The failed export has not even created the folder for its workbook.
        QVERIFY(!QFile::exists(folder.file("data_log")));
        window->close();
    }
};

QTEST_MAIN(TestSiteGui)
#include "test_site_gui.moc"
