// Badges from a reader that types like a keyboard: told apart from people
// typing by the keys' own times, taken in whichever window has the focus
// without typing into it, and shown beside the captions.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "app/console.h"
#include "gui/badges/badge_detector.h"
#include "gui/console/readings_table.h"
#include "readings/store.h"
#include "supervisor/pin_hash.h"
#include "supervisor_steps.h"
#include "working_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Then = BadgeDetector::Step::Then;

// "gap:key ..." with the gap in ms since the key before, the key one
// character, +character for one the platform calls auto-repeated, or
// <Enter>, <Tab>, <Shift> or <Esc>: each key's step.
std::vector<BadgeDetector::Step> steps_of(const QString& events)
{
    BadgeDetector detector;
    BadgeDetector::Time at{100000};
    std::vector<BadgeDetector::Step> steps;
    for (const QString& event : events.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = event.indexOf(':');
        at += std::chrono::milliseconds(event.left(colon).toInt());
        const QString key = event.mid(colon + 1);
        using Key = BadgeDetector::Key;
        const bool repeated = key.size() == 2 && key.startsWith('+');
        const Key kind = key == "<Enter>" || key == "<Tab>" ? Key::end
                         : key == "<Shift>"                  ? Key::modifier
                         : key == "<Esc>"                    ? Key::other
                         : repeated                          ? Key::repeated
                                                             : Key::printable;
        const QString text = repeated ? key.mid(1) : kind == Key::printable ? key : QString();
        steps.push_back(detector.key_pressed(kind, text.toStdString(), at));
    }
    return steps;
}

// The badge the last key completes.
std::optional<std::string> detect(const QString& events)
{
    const BadgeDetector::Step last = steps_of(events).back();
    return last.key == Then::badge ? std::optional(last.badge) : std::nullopt;
}

// Each key's step as h (held), p (passed on) or b (a badge), after r when
// the keys held before it are let go first.
QString held_or_passed(const QString& events)
{
    QStringList shown;
    for (const BadgeDetector::Step& step : steps_of(events)) {
        shown << QString(step.release_held ? "r" : "") + (step.key == Then::hold ? "h" : step.key == Then::pass ? "p" : "b");
    }
    return shown.join(' ');
}

// A key press and its release sent to a window as the platform sends
// them, stamped at ms; X11 may call them auto-repeated.
void key_at(QWindow* window, QChar c, quint64 ms, bool repeated = false)
{
    const int key = c == '\n' ? int(Qt::Key_Return) : c == '\t' ? int(Qt::Key_Tab) : int(c.toUpper().unicode());
    const QString text = c == '\n' ? QStringLiteral("\r") : QString(c);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text, repeated);
        event.setTimestamp(ms);
        QCoreApplication::sendEvent(window, &event);
    }
}

// Each character then the end key, 5 ms apart by their time stamps, as a
// reader types them however busy the machine running the test is. Each
// badge's stamps lie far from any other key's. like_repeated: a character
// like the one before comes called auto-repeated, as X11 may say.
void type(QWindow* window, const QString& text, Qt::Key end = Qt::Key_Return, bool like_repeated = false)
{
    static quint64 at = 1'000'000'000;
    at += 10'000;
    for (qsizetype i = 0; i < text.size(); ++i) {
        key_at(window, text[i], at += 5, like_repeated && i > 0 && text[i] == text[i - 1]);
    }
    key_at(window, end == Qt::Key_Tab ? '\t' : '\n', at += 5);
}

// As a person types: each key well after the one before.
void type_slowly(QWindow* window, const QString& text)
{
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1(), Qt::NoModifier, 80);
    }
    // The last key waits a moment for another before it is let go.
    QTest::qWait(150);
}

