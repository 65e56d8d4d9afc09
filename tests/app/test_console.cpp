/*
 * Runs the real Console inside the test process and checks what its window, table and store hold.
 * Each test makes its own WorkingFolder and puts pictures, and where needed an ini file or stored
 * rows, into it before the Console is built, because the Console loads them while it starts. What
 * a reader would do goes through call_from_reader_thread, so the calls cross from another thread
 * to the GUI thread as they do in use. Results are then read back from labels, found by object
 * name, and from the table's rows.
 */
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QMenuBar>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <sqlite3.h>

#include <functional>
#include <memory>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "app/screen_width.h"
#include "editions/qt_text.h"
#include "readings/local_clock.h"
#include "readings/store.h"
#include "working_folder.h"

using DashboardCall = std::function<void(Dashboard&)>;
// Lets the function travel in a QVariant, which is how QFETCH hands a test its columns.
Q_DECLARE_METATYPE(DashboardCall)

namespace {

// Only name, date and colour vary: they tell the rows apart and decide which ones are loaded. The
// time is the same in all of them, so it cannot be what orders them.
ReadingRecord reading(const std::string& name, const std::string& date, const std::string& colour)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", "08:00:00", date, colour};
}

QString label_text(Console& console, const char* name)
{
    // A label that is not found gives a text with its name in it, so the comparison fails and says
    // which one, instead of the test crashing on a null pointer.
    auto* label = console.view().findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// Runs the call on a thread of its own, as a reader would, and lets the GUI
// thread serve it.
void call_from_reader_thread(const std::function<void()>& call)
{
    std::unique_ptr<QThread> thread(QThread::create(call));
    thread->start();
    // Waits with the event loop running. QThread::wait would block the GUI thread, and a call that
    // waits for that thread to serve it would then never end. Since the thread has finished when
    // this returns in time, the callers' lambdas may capture their locals by reference.
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
}

// Counts the style changes of the named labels.
class StyleChanges : public QObject {
public:
    // Each name has to be the object name of a label in view. Build this after the Console, so
    // that the styles set while the view is made are not counted.
    StyleChanges(QWidget& view, const QStringList& names)
    {
        for (const QString& name : names) {
            view.findChild<QLabel*>(name)->installEventFilter(this);
        }
    }

    // The labels restyled since the last call, by name.
    QStringList take()
    {
        // Sorted, so that a comparison does not hang on the order in which the labels were
        // restyled. A label restyled twice is listed twice, which shows up a needless second
        // change.
        QStringList names = restyled_;
        restyled_.clear();
        names.sort();
        return names;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) {
            restyled_ << watched->objectName();
        }
        // Passes the event on: the label still handles its own style change, and watching it
        // alters nothing.
        return false;
    }

private:
    QStringList restyled_;
};

}  // namespace

