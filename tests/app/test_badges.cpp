// A badge, then a burst from the fake scanner: the reading is stored and
// listed with the person, and the next one with the placeholders again.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <chrono>

#include "app/console.h"
#include "gui/console/readings_table.h"
#include "reader_rig.h"
#include "readings/local_clock.h"
#include "readings/store.h"

namespace {

using namespace std::chrono_literals;
using Clock = CurrentPerson::Clock;

const QByteArray people_csv = "badge,employee_id,name,contact\n"
                              "0001,E-1,Ana Ruiz,ana@example.org\n"
                              "0002,E-2,Bea Soto,\n";
// Ends a burst with no keyword: it records nothing.
const QByteArray empty_burst = "T body 1 36.4 C\ncfg.mode 1\n";

void type(QWindow* window, const QString& text)
{
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, Qt::Key_Return);
}

QString joined(const PersonIdentity& person)
{
    return QString::fromStdString(person.employee_id + "|" + person.name + "|" + person.contact);
}

// A console with the people file, connected to the fake scanner.
struct Connected {
    WorkingFolder folder;
    std::unique_ptr<Console> console;
    FakeScanner fake;

    explicit Connected(const EditionTexts& texts = english_texts(), const char* identity = "")
    {
        folder.add_pictures();
        folder.write_file("kelvaro.ini", QByteArray("[identity]\npeople=people.csv\n") + identity);
        folder.write_file("people.csv", people_csv);
        database_creation();
        console = std::make_unique<Console>(texts, 1366);
        console->window().show();
        QApplication::setActiveWindow(&console->window());
        QVERIFY(QTest::qWaitForWindowActive(&console->window()));
        QTRY_VERIFY(console->people().in_use());
        console->link().start(fake.path());
        QVERIFY(QTest::qWaitFor([&] { return fake.wait_for(READ_REQUEST, 1ms); }, timeout_ms));
    }
    ~Connected() { fake.hang_up(); }

    void badge(const QString& text) { type(console->window().windowHandle(), text); }
    QString shown()
    {
        const auto* id = console->view().findChild<QLabel*>("photo_ID_value");
        if (!id->isVisible()) {
            return {};
        }
        // A text cut short to fit has its full text as tooltip.
        const auto full = [](const QLabel* value) { return value->toolTip().isEmpty() ? value->text() : value->toolTip(); };
        return full(id) + "|" + full(console->view().findChild<QLabel*>("photo_name_value")) + "|"
               + full(console->view().findChild<QLabel*>("photo_contact_value"));
    }
    bool past_last_burst()
    {
        const auto* mac = console->view().findChild<QLabel*>("macshow1");
        return ::past_last_burst(fake, [mac] { return mac->text(); });
    }
    // Sends a burst and waits until its reading is listed; the stored and
    // the listed identity of the newest reading, which must agree.
    QString reading_of(const QByteArray& bytes = burst)
    {
        const int before = console->view().table().topLevelItemCount();
        if (!past_last_burst()) {
            return "<reader not listening>";
        }
        fake.send(bytes.toStdString());
        if (!QTest::qWaitFor([&] { return console->view().table().topLevelItemCount() == before + 1; }, timeout_ms)) {
            return "<not listed>";
        }
        const QTreeWidgetItem* row = console->view().table().topLevelItem(0);
        const QString listed = row->text(0) + "|" + row->text(1) + "|" + row->text(2);
        const ReadingRecord stored = rows_of_day(read_local_clock().date_text).back();
        const QString in_store = QString::fromStdString(stored.employee_id + "|" + stored.name + "|" + stored.contact);
        return listed == in_store ? listed : "listed " + listed + ", stored " + in_store;
    }
};

}  // namespace

class TestBadges : public QObject {
    Q_OBJECT

private slots:
    void badge_then_burst_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("placeholders");

        QTest::newRow("known, English") << false << "0001" << "E-1|Ana Ruiz|ana@example.org" << "GUEST|NAME|CONTACT";
        QTest::newRow("no contact, English") << false << "0002" << "E-2|Bea Soto|CONTACT" << "GUEST|NAME|CONTACT";
        QTest::newRow("unknown, English") << false << "7F3A9C" << "7F3A9C|NAME|CONTACT" << "GUEST|NAME|CONTACT";
        QTest::newRow("known, Spanish") << true << "0001" << "E-1|Ana Ruiz|ana@example.org"
                                        << "INVITADA|NOMBRE|CONTACTO";
        QTest::newRow("unknown, Spanish") << true << "7F3A9C" << "7F3A9C|NOMBRE|CONTACTO"
                                          << "INVITADA|NOMBRE|CONTACTO";
    }

    void badge_then_burst()
    {
        QFETCH(bool, spanish);
        QFETCH(QString, badge);
        QFETCH(QString, person);
        QFETCH(QString, placeholders);
        Connected connected(spanish ? spanish_texts() : english_texts());

        connected.badge(badge);
        QTRY_COMPARE(connected.shown(), person);

        QCOMPARE(connected.reading_of(), person);
        QTRY_COMPARE(connected.shown(), QString());
        QCOMPARE(connected.reading_of(), placeholders);
    }

    // A burst that records nothing is no reading: the person waits for the
    // next one.
    void second_badge_replaces_the_first()
    {
        Connected connected;
        connected.badge("0001");
        connected.badge("0002");
        QTRY_COMPARE(connected.shown(), "E-2|Bea Soto|CONTACT");
        connected.fake.send(empty_burst.toStdString());
        QVERIFY(connected.past_last_burst());
        QCOMPARE(connected.shown(), "E-2|Bea Soto|CONTACT");
        QCOMPARE(connected.reading_of(), "E-2|Bea Soto|CONTACT");
    }

    // The display clears when the hold runs out, however early the
    // platform's timer for a long wait fires (Qt's may, by up to a second).
    void hold_runs_out_data()
    {
        QTest::addColumn<int>("hold_seconds");
        QTest::newRow("1 s") << 1;
        QTest::newRow("20 s, the default") << 20;
    }

    void hold_runs_out()
    {
        QFETCH(int, hold_seconds);
        Connected connected(english_texts(), "hold_seconds=" + QByteArray::number(hold_seconds) + "\n");
        connected.badge("0001");
        QTRY_COMPARE(connected.shown(), "E-1|Ana Ruiz|ana@example.org");
        QTRY_COMPARE_WITH_TIMEOUT(connected.shown(), QString(), (hold_seconds + 2) * 1000);
        QVERIFY(!connected.console->state().person.held(Clock::now()));
        QCOMPARE(connected.reading_of(), "GUEST|NAME|CONTACT");
    }

    // A badge read while a burst is being recorded belongs to the next
    // reading: the burst's end lets go only of the person it took.
    void badge_during_a_burst_waits_for_the_next()
    {
        CurrentPerson person(english_texts());
        const auto now = Clock::now();
        person.hold({"E-1", "Ana Ruiz", "a"}, now + 20s);
        const CurrentPerson::Taken taken = person.take(now);
        person.hold({"E-2", "Bea Soto", "b"}, now + 20s);
        person.release(taken.hold);
        QCOMPARE(joined(taken.identity), "E-1|Ana Ruiz|a");
        QCOMPARE(joined(person.take(now).identity), "E-2|Bea Soto|b");
        QCOMPARE(joined(person.take(now + 21s).identity), "GUEST|NAME|CONTACT");
    }
};

QTEST_MAIN(TestBadges)
#include "test_badges.moc"