QWidget* top_level(const char* name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void activate(QWidget* window, QWidget* focus)
{
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
}

// The actions of the audit trail so far.
QStringList audit_actions()
{
    QStringList actions;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("Mydatabase2.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT action FROM audit_trail ORDER BY seq", -1, &query, nullptr) == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW) {
                actions << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return actions;
}

// A person's text as shown, or its tooltip when it was cut short.
QString shown_in_full(const QLabel* value)
{
    return value->toolTip().isEmpty() ? value->text() : value->toolTip();
}

struct BadgeConsole {
    WorkingFolder folder;
    std::unique_ptr<Console> console;

    explicit BadgeConsole(bool with_people = true, const EditionTexts& texts = english_texts(),
                          const QByteArray& more_ini = {})
    {
        folder.add_pictures();
        folder.write_file("kelvaro.ini", (with_people ? "[identity]\npeople=people.csv\n" : "") + more_ini);
        if (with_people) {
            folder.write_file("people.csv", "badge,employee_id,name,contact\n0001,E-1,Ana Ruiz,ana@example.org\n"
                                            "0002,E-2,Bea Soto,bea.soto.de.la.fuente.y.garcia@facilities.example.org\n");
        }
        database_creation();
        console = std::make_unique<Console>(texts, 1366);
        console->window().show();
        QApplication::setActiveWindow(&console->window());
        QVERIFY(QTest::qWaitForWindowActive(&console->window()));
    }

    QWindow* window() { return console->window().windowHandle(); }
    // Some rows, the first one current, as an operator leaves it to edit it.
    ReadingsTable& table_with_rows()
    {
        ReadingsTable& table = console->view().table();
        for (const char* id : {"0002", "0001", "E-9"}) {
            table.add_live_row({id, "NAME", "CONTACT", "36.5°C", "NORMAL", "08:00:00", "05-03-2026"},
                               ReadingStatus::normal);
        }
        table.setCurrentItem(table.topLevelItem(0));
        return table;
    }
    QWidget* open_record_edit_dialog()
    {
        ReadingsTable& table = console->view().table();
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, {20, 20});
        return top_level("uwin");
    }
    QWidget* open_port_dialog()
    {
        menu_entry(*console, english_texts().menu_com)->trigger();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &console->window() && window->isVisible() && window->findChild<QComboBox*>()) {
                return window;
            }
        }
        return nullptr;
    }
    QLabel* value(const char* name) { return console->view().findChild<QLabel*>(name); }
    std::optional<PersonIdentity> held() { return console->state().person.held(Clock::now()); }
};

}  // namespace

class TestBadgeInput : public QObject {
    Q_OBJECT

private slots:
    void detection_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("badge");  // empty: none