// Qt Test runs the private slots as tests; one whose name ends in _data is no test of its own but
// fills the rows that its namesake runs over.
class TestConsole : public QObject {
    Q_OBJECT

private slots:
    void first_start_shows_empty_dashboard_and_creates_database()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);

        // Nothing but pictures was put in the folder, so the store can only have come from the
        // Console's own start.
        QVERIFY(QFile::exists(folder.file("Mydatabase2.db")));
        QCOMPARE(console.view().table().topLevelItemCount(), 0);
        for (const char* value : {"reading1", "person1", "low1", "normal1", "slight1", "high1",
                                  "tempshow1"}) {
            QCOMPARE(label_text(console, value), QStringLiteral("0"));
        }
        // The blank after the degree sign is where the unit's letter goes: show_unit_caption with
        // "°F" later makes it "Temperature-(°F)".
        QCOMPARE(label_text(console, "tempshow"), QStringLiteral("Temperature-(° )"));
        QCOMPARE(label_text(console, "macshow1"), QStringLiteral("00:00:00:00:00:00"));
        QCOMPARE(console.window().windowTitle(), QStringLiteral("ORVANE STATION"));
        QVERIFY(console.state().port_name.empty());
    }

    // The first start after an upgrade, on a store from before reading
    // identities or before the index of their dates: while each reading
    // gets its identity and the index is built, a window says so and the
    // event loop runs, so the start never looks like a hang; then today's
    // readings show, each with its identity.
    void first_start_after_an_upgrade_shows_its_progress_data()
    {
        QTest::addColumn<bool>("with_identities");
        QTest::newRow("store from before identities") << false;
        QTest::newRow("store with identities, without the date index") << true;
    }
    void first_start_after_an_upgrade_shows_its_progress()
    {
        QFETCH(bool, with_identities);
        WorkingFolder folder;
        folder.add_pictures();
        const std::string today = read_local_clock().date_text;
        if (with_identities) {
            // Makes the table with its identity columns. The date index is still missing
            // afterwards, which the check before the Console starts makes sure of.
            database_creation();
        }
        sqlite3* old = nullptr;
        sqlite3_open("Mydatabase2.db", &old);
        const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) ";
        // Of the 20000 rows, 19998 to 20000 get today's date and the others a day in 2020. Hence
        // three rows in the table and 20000 in the store at the end.
        const std::string texts = "SELECT 'GUEST', 'NAME', 'CONTACT', '36.5°C', 'NORMAL', '08:00:00', "
                                  "CASE WHEN i > 19997 THEN '" + today + "' ELSE '01-01-2020' END, '#58ff42'";
        // The older store is made by hand with its eight text columns and no READING_ID, as
        // database_creation would already add the newer ones.
        const std::string fill =
            with_identities
                ? numbers + "INSERT INTO device_data(EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS, TIME, DATE, COLOR, "
                            "READING_ID, TAKEN_AT) " + texts + ", 'reading-' || i, NULL FROM n"
                : "CREATE TABLE device_data(EMPLOYEE_ID text, NAME text, CONTACT text, TEMP text, STATUS text,"
                  "TIME text,DATE text, COLOR text);" + numbers + "INSERT INTO device_data " + texts + " FROM n";
        QCOMPARE(sqlite3_exec(old, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the Console starts, so that this second connection cannot hold up the
        // upgrade.
        sqlite3_close(old);
        QVERIFY(date_index_missing());

        QString shown;
        // The Console's constructor keeps the GUI thread busy, so this can fire before it returns
        // only if the upgrade lets the event loop run. It fires once and notes the text of a
        // progress window visible at that moment; with no such window, shown stays empty and the
        // comparison fails.
        QTimer::singleShot(0, [&shown] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* progress = qobject_cast<QProgressDialog*>(window); progress && progress->isVisible()) {
                    shown = progress->labelText();
                }
            }
        });
        Console console(english_texts(), 1366);

        QCOMPARE(shown, qtext(english_texts().store_upgrade_text));
        QCOMPARE(console.view().table().topLevelItemCount(), 3);
        // The upgrade neither loses nor doubles a row. The LL suffix is there because QCOMPARE
        // wants the same type on both sides.
        QCOMPARE(row_count(), 20000LL);
        QVERIFY(!identities_missing(database_file_name));
        QVERIFY(!date_index_missing());
    }

    // OK without a new choice opens the port kelvaro.ini remembers.
    void remembered_port_is_the_one_ok_opens()
    {
        WorkingFolder folder;
        folder.add_pictures();
        folder.write_file("kelvaro.ini", "[link]\nport=COM7\n");
        Console console(english_texts(), 1366);

        QCOMPARE(console.state().port_name, std::string("COM7"));
    }

    // Checks one text from each part that takes them: caption, photo panel, table header and menu.
    void spanish_edition_texts_reach_the_window()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(spanish_texts(), 1366);

        QCOMPARE(label_text(console, "tempshow"), QStringLiteral("Temperatura-(° )"));
        QCOMPARE(label_text(console, "photo_ID_label"), QStringLiteral("CARNÉ DE IDENTIDAD"));
        QCOMPARE(console.view().table().headerItem()->text(0), QStringLiteral("ID de Empleado"));
        const QList<QAction*> menus = console.window().menuBar()->actions();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus[0]->text(), QStringLiteral("AJUSTES"));
        QStringList entries;
        for (QAction* entry : menus[0]->menu()->actions()) {
            entries << (entry->isSeparator() ? QStringLiteral("---") : entry->text());
        }
        // Pins the order as well as the words. Some entries, such as Export and Exit, read the
        // same as in English, so a Spanish word there would fail this too.
        QCOMPARE(entries, (QStringList{"COM", "Device Configuration", "Wifi Configuration", "Export",
                                       "Open Log", "PIN de supervisor", "Bloquear", "---", "Exit"}));
    }

    // Six rows are stored and three listed. The row of another day is left out, and so are those
    // with an empty colour or with "#FF0000" in capitals, although "#ff0000" is listed: the colour
    // has to match exactly, letter case included.
    void todays_rows_load_oldest_first_in_the_loaded_style()
    {
        WorkingFolder folder;
        folder.add_pictures();
        database_creation();
        const std::string today = read_local_clock().date_text;
        insertion(reading("first", today, "#58ff42"));
        insertion(reading("other day", "01-01-2000", "#58ff42"));
        insertion(reading("capitals", today, "#FF0000"));
        insertion(reading("second", today, "#ff0000"));
        insertion(reading("no colour", today, ""));
        insertion(reading("third", today, "#ff7ff4"));

        Console console(english_texts(), 1366);

        QTreeWidget& table = console.view().table();
        QStringList names;
        for (int row = 0; row < table.topLevelItemCount(); ++row) {
            names << table.topLevelItem(row)->text(1);
        }
        QCOMPARE(names, (QStringList{"first", "second", "third"}));
        QTreeWidgetItem* second = table.topLevelItem(1);
        // A loaded row is white on its stored colour; a live one is black on its status's colour,
        // as the next test shows.
        QCOMPARE(second->foreground(3).color(), QColor(Qt::white));
        QCOMPARE(second->background(3).color(), QColor("#ff0000"));
        QCOMPARE(second->text(5), QStringLiteral("08:00:00"));
        QCOMPARE(second->text(6), QString::fromStdString(today));
    }

    // The loaded rows move down by one when the live row goes in at the top. Selection and current
    // row have to follow the item and not the row number: chosen goes from row 1 to row 2 and
    // stays selected.
    void live_row_goes_on_top_leaving_loaded_rows_selection_and_focus()
    {
        WorkingFolder folder;
        folder.add_pictures();
        database_creation();
        const std::string today = read_local_clock().date_text;
        insertion(reading("loaded 1", today, "#58ff42"));
        insertion(reading("loaded 2", today, "#fffc00"));
        Console console(english_texts(), 1366);
        console.window().show();
        // A widget gets the keyboard focus only in an active window, so the focus check further
        // down depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&console.window()));
        QTreeWidget& table = console.view().table();
        QTreeWidgetItem* chosen = table.topLevelItem(1);
        table.setCurrentItem(chosen);
        table.setFocus();
        // The focus may arrive only after some events have been handled, hence the retry.
        QTRY_COMPARE(QApplication::focusWidget(), &table);

        call_from_reader_thread([&] {
            console.dashboard().add_live_row(
                {"GUEST", "live", "CONTACT", "38.5°C", "HIGH", "09:00:00", today},
                ReadingStatus::high);
        });

        QCOMPARE(table.topLevelItemCount(), 3);
        QTreeWidgetItem* live = table.topLevelItem(0);
        QCOMPARE(live->text(1), QStringLiteral("live"));
        QCOMPARE(live->foreground(0).color(), QColor(Qt::black));
        QCOMPARE(live->background(0).color(), QColor("#ff0000"));
        for (int row : {1, 2}) {
            QCOMPARE(table.topLevelItem(row)->foreground(0).color(), QColor(Qt::white));
        }
        QCOMPARE(table.currentItem(), chosen);
        QCOMPARE(QApplication::focusWidget(), &table);
        QCOMPARE(table.selectedItems(), QList<QTreeWidgetItem*>{chosen});
        QVERIFY(!live->isSelected());
    }

    // Seven equal columns leave a little over 100 pixels of the width free: 7 x 180 = 1260 of
    // 1366, 7 x 259 = 1813 of 1920, 7 x 167 = 1169 of 1280.
    void column_widths_follow_screen_width_data()
    {
        QTest::addColumn<int>("screen_width");
        QTest::addColumn<int>("expected");
        QTest::newRow("1366") << 1366 << 180;
        QTest::newRow("1920") << 1920 << 259;
        QTest::newRow("1280") << 1280 << 167;
    }

    void column_widths_follow_screen_width()
    {
        QFETCH(int, screen_width);
        QFETCH(int, expected);
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), screen_width);
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(console.view().table().columnWidth(column), expected);
        }
    }

    void escape_toggles_decorations_without_moving_the_window()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        MainWindow& window = console.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // geometry() leaves out the window frame, so it can be compared with and without
        // decorations.
        const QRect geometry = window.geometry();

        // The window starts with its decorations: the first press takes them away, the second
        // brings them back, the third takes them away again.
        for (bool frameless : {true, false, true}) {
            QWidget* focus = &console.view().table();
            window.activateWindow();
            // Activated and focused anew for each press, so that this test is about flags and
            // position alone; whether the focus outlives a toggle is the next test's matter.
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
            QCOMPARE(window.windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
            // Qt hides a window whose flags are changed, so it has to be shown again after each
            // toggle.
            QVERIFY(window.isVisible());
            QCOMPARE(window.geometry(), geometry);
        }
    }

    // The operator's keyboard goes to whichever widget holds the focus; after
    // a toggle the window must still have it, without anyone clicking on it.
    void escape_works_press_after_press()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        MainWindow& window = console.window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        console.view().table().setFocus();

        for (bool frameless : {true, false, true}) {
            // A window shown again becomes active only after the window system has answered, so
            // this waits instead of checking once.
            QTRY_COMPARE(QApplication::activeWindow(), &window);
            // Asked for on each pass and never set, unlike in the test before: the key goes where
            // an operator's would.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus && focus->window() == &window);
            QTest::keyClick(focus, Qt::Key_Escape);
            QCOMPARE(window.windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
        }
    }

    // Twelve rows are stored, two more than fit, so the table is full and has to scroll.
    void table_shows_exactly_ten_whole_rows()
    {
        WorkingFolder folder;
        folder.add_pictures();
        database_creation();
        const std::string today = read_local_clock().date_text;
        for (int row = 0; row < 12; ++row) {
            insertion(reading("row " + std::to_string(row), today, "#58ff42"));
        }
        Console console(english_texts(), 1366);
        console.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&console.window()));

        QTreeWidget& table = console.view().table();
        // Measured on a real row, so the test holds for whatever font and scale it runs with. The
        // viewport leaves out the header, and an exact multiple means that no row is cut.
        const int row_height = table.visualItemRect(table.topLevelItem(0)).height();
        QCOMPARE(table.viewport()->height(), 10 * row_height);
    }

    // Run again under QT_SCALE_FACTOR=1.25: the columns are sized in the same
    // units as the window, so the table and its scroll bar fit on the screen.
    void table_fits_the_screen()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), screen_width());
        MainWindow& window = console.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTreeWidget& table = console.view().table();
        const QRect on_window(table.mapTo(&window, QPoint(0, 0)), table.size());
        // right() is the last pixel inside the rectangle: a table 1366 wide that starts at 0 ends
        // at 1365, which is just within a window 1366 wide.
        QVERIFY2(on_window.right() < window.width(),
                 qPrintable(QString("table ends at %1, window is %2 wide")
                                .arg(on_window.right()).arg(window.width())));
        QCOMPARE(table.columnWidth(0), column_width(window.width()));
    }

    // Each row names one call, the label it should reach, that label's text and a piece of its
    // style sheet. An empty style checks nothing, as any text contains it. show_totals has two
    // rows because it sets two labels and a row looks at one.
    void dashboard_operations_from_a_reader_thread_land_on_their_elements_data()
    {
        QTest::addColumn<DashboardCall>("operation");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        using Op = DashboardCall;
        QTest::newRow("latest") << Op([](Dashboard& d) { d.show_latest("37.5", "#fffc00"); })
                                << "tempshow1" << "37.5" << "color: #fffc00";
        QTest::newRow("class count")
            << Op([](Dashboard& d) { d.show_class_count(ReadingStatus::slight, 4); }) << "slight1"
            << "4" << "background-color: #fffc00";
        QTest::newRow("totals reading") << Op([](Dashboard& d) { d.show_totals(7); })
                                        << "reading1" << "7" << "";
        QTest::newRow("totals person") << Op([](Dashboard& d) { d.show_totals(7); }) << "person1"
                                       << "7" << "";
        // The indicators keep their letter, C or W; only the background tells their state.
        QTest::newRow("com red") << Op([](Dashboard& d) { d.set_com_indicator("red"); })
                                 << "com_show" << "C" << "background-color: red";
        QTest::newRow("wifi yellow") << Op([](Dashboard& d) { d.set_wifi_indicator("yellow"); })
                                     << "wifi_show" << "W" << "background-color: yellow";
        QTest::newRow("mac") << Op([](Dashboard& d) { d.show_mac("98:F4:AB:12:34:56"); })
                             << "macshow1" << "98:F4:AB:12:34:56" << "";
        QTest::newRow("unit caption") << Op([](Dashboard& d) { d.show_unit_caption("°F"); })
                                      << "tempshow" << "Temperature-(°F)" << "";
    }

    void dashboard_operations_from_a_reader_thread_land_on_their_elements()
    {
        QFETCH(DashboardCall, operation);
        QFETCH(QString, element);
        QFETCH(QString, text);
        QFETCH(QString, style);
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);

        call_from_reader_thread([&] { operation(console.dashboard()); });

        QCOMPARE(label_text(console, element.toLatin1().constData()), text);
        auto* label = console.view().findChild<QLabel*>(element);
        QVERIFY(label->styleSheet().contains(style));
    }

    // The second column is what the last reading of the list restyles, not all of them together:
    // normal then high expects tempshow1 once, though the first reading restyled it as well.
    void readings_restyle_only_fields_whose_colour_changes_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("restyled_by_last");
        // Kept as int, since Qt can already carry a QList<int> in test data; the test casts each
        // one back.
        const int normal = static_cast<int>(ReadingStatus::normal);
        const int high = static_cast<int>(ReadingStatus::high);
        QTest::newRow("first reading: the large temperature's colour") << QList<int>{normal}
                                                                         << QStringList{"tempshow1"};
        QTest::newRow("same class again: nothing") << QList<int>{normal, normal} << QStringList{};
        QTest::newRow("another class: the large temperature") << QList<int>{normal, high}
                                                              << QStringList{"tempshow1"};
    }

    // Restyling a label polishes it again while the reader waits for the GUI
    // thread: the counts keep their colours, and the large temperature changes
    // its style only with its colour.
    void readings_restyle_only_fields_whose_colour_changes()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, restyled_by_last);
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        // Watches the two totals and two of the class counts besides the large temperature, so
        // that restyling any of these four would show up in the list.
        StyleChanges changes(console.view(), {"tempshow1", "normal1", "high1", "reading1", "person1"});

        const VisibleCells cells{"GUEST", "NAME", "CONTACT", "36.5°C", "", "08:00:00", "05-03-2026"};
        int count = 0;
        for (const int status : statuses) {
            ++count;
            // Throws away what the reading before it restyled, so that after the loop only the
            // last one's changes are left.
            changes.take();
            call_from_reader_thread([&] {
                console.dashboard().show_reading({"36.5", static_cast<ReadingStatus>(status), count, cells, count, {}});
            });
        }
        QCOMPARE(changes.take(), restyled_by_last);
        const QString colour = qtext(status_colour(static_cast<ReadingStatus>(statuses.last())));
        QVERIFY(console.view().findChild<QLabel*>("tempshow1")->styleSheet().contains("color: " + colour + ";"));
        // Checked in each case, even where no high reading came: the count has its colour from the
        // start and must still have it.
        const QString high = qtext(status_colour(ReadingStatus::high));
        QVERIFY(console.view().findChild<QLabel*>("high1")->styleSheet().contains("background-color: " + high + ";"));
    }

    void open_log_browses_the_export_folder_data()
    {
        QTest::addColumn<bool>("folder_exists");
        QTest::newRow("data_log present") << true;
        QTest::newRow("data_log missing") << false;
    }

    void open_log_browses_the_export_folder()
    {
        QFETCH(bool, folder_exists);
        WorkingFolder folder;
        folder.add_pictures();
        if (folder_exists) {
            QDir(folder.path()).mkdir("data_log");
        }
        Console console(english_texts(), 1366);
        QString browsed;
        QTimer answer;
        // The timer repeats, so it does not matter when the dialog appears or whether log()
        // returns before it is closed. Until there is a file dialog the cast gives null and the
        // tick does nothing; then the folder is noted and the dialog dismissed.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                browsed = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        answer.start(20);

        console.log();

        QTRY_VERIFY(!browsed.isEmpty());
        // With data_log missing, the test asks only that a dialog opens, not which folder it
        // starts in.
        if (folder_exists) {
            QCOMPARE(browsed, QDir(folder.file("data_log")).absolutePath());
        }
        // There afterwards exactly when it was there before: browsing must not create the folder.
        QCOMPARE(QDir(folder.path()).exists("data_log"), folder_exists);
    }

    void dashboard_calls_after_the_window_is_gone_are_dropped()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        console.destroy_window();

        // Nothing is compared afterwards. The check is that the call returns: one left waiting for
        // the destroyed window would run into the helper's 5 s limit.
        call_from_reader_thread([&] { console.dashboard().show_totals(3); });
    }
};

// Makes the QApplication and runs the slots. The moc output is included after it because a class
// with Q_OBJECT that is defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestConsole)
#include "test_console.moc"
