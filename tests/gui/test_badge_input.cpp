// Badges from a reader that types like a keyboard: told apart from people
// typing, taken only in the main window, and shown beside the captions.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <chrono>

#include "app/console.h"
#include "gui/badge_detector.h"
#include "gui/readings_table.h"
#include "readings/store.h"
#include "working_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// "gap:key ..." with the gap in ms since the key before, the key one
// character or <Enter>, <Tab>, <Shift> or <Esc>.
std::optional<std::string> detect(const QString& events)
{
    BadgeDetector detector;
    Clock::time_point at{};
    std::optional<std::string> badge;
    for (const QString& event : events.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = event.indexOf(':');
        at += std::chrono::milliseconds(event.left(colon).toInt());
        const QString key = event.mid(colon + 1);
        using Key = BadgeDetector::Key;
        const Key kind = key == "<Enter>" || key == "<Tab>" ? Key::end
                         : key == "<Shift>"                  ? Key::modifier
                         : key == "<Esc>"                    ? Key::other
                                                             : Key::printable;
        badge = detector.key_pressed(kind, kind == Key::printable ? key.toStdString() : "", at);
    }
    return badge;
}

// Each character then the end key, as fast as a reader, through the
// window as the platform delivers keys.
void type(QWindow* window, const QString& text, Qt::Key end = Qt::Key_Return)
{
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, end);
}

// A person's text as shown, or its tooltip when it was cut short.
QString shown_in_full(const QLabel* value)
{
    return value->toolTip().isEmpty() ? value->text() : value->toolTip();
}

struct BadgeConsole {
    WorkingFolder folder;
    std::unique_ptr<Console> console;

    explicit BadgeConsole(bool with_people = true, const EditionTexts& texts = english_texts())
    {
        folder.add_pictures();
        if (with_people) {
            folder.write_file("kelvaro.ini", "[identity]\npeople=people.csv\n");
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
        QTest::newRow("Enter") << Qt::Key_Return;
        QTest::newRow("Tab") << Qt::Key_Tab;
    }

    void badge_in_the_main_window_shows_the_person()
    {
        QFETCH(Qt::Key, end);
        BadgeConsole badges;
        QCOMPARE(badges.value("photo_ID_value")->isVisible(), false);
        QTRY_VERIFY(badges.console->people().in_use());

        type(badges.window(), "0001", end);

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

    // The operator types an employee id as fast as a reader into the dialog:
    // it stays in the field, and nobody is held.
    void typed_into_the_record_edit_dialog_is_no_badge()
    {
        BadgeConsole badges;
        QTRY_VERIFY(badges.console->people().in_use());
        ReadingsTable& table = badges.console->view().table();
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, {20, 20});
        QPointer<QWidget> dialog;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "uwin" && window->isVisible()) {
                dialog = window;
            }
        }
        QVERIFY(dialog);
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* entry = dialog->findChild<QLineEdit*>("emp_entry");
        entry->setFocus();
        QTRY_VERIFY(entry->hasFocus());

        type(dialog->windowHandle(), "0001", Qt::Key_Tab);

        QCOMPARE(entry->text(), "0001");
        QVERIFY(!badges.held());
        QVERIFY(!badges.value("photo_ID_value")->isVisible());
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