        QTest::newRow("fast, Enter") << "0:0 5:4 5:A 5:1 5:<Enter>" << "04A1";
        QTest::newRow("fast, Tab") << "0:0 5:4 5:A 5:1 5:<Tab>" << "04A1";
        QTest::newRow("40 ms apart, the slowest a reader may be") << "0:a 40:b 40:c 40:d 40:<Enter>" << "abcd";
        QTest::newRow("Shift between capitals") << "0:<Shift> 2:A 5:<Shift> 2:b 5:<Shift> 2:C 5:d 5:<Enter>"
                                                << "AbCd";
        QTest::newRow("slow, a person typing") << "0:1 120:2 150:3 110:4 130:<Enter>" << "";
        QTest::newRow("one gap of 41 ms") << "0:1 5:2 41:3 5:4 5:<Enter>" << "";
        QTest::newRow("cut off: a pause before Enter") << "0:1 5:2 5:3 5:4 5:5 300:<Enter>" << "";
        QTest::newRow("too short") << "0:1 5:2 5:3 5:<Enter>" << "";
        QTest::newRow("slow keys, then a badge") << "0:x 200:y 300:1 5:2 5:3 5:4 5:<Enter>" << "1234";
        QTest::newRow("Escape inside the run") << "0:1 5:2 5:<Esc> 5:3 5:4 5:<Enter>" << "";
        QTest::newRow("Enter alone") << "0:<Enter>" << "";
        // X11 calls a press auto-repeated when a release of the same key
        // shares its millisecond: a reader's like characters, typed fast.
        QTest::newRow("like characters called repeated") << "0:1 5:0 5:+0 5:2 5:<Enter>" << "1002";
        QTest::newRow("a key held down, then Enter") << "0:1 660:+1 40:+1 40:+1 40:+1 5:<Enter>" << "";
        QString overlong = "0:1";
        for (int i = 0; i < 300; ++i) {
            overlong += " 5:7";
        }
        QTest::newRow("longer than any badge") << overlong + " 5:<Enter>" << "";
    }

    void detection()
    {
        QFETCH(QString, events);
        QFETCH(QString, badge);
        QCOMPARE(QString::fromStdString(detect(events).value_or("")), badge);
    }

    void badge_in_the_main_window_shows_the_person_data()
    {
        QTest::addColumn<Qt::Key>("end");
        QTest::addColumn<bool>("like_repeated");
        QTest::newRow("Enter") << Qt::Key_Return << false;
        QTest::newRow("Tab") << Qt::Key_Tab << false;
        QTest::newRow("like characters called repeated") << Qt::Key_Return << true;
    }

    void badge_in_the_main_window_shows_the_person()
    {
        QFETCH(Qt::Key, end);
        QFETCH(bool, like_repeated);
        BadgeConsole badges;
        QCOMPARE(badges.value("photo_ID_value")->isVisible(), false);
        QTRY_VERIFY(badges.console->people().in_use());

        type(badges.window(), "0001", end, like_repeated);

        QCOMPARE(badges.held(), (PersonIdentity{"E-1", "Ana Ruiz", "ana@example.org"}));
        QTRY_COMPARE(badges.value("photo_ID_value")->text(), "E-1");
        QVERIFY(badges.value("photo_ID_value")->isVisible());
        QCOMPARE(badges.value("photo_name_value")->text(), "Ana Ruiz");
        QCOMPARE(shown_in_full(badges.value("photo_contact_value")), "ana@example.org");
        // Beside its caption, right of it.
        const auto* caption = badges.console->view().findChild<QLabel*>("photo_name_label");
        QVERIFY(badges.value("photo_name_value")->x() > caption->geometry().right());
        QVERIFY(qAbs(badges.value("photo_name_value")->geometry().center().y() - caption->geometry().center().y()) <= 2);
    }

    // Cut short rather than drawn under the latest temperature.
    void long_contact_stays_left_of_the_temperature()
    {
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        type(badges.window(), "0002");
        QLabel* contact = badges.value("photo_contact_value");
        QTRY_VERIFY(contact->isVisible());
        QVERIFY2(contact->text().endsWith(QChar(0x2026)), qPrintable(contact->text()));
        QCOMPARE(contact->toolTip(), "bea.soto.de.la.fuente.y.garcia@facilities.example.org");
        QVERIFY(contact->geometry().right() < badges.console->view().latest_field()->x());
        QCOMPARE(badges.value("photo_name_value")->text(), "Bea Soto");
    }

    void escape_keeps_its_meaning()
    {
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        QTest::keyClick(badges.window(), Qt::Key_Escape);
        QVERIFY(badges.console->window().windowFlags().testFlag(Qt::FramelessWindowHint));
        type(badges.window(), "0001");
        QVERIFY(badges.held().has_value());
        QTest::keyClick(badges.window(), Qt::Key_Escape);
        QVERIFY(!badges.console->window().windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    // A badge's keys are held until it is decided, so that none types into
    // a widget; a person's reach the widget in order, each let go by the next.
    void held_until_decided_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("steps");

        QTest::newRow("a badge: taken whole") << "0:0 5:4 5:A 5:1 5:<Enter>" << "h h h h b";
        QTest::newRow("Shift inside the run is held with it") << "0:<Shift> 2:A 5:<Shift> 2:b 5:c 5:d 5:<Enter>"
                                                              << "p h h h h h b";
        QTest::newRow("a person typing") << "0:a 120:b 150:c 110:<Enter>" << "h rh rh rp";
        QTest::newRow("too short: let go before its Enter") << "0:1 5:2 5:3 5:<Enter>" << "h h h rp";
        QTest::newRow("Escape lets the run go first") << "0:1 5:2 5:<Esc>" << "h h rp";
        QTest::newRow("a held key's repeats go on at once") << "0:x 660:+x 33:+x 33:+x" << "h rp p p";
        QTest::newRow("a pause before Enter") << "0:1 5:2 5:3 5:4 300:<Enter>" << "h h h h rp";
        // A time stamp that wrapped round counts as a pause, not as in time.
        QTest::newRow("time going back") << "0:1 5:2 -100:3 5:4 5:5 5:6 5:<Enter>" << "h h rh h h h b";
        QString overlong = "0:1";
        QString steps = "h";
        for (std::size_t i = 1; i < BadgeDetector::max_length + 3; ++i) {
            overlong += " 5:7";
            steps += i < BadgeDetector::max_length ? " h" : i == BadgeDetector::max_length ? " rp" : " p";
        }
        QTest::newRow("longer than any badge: let go, the rest unheld") << overlong + " 5:<Enter>" << steps + " p";
    }

    void held_until_decided()
    {
        QFETCH(QString, events);
        QFETCH(QString, steps);
        QCOMPARE(held_or_passed(events), steps);
    }

    // The GUI thread busy in the middle of a badge reads its keys late: one
    // by one, or only after the held keys' wait, overdue by then, has run.
    // Their own times still make one badge, and its tail is nobody's.
    void badge_read_late_stays_whole_data()
    {
        QTest::addColumn<bool>("after_the_wait");
        QTest::newRow("read one by one, late") << false;
        QTest::newRow("read after the overdue wait") << true;
    }

    void badge_read_late_stays_whole()
    {
        QFETCH(bool, after_the_wait);
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        QWindow* window = badges.window();
        const QString badge = "B1002345\n";
        const quint64 at = 5000000;
        const auto send = [window, badge, at](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                key_at(window, badge[i], at + 5 * quint64(i));
            }
        };
        send(0, 3);
        std::this_thread::sleep_for(150ms);
        if (after_the_wait) {
            // Due just after the wait, which is overdue: the wait runs first.
            QTimer::singleShot(1ms, window, [send, badge] { send(3, badge.size()); });
        } else {
            send(3, badge.size());
        }
        QTRY_VERIFY(badges.held());
        QCOMPARE(QString::fromStdString(badges.held()->employee_id), "B1002345");
        QTest::qWait(100);
        QCOMPARE(QString::fromStdString(badges.held()->employee_id), "B1002345");
    }

    // A badge names the next reading's person whichever window has the
    // focus, and its keys, Enter included, never reach that window.
    void badge_in_any_window_is_taken_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("COM dialog, its port box focused") << "port";
        QTest::newRow("main window, the table focused, the record edit dialog open") << "table";
    }

    void badge_in_any_window_is_taken()
    {
        QFETCH(QString, where);
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        ReadingsTable& table = badges.table_with_rows();
        QWidget* window = nullptr;
        QWidget* focus = nullptr;
        QString before;
        if (where == "port") {
            window = badges.open_port_dialog();
            QVERIFY(window);
            auto* box = window->findChild<QComboBox*>();
            focus = box->lineEdit();
            before = box->currentText();
        } else {
            QVERIFY(badges.open_record_edit_dialog());
            window = &badges.console->window();
            focus = &table;
        }
        activate(window, focus);
        QTreeWidgetItem* current = table.currentItem();

        type(window->windowHandle(), "0001");

        QCOMPARE(badges.held(), (PersonIdentity{"E-1", "Ana Ruiz", "ana@example.org"}));
        QVERIFY(window->isVisible());
        QCOMPARE(table.currentItem(), current);
        if (where == "port") {
            QCOMPARE(window->findChild<QComboBox*>()->currentText(), before);
        }
    }

    // In the record edit dialog a badge names the person of the edit, not of
    // the next reading.
    void badge_in_the_record_edit_dialog_fills_it_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("known") << "0001" << QStringList{"E-1", "Ana Ruiz", "ana@example.org"};
        QTest::newRow("unknown: its text as the employee id") << "7F3A9C" << QStringList{"7F3A9C", "", ""};
    }

    void badge_in_the_record_edit_dialog_fills_it()
    {
        QFETCH(QString, badge);
        QFETCH(QStringList, entries);
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        ReadingsTable& table = badges.table_with_rows();
        QWidget* dialog = badges.open_record_edit_dialog();
        QVERIFY(dialog);
        auto* emp = dialog->findChild<QLineEdit*>("emp_entry");
        emp->setText("typed before");
        activate(dialog, dialog->findChild<QLineEdit*>("name_entry"));
        QTreeWidgetItem* current = table.currentItem();

        type(dialog->windowHandle(), badge, Qt::Key_Tab);

        const QStringList shown{emp->text(), dialog->findChild<QLineEdit*>("name_entry")->text(),
                                dialog->findChild<QLineEdit*>("contact_entry")->text()};
        QCOMPARE(shown, entries);
        QVERIFY(!badges.held());
        QVERIFY(dialog->isVisible());
        QCOMPARE(table.currentItem(), current);
    }

    // A person's keys reach the field they were typed into, in order, and a
    // badge read after them takes none of them.
    void typing_reaches_its_field_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("COM dialog's port box") << "port";
        QTest::newRow("record edit dialog's name") << "edit";
    }

    void typing_reaches_its_field()
    {
        QFETCH(QString, where);
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        badges.table_with_rows();
        QWidget* window = where == "port" ? badges.open_port_dialog() : badges.open_record_edit_dialog();
        QVERIFY(window);
        auto* field = where == "port" ? window->findChild<QComboBox*>()->lineEdit()
                                      : window->findChild<QLineEdit*>("name_entry");
        field->clear();
        activate(window, field);

        type_slowly(window->windowHandle(), "ab1");
        QCOMPARE(field->text(), "ab1");
        type(window->windowHandle(), "0002");
        type_slowly(window->windowHandle(), "c");

        if (where == "port") {
            QCOMPARE(field->text(), "ab1c");
            QCOMPARE(QString::fromStdString(badges.held().value_or(PersonIdentity{}).employee_id), "E-2");
        } else {
            QCOMPARE(field->text(), "Bea Sotoc");
        }
    }

    // Typing into the table never moves the row an edit is about to change.
    void typing_in_the_table_keeps_its_row()
    {
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        ReadingsTable& table = badges.table_with_rows();
        activate(&badges.console->window(), &table);
        QTreeWidgetItem* current = table.currentItem();
        type_slowly(badges.window(), "0e");
        QCOMPARE(table.currentItem(), current);
    }

    // Badges passing the supervisor's PIN dialog: never typed into its
    // field, so none is a wrong PIN or in the audit trail, and the
    // supervisor is not locked out; with a directory each is still taken.
    void badges_at_the_pin_dialog_are_no_wrong_pin_data()
    {
        QTest::addColumn<bool>("with_people");
        QTest::newRow("with a people directory") << true;
        QTest::newRow("without one") << false;
    }

    void badges_at_the_pin_dialog_are_no_wrong_pin()
    {
        QFETCH(bool, with_people);
        const std::string pin = "730512";
        BadgeConsole badges(with_people, english_texts(),
                            QByteArray("[roles]\nsupervisor_pin=") + hash_pin(pin).c_str() + "\n");
        if (with_people) {
            QTRY_VERIFY(badges.console->people().in_use());
        }
        menu_entry(*badges.console, english_texts().menu_com)->trigger();
        QDialog* dialog = pin_dialog();
        QVERIFY(dialog);
        auto* entry = dialog->findChild<QLineEdit*>("pin_entry");
        activate(dialog, entry);

        for (const char* badge : {"0001", "7F3A9C", "0002", "B1002", "0001"}) {
            type(dialog->windowHandle(), badge);
            QCOMPARE(entry->text(), QString());
        }
        QTest::qWait(200);
        QCOMPARE(pin_status(dialog), QString());
        QCOMPARE(badges.held().has_value(), with_people);

        type_slowly(dialog->windowHandle(), QString::fromStdString(pin));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return, Qt::NoModifier, 80);
        QTRY_VERIFY_WITH_TIMEOUT(!pin_dialog(), 15000);
        QTRY_VERIFY(audit_actions().contains("unlocked"));
        QVERIFY2(!audit_actions().contains("wrong PIN"), qPrintable(audit_actions().join(", ")));
    }

    void without_a_directory_keys_are_left_alone()
    {
        BadgeConsole badges(false);
        type(badges.window(), "0001");
        QVERIFY(!badges.held());
        QVERIFY(!badges.console->people().in_use());
        QVERIFY(!badges.value("photo_ID_value")->isVisible());
    }
};

QTEST_MAIN(TestBadgeInput)
#include "test_badge_input.moc"
