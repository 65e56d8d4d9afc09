/*
 * Checks that editing a reading in the dialog changes the right row in the table and the same
 * reading in the SQLite store, or neither. Started builds a database with three readings and a
 * console on top of it; a test clicks a row, double-clicks the table to open the dialog, fills the
 * three fields and presses Update. The outcome is read on both sides, from the tree widget's cells
 * and from all_rows(). The later tests make the store fail, lock it or hold a reading back, to
 * show when the dialog stays open and what becomes of the edit.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "readings/local_clock.h"
#include "readings/reading_identity.h"
#include "readings/store.h"
#include "readings/unstored_readings.h"
#include "working_folder.h"

namespace {

// Dated today, because the console lists today's readings at its start. The colour given here is
// the one the table must show as the row's background.
ReadingRecord reading(const std::string& name, const std::string& time)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", time, read_local_clock().date_text,
            "#58ff42"};
}

// The two overloads bring a stored record and a table row to the same three texts, so that either
// can be compared with one expected list.
QStringList identity(const ReadingRecord& row)
{
    return {QString::fromStdString(row.employee_id), QString::fromStdString(row.name),
            QString::fromStdString(row.contact)};
}

QStringList identity(const QTreeWidgetItem* row)
{
    return {row->text(0), row->text(1), row->text(2)};
}

// One text per stored reading in the order of all_rows(), such as "GUEST|a|CONTACT", so a single
// comparison covers content, count and order.
QStringList stored_identities()
{
    QStringList identities;
    for (const ReadingRecord& row : all_rows()) {
        identities << identity(row).join('|');
    }
    return identities;
}

// Another program changing the file under the console: while the table is
// renamed away, insertions fail.
void rename_readings_table(const char* from, const char* to)
{
    sqlite3* connection = nullptr;
    sqlite3_open(database_file_name, &connection);
    // SQL has no bound parameters for table names, so the statement is put together as text.
    const std::string sql = std::string("ALTER TABLE ") + from + " RENAME TO " + to;
    QCOMPARE(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(connection);
}

// A console started on today's readings "a" (08:00:00), "b" and "c" (both 09:00:00).
struct Started {
    // Declared before the console, so it is destroyed after it and the folder lasts as long as the
    // console.
    WorkingFolder folder;
    std::unique_ptr<Console> console;

    explicit Started(const EditionTexts& texts = english_texts())
    {
        folder.add_pictures();
        // The table and the readings must exist before the console is built, since it fills its
        // own table at construction.
        database_creation();
        insertion(reading("a", "08:00:00"));
        insertion(reading("b", "09:00:00"));
        insertion(reading("c", "09:00:00"));
        console = std::make_unique<Console>(texts, 1366);
        // Rows have usable rectangles and take mouse events only once the window is shown.
        console->window().show();
    }

    ReadingsTable& table() { return console->view().table(); }
    // Index 0 is the top row, and topLevelItem gives null outside the range. Rows move down when a
    // live one arrives, so a test that needs the same row later keeps the pointer.
    QTreeWidgetItem* row(int index) { return table().topLevelItem(index); }

    void click_row(int index)
    {
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {},
                          table().visualItemRect(row(index)).center());
    }

    // Double-clicks the table and returns the dialog that opened.
    QWidget* open_dialog(QWidget* where, QPoint at)
    {
        // The double-click includes an ordinary press, so on a row it also makes that row the
        // current one.
        QTest::mouseDClick(where, Qt::LeftButton, {}, at);
        QWidget* found = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // A closed dialog may still await its deletion, so only a visible one counts. The
            // result is null when none opened.
            if (window->objectName() == "uwin" && window->isVisible()) {
                found = window;
            }
        }
        return found;
    }

    QWidget* open_dialog_on_row(int index)
    {
        return open_dialog(table().viewport(), table().visualItemRect(row(index)).center());
    }
};

void type_and_update(QWidget* dialog, const QString& id, const QString& name,
                     const QString& contact)
{
    dialog->findChild<QLineEdit*>("emp_entry")->setText(id);
    dialog->findChild<QLineEdit*>("name_entry")->setText(name);
    dialog->findChild<QLineEdit*>("contact_entry")->setText(contact);
    // click() runs the button's handler before it returns, so table and store can be compared
    // straight away; only the dialog's deletion has to be awaited.
    dialog->findChild<QPushButton*>()->click();
}

}  // namespace

class TestRecordEditDialog : public QObject {
    Q_OBJECT

private slots:
    void dialog_opens_from_anywhere_on_the_table_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("row") << "row";
        QTest::newRow("heading") << "heading";
        QTest::newRow("empty area") << "empty";
    }

    void dialog_opens_from_anywhere_on_the_table()
    {
        QFETCH(QString, where);
        Started started;
        ReadingsTable& table = started.table();
        QWidget* dialog = nullptr;
        if (where == "row") {
            dialog = started.open_dialog_on_row(0);
        } else if (where == "heading") {
            dialog = started.open_dialog(table.header()->viewport(), {20, 5});
        } else {
            // Five pixels above the lower edge lies below the three rows, so no item is hit.
            dialog = started.open_dialog(table.viewport(), {20, table.viewport()->height() - 5});
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update"));
        QCOMPARE(dialog->size(), QSize(300, 300));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->parentWidget(), &started.console->window());
        // The focus arrives only once the new window is active, hence the wait.
        QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>("emp_entry"));
    }

    void update_writes_the_entries_or_the_placeholders_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");
        // An empty field is replaced by the placeholder of the console's language: here the name
        // is kept while id and contact become GUEST and CONTACT.
        QTest::newRow("only a name") << false << QStringList{"", "Ann Lee", ""}
                                     << QStringList{"GUEST", "Ann Lee", "CONTACT"};
        QTest::newRow("all empty") << false << QStringList{"", "", ""}
                                   << QStringList{"GUEST", "NAME", "CONTACT"};
        QTest::newRow("all empty, Spanish") << true << QStringList{"", "", ""}
                                            << QStringList{"INVITIDA", "NOMBRE", "CONTACTO"};
        // Only an empty text counts as missing: two blanks are stored as two blanks, and quotes
        // pass unchanged.
        QTest::newRow("blanks kept") << false << QStringList{" E7 ", "  ", "O'Neil \"Jo\""}
                                     << QStringList{" E7 ", "  ", "O'Neil \"Jo\""};
        const QStringList sql_like{"1' OR '1'='1", "x'); DROP TABLE device_data;--",
                                   "; DELETE FROM device_data WHERE 1=1 --"};
        // The expected texts are the typed ones: they must be stored as data and never run as part
        // of a statement.
        QTest::newRow("text that looks like SQL") << false << sql_like << sql_like;
    }

    void update_writes_the_entries_or_the_placeholders()
    {
        QFETCH(bool, spanish);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        Started started(spanish ? spanish_texts() : english_texts());
        QTreeWidgetItem* row = started.row(0);
        // The shown name now differs from the stored one, so the update succeeds only if the
        // reading is found by something other than the text in the row.
        row->setText(1, "someone else");
        started.click_row(0);
        QPointer<QWidget> dialog = started.open_dialog_on_row(0);

        type_and_update(dialog, typed[0], typed[1], typed[2]);

        QCOMPARE(identity(row), expected);
        QCOMPARE(identity(all_rows()[0]), expected);
        QTRY_VERIFY(dialog.isNull());
        // The edit changes texts alone; the row keeps its white text and the background from its
        // stored colour.
        QCOMPARE(row->foreground(0).color(), QColor(Qt::white));
        QCOMPARE(row->background(0).color(), QColor("#58ff42"));
    }

    void the_row_focused_at_the_press_is_edited()
    {
        Started started;
        started.click_row(0);
        QWidget* dialog = started.open_dialog_on_row(0);
        // The dialog was opened on "a", but "b" is current when Update is pressed, and that is the
        // row to be edited.
        started.click_row(1);
        QTreeWidgetItem* chosen = started.row(1);
        // A live row arriving meanwhile goes on top without taking the focus.
        started.console->view().table().add_live_row(
            {"GUEST", "live", "CONTACT", "38.5°C", "HIGH", "10:00:00",
             read_local_clock().date_text},
            ReadingStatus::high);

        type_and_update(dialog, "E7", "Bo", "555");

        QCOMPARE(identity(chosen), (QStringList{"E7", "Bo", "555"}));
        QCOMPARE(started.row(0)->text(1), QStringLiteral("live"));
        // The live row takes index 0 and pushes "b" from 1 to 2, so its pointer is compared rather
        // than its old index.
        QCOMPARE(started.row(2), chosen);
        QCOMPARE(identity(started.row(1)), (QStringList{"GUEST", "a", "CONTACT"}));
        // b and c share their second: b alone changes, in the table and in the store.
        QCOMPARE(stored_identities(), (QStringList{"GUEST|a|CONTACT", "E7|Bo|555", "GUEST|c|CONTACT"}));
        QCOMPARE(identity(started.row(3)), (QStringList{"GUEST", "c", "CONTACT"}));
    }

    void a_live_row_keeps_its_black_text()
    {
        Started started;
        ReadingsTable& table = started.table();
        table.add_live_row({"GUEST", "live", "CONTACT", "38.5°C", "HIGH", "10:00:00",
                            read_local_clock().date_text},
                           ReadingStatus::high);
        started.click_row(0);
        type_and_update(started.open_dialog_on_row(0), "", "Cy", "");
        QCOMPARE(started.row(0)->text(1), QStringLiteral("Cy"));
        // Live rows are drawn in black and rows loaded at the start in white; an edit must not
        // turn one into the other.
        QCOMPARE(started.row(0)->foreground(0).color(), QColor(Qt::black));
        QCOMPARE(started.row(0)->background(0).color(), QColor("#ff0000"));
    }

    void without_a_chosen_row_nothing_changes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("window activated, no row clicked") << "nothing";
        QTest::newRow("row clicked, then the empty area") << "empty area";
    }

    // As a person meets it: the window becomes active and its table takes the
    // keyboard focus, which must not make a row current by itself.
    void without_a_chosen_row_nothing_changes()
    {
        QFETCH(QString, before);
        Started started;
        ReadingsTable& table = started.table();
        QApplication::setActiveWindow(&started.console->window());
        QVERIFY(QTest::qWaitForWindowActive(&started.console->window()));
        table.setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(table.hasFocus());
        if (before == "empty area") {
            started.click_row(1);
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                              {20, table.viewport()->height() - 5});
        }
        // Qt keeps the current item and the selection apart, so both are checked: a row can be
        // current without being selected.
        QCOMPARE(table.currentItem(), nullptr);
        QCOMPARE(table.selectedItems(), QList<QTreeWidgetItem*>{});
        // Opened from the heading, because a double-click on a row would choose that row.
        QPointer<QWidget> dialog = started.open_dialog(table.header()->viewport(), {20, 5});

        type_and_update(dialog, "E7", "Bo", "555");

        // With no row to edit, Update still closes the dialog.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(stored_identities(),
                 (QStringList{"GUEST|a|CONTACT", "GUEST|b|CONTACT", "GUEST|c|CONTACT"}));
        for (int index = 0; index < 3; ++index) {
            QCOMPARE(identity(started.row(index)).value(0), QStringLiteral("GUEST"));
        }
    }

    void arrow_keys_choose_a_row_from_none()
    {
        Started started;
        ReadingsTable& table = started.table();
        QApplication::setActiveWindow(&started.console->window());
        table.setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(table.hasFocus());

        QTest::keyClick(&table, Qt::Key_Down);

        // Down from no current row must land on the first. Had the focus already made row 0
        // current, the key would have moved on to row 1.
        QCOMPARE(table.currentItem(), started.row(0));
        QVERIFY(started.row(0)->isSelected());
    }

    void return_and_the_close_button_change_nothing()
    {
        Started started;
        started.click_row(0);
        QPointer<QWidget> dialog = started.open_dialog_on_row(0);
        auto* name = dialog->findChild<QLineEdit*>("name_entry");
        name->setText("Bo");
        QTest::keyClick(name, Qt::Key_Return);
        // In a QDialog, Return can press a default button; here it must neither update nor close.
        QVERIFY(dialog && dialog->isVisible());

        dialog->close();

        QTRY_VERIFY(dialog.isNull());
        // "Bo" was typed but never confirmed, so the close discards it.
        QCOMPARE(identity(started.row(0)), (QStringList{"GUEST", "a", "CONTACT"}));
        QCOMPARE(stored_identities()[0], QStringLiteral("GUEST|a|CONTACT"));
    }

    // The table shows only what the store holds: on a failure the row keeps
    // its texts, and the dialog stays open for another try.
    void a_store_failure_leaves_the_dialog_open_and_the_row_as_it_was()
    {
        Started started;
        started.click_row(0);
        QPointer<QWidget> dialog = started.open_dialog_on_row(0);
        // Removed only after the dialog is open, so that the update is the step that meets the
        // failure.
        QFile::remove(started.folder.file("Mydatabase2.db"));

        type_and_update(dialog, "E7", "Bo", "555");

        // Closing and deletion may be deferred to the event loop; without this wait the next check
        // could pass too early.
        QTest::qWait(50);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(identity(started.row(0)), (QStringList{"GUEST", "a", "CONTACT"}));
    }

    // Another program holding the store: the GUI thread is not held up, the
    // dialog says why nothing happened and keeps what was typed.
    void a_busy_store_is_told_and_update_tries_again_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::newRow("English") << false;
        QTest::newRow("Spanish") << true;
    }

    void a_busy_store_is_told_and_update_tries_again()
    {
        QFETCH(bool, spanish);
        const EditionTexts& texts = spanish ? spanish_texts() : english_texts();
        Started started(texts);
        started.click_row(0);
        QPointer<QWidget> dialog = started.open_dialog_on_row(0);
        auto* busy = dialog->findChild<QLabel*>("store_busy");
        // The label exists from the start and is hidden, so the dialog only has to show it.
        QVERIFY(busy && !busy->isVisible());
        sqlite3* other = nullptr;
        sqlite3_open(database_file_name, &other);
        // BEGIN EXCLUSIVE takes the lock at once, without waiting for a first write, so the update
        // is sure to find the store busy.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        QElapsedTimer pressed;
        pressed.start();
        type_and_update(dialog, "E7", "Bo", "555");

        // The whole attempt runs inside the click, so its duration is the time the GUI thread was
        // held up.
        QVERIFY2(pressed.elapsed() < 1000, qPrintable(QString::number(pressed.elapsed())));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(busy->isVisible());
        // The text is passed with its length, so it does not depend on a closing zero.
        QCOMPARE(busy->text(), QString::fromUtf8(texts.update_store_busy.data(),
                                                 static_cast<qsizetype>(texts.update_store_busy.size())));
        QCOMPARE(dialog->findChild<QLineEdit*>("name_entry")->text(), QStringLiteral("Bo"));
        QCOMPARE(identity(started.row(0)).value(1), QStringLiteral("a"));

        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Nothing is typed again: the second attempt uses what the fields have kept.
        dialog->findChild<QPushButton*>()->click();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(identity(started.row(0)), (QStringList{"E7", "Bo", "555"}));
        QCOMPARE(stored_identities()[0], QStringLiteral("E7|Bo|555"));
    }

    // A reading whose insertion failed is kept in memory and listed; its edit
    // goes with it into the store once the store takes readings again.
    void a_reading_not_stored_yet_takes_the_edit()
    {
        Started started;
        UnstoredReadings& unstored = started.console->state().unstored;
        // The same identified reading goes to the store and to the table, and its reading_id is
        // what ties the two together.
        const IdentifiedReading held = identified(reading("held", "10:00:00"));
        rename_readings_table("device_data", "away");
        // The call throws, yet the reading stays in unstored and waits for a later one.
        QVERIFY_THROWS_EXCEPTION(StoreError, unstored.store(held));
        rename_readings_table("away", "device_data");
        // The id is passed along so that an edit of this row can find the reading still held in
        // memory.
        started.table().add_live_row(visible_cells(held.record), ReadingStatus::normal, held.reading_id);

        started.click_row(0);
        QPointer<QWidget> dialog = started.open_dialog_on_row(0);
        type_and_update(dialog, "E7", "Bo", "555");
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(identity(started.row(0)), (QStringList{"E7", "Bo", "555"}));

        // Storing the next reading first writes the one held back, already edited, so "E7|Bo|555"
        // comes before "next".
        unstored.store(identified(reading("next", "10:00:05")));
        QCOMPARE(stored_identities(),
                 (QStringList{"GUEST|a|CONTACT", "GUEST|b|CONTACT", "GUEST|c|CONTACT", "E7|Bo|555", "GUEST|next|CONTACT"}));
    }
};

// Supplies the main function with a QApplication, which the widgets, focus and window checks above
// need.
QTEST_MAIN(TestRecordEditDialog)
#include "test_record_edit_dialog.moc"
