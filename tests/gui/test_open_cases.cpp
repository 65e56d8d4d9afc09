// The Open cases window on the real console, fed by the fake scanner: it
// opens on a HIGH and at start, each row's buttons and dialogs close or
// retest its case, and a lock, a closing window or a case closed under a
// dialog leave nothing dangling.
#include <sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QWindow>

#include <chrono>

#include "app/console.h"
#include "cases/case_store.h"
#include "readings/reading_identity.h"
#include "readings/reading_status.h"
#include "readings/unstored_readings.h"
#include "gui/cases/case_row.h"
#include "gui/console/readings_table.h"
#include "reader_rig.h"
#include "readings/store.h"
#include "supervisor_steps.h"

namespace {

using namespace std::chrono_literals;

// The third line's "Against" makes it HIGH.
const QByteArray high_burst = "T body 1 38.4 C\nT body 2 38.4 C\nT body 3 38.4 C Against\ncfg.mode 1\n";
// Badge 0001 names Ana Ruiz, the name retest_by_badge expects in the row's sentence. Her contact
// is left empty.
const QByteArray people_csv = "badge,employee_id,name,contact\n0001,E-1,Ana Ruiz,\n";
// Has to be the PIN that stored_pin_hash stands for, because Gate writes only the hash into
// kelvaro.ini. Changing one without the other fails the tests that admit or unlock.
constexpr const char* right_pin = "7305";

// The keys go to the window, not to a chosen widget, and Return ends the entry. toLatin1() turns a
// character outside Latin-1 into 0, so the text has to stay within that set.
void type(QWindow* window, const QString& text)
{
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, Qt::Key_Return);
}

// Returns null while no visible top-level widget has that object name, so tests can poll it with
// QTRY_VERIFY for a dialog to appear or to go. A dialog that is hidden but not yet deleted counts
// as gone.
QDialog* open_dialog(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

// The widget passed in must not be null, and only_row() gives null unless exactly one row is
// shown. A failed check here records the failure but returns from this helper only; the calling
// test runs on.
void click(QWidget* inside, const char* name)
{
    auto* button = inside->findChild<QPushButton*>(name);
    // isVisible() also needs every parent to be shown, so a button in a hidden window or dialog
    // fails here instead of taking a click no operator could make.
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A console with the people file and a supervisor's PIN, connected to the
// fake scanner.
struct Gate {
    // Members are destroyed in reverse order, so the folder, declared first, outlasts the console
    // that works on its files.
    WorkingFolder folder;
    std::unique_ptr<Console> console;
    FakeScanner fake;

    // The settings, the people file and the database are all in place before start() builds the
    // console.
    Gate()
    {
        folder.add_pictures();
        folder.write_file("kelvaro.ini", QByteArray("[identity]\npeople=people.csv\n[roles]\nsupervisor_pin=")
                                             + stored_pin_hash.c_str() + "\n");
        folder.write_file("people.csv", people_csv);
        database_creation();
        start();
    }
    // The body runs before any member is destroyed, so the scanner hangs up while the console
    // still exists.
    ~Gate() { fake.hang_up(); }

    // Brings the console up in steps, each waited for: the window active so that typed badges
    // reach it, the people list in use, and last the link, seen working once the fake scanner has
    // received a read request.
    void start()
    {
        console = std::make_unique<Console>(english_texts(), 1366);
        console->window().show();
        QApplication::setActiveWindow(&console->window());
        QVERIFY(QTest::qWaitForWindowActive(&console->window()));
        QTRY_VERIFY(console->people().in_use());
        console->link().start(fake.path());
        // Each try blocks for 1 ms at most, and qWaitFor runs events between tries. One long wait
        // on the fake would hold up the GUI thread for all that time.
        QVERIFY(QTest::qWaitFor([&] { return fake.wait_for(READ_REQUEST, 1ms); }, timeout_ms));
    }

    // Asked of the console at each call and not kept, because opens_at_start_while_cases_are_open
    // replaces the console halfway.
    OpenCasesWindow& window() { return *console->open_cases(); }
    // Keeps the order in which findChildren gives the rows. Tests count on it running from oldest
    // to newest: high() takes the last row as the new case, and the restart test expects the first
    // case in front.
    QList<CaseRow*> rows() const
    {
        QList<CaseRow*> shown;
        // A row leaving is hidden at once, deleted later; the window itself
        // may be hidden.
        for (CaseRow* row : console->open_cases()->findChildren<CaseRow*>()) {
            if (!row->isHidden()) {
                shown << row;
            }
        }
        return shown;
    }
    // Null when there are no rows and also when there are several, so a test with two open cases
    // has to use rows().
    CaseRow* only_row()
    {
        const QList<CaseRow*> shown = rows();
        return shown.size() == 1 ? shown.front() : nullptr;
    }
    QString sentence() { return only_row() ? only_row()->accessibleDescription() : QString("<not one row>"); }

    void badge(const QString& text) { type(console->window().windowHandle(), text); }
    // Sends a burst and waits until the table lists its reading.
    bool reading(const QByteArray& bytes)
    {
        const auto* mac = console->view().findChild<QLabel*>("macshow1");
        if (!past_last_burst(fake, [mac] { return mac->text(); })) {
            return false;
        }
        // Counted only after past_last_burst has succeeded, just before sending. The wait wants
        // exactly one entry more, so a burst that listed two readings would time out.
        const int before = console->view().table().topLevelItemCount();
        fake.send(bytes.toStdString());
        return QTest::qWaitFor([&] { return console->view().table().topLevelItemCount() == before + 1; },
                               timeout_ms);
    }
    // A HIGH, and its row in the window.
    std::string high()
    {
        // Waits for a new row as well as the reading, so it suits only a HIGH that opens a case of
        // its own. A HIGH sent as a retest goes through reading() instead. An empty id means
        // failure, which is why callers check for it first.
        const int before = rows().size();
        if (!reading(high_burst) || !QTest::qWaitFor([&] { return rows().size() == before + 1; }, timeout_ms)) {
            return {};
        }
        return rows().back()->case_id();
    }
    // Reads the case from the database file and not from the window, so a test can tell what was
    // stored from what is shown. The file name is resolved against the current folder at each
    // call.
    std::optional<StoredCase> kept(const std::string& case_id) const
    {
        return stored_case(std::filesystem::absolute(database_file_name), case_id);
    }
};

// Gives "<gone>" for no stored case, "open" for a case without an outcome, and the outcome's code
// otherwise. A case confirmed by a second HIGH has no outcome either, so it also reads "open";
// only its row's sentence tells the two apart.
QString outcome_of(const std::optional<StoredCase>& kept)
{
    if (!kept) {
        return "<gone>";
    }
    return kept->outcome ? QString::fromLatin1(outcome_code(*kept->outcome).data()) : QString("open");
}

}  // namespace

// Each test builds its own console, database and fake scanner, apart from
// rows_follow_the_countdown, which drives the window alone. Qt Test runs a test once for each row
// of the slot with the same name plus "_data".
class TestOpenCases : public QObject {
    Q_OBJECT

private slots:
    // Beside the dashboard: never over the latest reading's temperature or
    // its person, nor over today's table.
    void opens_on_a_high_beside_the_figures()
    {
        Gate gate;
        QVERIFY(!gate.window().isVisible());

        QVERIFY(!gate.high().empty());
        QTRY_VERIFY(gate.window().isVisible());
        QCOMPARE(gate.window().accessibleName(), QString("Open cases"));
        // Nobody named: no name, no placeholder.
        QVERIFY2(gate.sentence().contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d 38\\.4, retest from \\d\\d:\\d\\d$")),
                 qPrintable(gate.sentence()));

        // frameGeometry() counts the title bar and is in screen coordinates, so each figure is
        // mapped to the screen before the two are compared.
        const QRect window = gate.window().frameGeometry();
        DashboardView& view = gate.console->view();
        for (const char* figure : {"tempshow", "tempshow1", "photo_ID_label", "photo_name_label",
                                   "photo_contact_label", "headlabel9"}) {
            auto* widget = view.findChild<QWidget*>(figure);
            const QRect on_screen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            QVERIFY2(!window.intersects(on_screen), figure);
        }
    }

    // The window is handed the time: its rows say their state again as it
    // passes, with no change in the store.
    void rows_follow_the_countdown()
    {
        WorkingFolder folder;
        database_creation();
        const std::filesystem::path database = std::filesystem::absolute(database_file_name);
        case_table_creation(database);
        CaseBook book(database, CaseKeepingContext{{}, {"GUEST"}, "gate 1"}, english_texts());
        UnstoredReadings readings;
        readings.store_with(book);
        readings.store({random_reading_id(), "2026-03-09 14:03:07+01:00",
                        {"GUEST", "NAME", "CONTACT", "38.4°C",
                         std::string(status_word(ReadingStatus::high, english_texts())), "14:03:07", "09-03-2026",
                         std::string(status_colour(ReadingStatus::high))}});
        AuditTrail audit;
        QWidget main;
        Supervisor supervisor(english_texts(), &main, "wrong_pins", {}, audit);
        // The window's clock reads this variable by reference, so assigning to it moves the time.
        // The reading is from 14:03:07: at 14:05:00 its retest is still to come, at 14:14:00 it is
        // due, and at 14:33:08, 30 minutes and 1 second after the reading, it is overdue.
        CaseTime now = case_moment("2026-03-09 14:05:00+01:00").value();
        // Declared after everything it refers to, so it is destroyed first. That also takes it out
        // of its parent's children before main goes; otherwise main would delete an object on the
        // stack.
        OpenCasesWindow window(book, supervisor, [] { return CaseScale{}; }, &main,
                               [] { return QRect(0, 0, 900, 400); }, [&now] { return now; });
        window.refresh(true);
        QTRY_VERIFY(window.isVisible());
        const auto sentence = [&window] {
            const QList<CaseRow*> rows = window.findChildren<CaseRow*>();
            return rows.size() == 1 ? rows.front()->accessibleDescription() : QString("<not one row>");
        };
        QCOMPARE(sentence(), QString("14:03:07 38.4, retest from 14:14"));

        now = case_moment("2026-03-09 14:14:00+01:00").value();
        QTRY_COMPARE(sentence(), QString("14:03:07 38.4, retest due"));
        now = case_moment("2026-03-09 14:33:08+01:00").value();
        QTRY_COMPARE(sentence(), QString("14:03:07 38.4, overdue"));
    }

    void opens_at_start_while_cases_are_open()
    {
        Gate gate;
        const std::string first = gate.high();
        QVERIFY(!first.empty());
        QVERIFY(!gate.high().empty());
        gate.fake.hang_up();
        // Destroyed before the next console is built. Assigning the new one directly would
        // construct it while the old one still existed.
        gate.console.reset();

        // The link is not started this time, so both rows can come only from the stored cases and
        // not from new readings.
        gate.console = std::make_unique<Console>(english_texts(), 1366);
        gate.console->window().show();
        QTRY_VERIFY(gate.window().isVisible());
        QCOMPARE(gate.rows().size(), 2);
        QCOMPARE(gate.rows().front()->case_id(), first);
    }

    // "Retest now" makes the next reading the retest; "Cancel" undoes it.
    void retest_now_data()
    {
        // The second row's "open" stands for a confirmed case: the HIGH retest gives it no
        // outcome, and the case keeps its row.
        QTest::addColumn<QByteArray>("retest");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("not HIGH: cleared") << burst << "cleared_by_retest";
        QTest::newRow("HIGH: confirmed, no case of its own") << high_burst << "open";
    }

    void retest_now()
    {
        QFETCH(QByteArray, retest);
        QFETCH(QString, outcome);
        Gate gate;
        const std::string id = gate.high();
        QVERIFY(!id.empty());

        click(gate.only_row(), "retest_now");
        QVERIFY2(gate.sentence().endsWith(", retest: next reading"), qPrintable(gate.sentence()));
        click(gate.only_row(), "cancel_retest");
        QVERIFY2(gate.sentence().contains(", retest from "), qPrintable(gate.sentence()));
        // Cancelled: a reading now is no retest.
        QVERIFY(gate.reading(burst));
        QCOMPARE(outcome_of(gate.kept(id)), QString("open"));
        QVERIFY(gate.kept(id)->retest_reading_id.empty());

        // Asked for again because the cancel withdrew the first request. reading() waits only for
        // the table, so the outcome is polled for separately.
        click(gate.only_row(), "retest_now");
        QVERIFY(gate.reading(retest));
        QTRY_COMPARE(outcome_of(gate.kept(id)), outcome);
        if (outcome == "open") {
            QTRY_VERIFY2(gate.sentence().endsWith(", confirmed"), qPrintable(gate.sentence()));
            // The button has to exist but be hidden: a confirmed case stays listed and offers no
            // further retest.
            QVERIFY(!gate.only_row()->findChild<QPushButton*>("retest_now")->isVisible());
        } else {
            QTRY_COMPARE(gate.rows().size(), 0);
        }
    }

    // The next reading of the person a badge named is the retest; another
    // person's reading meanwhile is not.
    void retest_by_badge()
    {
        Gate gate;
        gate.badge("0001");
        const std::string id = gate.high();
        QVERIFY(!id.empty());
        QVERIFY2(gate.sentence().contains(" 38.4 Ana Ruiz, retest from "), qPrintable(gate.sentence()));

        // No badge comes before this reading, so it is not taken as Ana Ruiz's. This also shows
        // that a badge names one reading only, or the case would close here.
        QVERIFY(gate.reading(burst));
        QCOMPARE(outcome_of(gate.kept(id)), QString("open"));
        gate.badge("0001");
        QVERIFY(gate.reading(burst));
        QTRY_COMPARE(outcome_of(gate.kept(id)), QString("cleared_by_retest"));
        QTRY_COMPARE(gate.rows().size(), 0);
    }

    // Held to the HIGH threshold, 38.0 °C while the scanner's is unknown.
    void thermometer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("outcome");
        // An empty "ends" means the case closes and its row leaves; otherwise the row stays and
        // its sentence has to end so.
        QTest::addColumn<QString>("ends");

        QTest::newRow("below: cleared") << "37.9" << "cleared_by_clinical" << "";
        QTest::newRow("comma") << "37,2" << "cleared_by_clinical" << "";
        QTest::newRow("at the threshold: confirmed") << "38.0" << "open" << ", confirmed";
        QTest::newRow("above: confirmed") << "39.1" << "open" << ", confirmed";
    }

    void thermometer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        QFETCH(QString, ends);
        Gate gate;
        const std::string id = gate.high();
        QVERIFY(!id.empty());

        click(gate.only_row(), "thermometer");
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = open_dialog("thermometer_dialog")));
        QVERIFY(dialog->findChild<QLabel*>()->text().contains("°C"));
        // A slip is no figure: the dialog stays and says so.
        dialog->findChild<QLineEdit*>("thermometer_figure")->setText("3.84");
        // "3.84" has two decimals, so it has to be refused by its form, before any comparison with
        // the threshold.
        click(dialog, "thermometer_record");
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>("case_status")->text(),
                 QString("Type a body temperature with one decimal"));

        dialog->findChild<QLineEdit*>("thermometer_figure")->setText(typed);
        click(dialog, "thermometer_record");
        QTRY_VERIFY(!open_dialog("thermometer_dialog"));
        // Compared without waiting, so the outcome has to be stored by the time the dialog is
        // gone.
        QCOMPARE(outcome_of(gate.kept(id)), outcome);
        // Works out the expected tenths from the typed text: "37,2" becomes "37.2" and then 372,
        // with qRound absorbing the floating-point error. replace() changes typed itself, so a
        // later use would see the point and not the comma.
        QCOMPARE(gate.kept(id)->clinical_tenths, qRound(typed.replace(',', '.').toDouble() * 10));
        if (ends.isEmpty()) {
            QTRY_COMPARE(gate.rows().size(), 0);
        } else {
            QTRY_VERIFY2(gate.sentence().endsWith(ends), qPrintable(gate.sentence()));
        }
        // Kept with the case only: not among the readings.
        QCOMPARE(gate.console->view().table().topLevelItemCount(), 1);
    }

    // Asked once, "No" closes nothing; "Yes" closes the case and its row
    // leaves.
    void closing_asks_once_data()
    {
        // The first column is the button's object name, which need not match the stored outcome:
        // "left" is stored as "left_before_retest".
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("Sent home") << "sent_home" << "Close this case as Sent home?" << "sent_home";
        QTest::newRow("Referred") << "referred" << "Close this case as Referred?" << "referred";
        QTest::newRow("Left") << "left" << "Close this case as Left?" << "left_before_retest";
    }

    void closing_asks_once()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, outcome);
        Gate gate;
        const std::string id = gate.high();
        QVERIFY(!id.empty());

        click(gate.only_row(), qPrintable(button));
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = open_dialog("close_case_dialog")));
        QCOMPARE(dialog->findChild<QLabel*>("close_question")->text(), question);
        click(dialog, "close_no");
        QTRY_VERIFY(!open_dialog("close_case_dialog"));
        QCOMPARE(outcome_of(gate.kept(id)), QString("open"));
        QCOMPARE(gate.rows().size(), 1);

        click(gate.only_row(), qPrintable(button));
        // Fetched again because answering "No" ended the first dialog; the old pointer must not be
        // used for the second.
        QTRY_VERIFY((dialog = open_dialog("close_case_dialog")));
        dialog->findChild<QLineEdit*>("case_comment")->setText("taxi home");
        click(dialog, "close_yes");
        QTRY_COMPARE(gate.rows().size(), 0);
        QCOMPARE(outcome_of(gate.kept(id)), outcome);
        QCOMPARE(QString::fromStdString(gate.kept(id)->comment), QString("taxi home"));
    }

    // The PIN every time and a reason of 3 characters, both required; the
    // right PIN opens no locked entries.
    void admit_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("status");

        QTest::newRow("no reason") << right_pin << "" << "The reason needs at least 3 characters";
        // Four characters as typed but two without the spaces around them, so the refusal shows
        // that surrounding spaces do not count towards the three.
        QTest::newRow("reason too short") << right_pin << " ok " << "The reason needs at least 3 characters";
        QTest::newRow("no PIN") << "" << "fever after sport" << "Type the supervisor's PIN";
        QTest::newRow("wrong PIN") << "7306" << "fever after sport" << "Wrong PIN";
        QTest::newRow("admitted") << right_pin << "fever after sport" << "";
    }

    void admit()
    {
        QFETCH(QString, pin);
        QFETCH(QString, reason);
        QFETCH(QString, status);
        Gate gate;
        const std::string id = gate.high();
        QVERIFY(!id.empty());

        click(gate.only_row(), "admit");
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = open_dialog("admit_dialog")));
        dialog->findChild<QLineEdit*>("admit_pin")->setText(pin);
        dialog->findChild<QLineEdit*>("admit_reason")->setText(reason);
        click(dialog, "admit_ok");
        // An empty status marks the row where admitting succeeds. In the others the dialog stays
        // open with its message and the case stays open.
        if (status.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(gate.rows().size(), 0, timeout_ms);
            QCOMPARE(outcome_of(gate.kept(id)), QString("admitted_by_supervisor"));
            QCOMPARE(QString::fromStdString(gate.kept(id)->reason), reason);
            QVERIFY(!gate.console->supervisor().unlocked());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->findChild<QLabel*>("case_status")->text(), status, timeout_ms);
            QVERIFY(dialog->isVisible());
            QCOMPARE(outcome_of(gate.kept(id)), QString("open"));
        }
    }

    // A dialog open as its window closes, the supervisor locks, or its case
    // closes by a retest goes without harm.
    void dialog_left_open_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("then");

        QTest::newRow("thermometer, window closed") << "thermometer" << "thermometer_dialog" << "close";
        QTest::newRow("admit, lock") << "admit" << "admit_dialog" << "lock";
        QTest::newRow("sent home, case cleared") << "sent_home" << "close_case_dialog" << "retest";
    }

    void dialog_left_open()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QFETCH(QString, then);
        Gate gate;
        QVERIFY(!gate.high().empty());
        if (then == "lock") {
            // Unlocks with an empty task, so that lock() later has something to lock. This is done
            // before the case's own dialog opens, as the PIN is asked for in a dialog too.
            gate.console->supervisor().run_unlocked([] {});
            QDialog* pin = nullptr;
            QTRY_VERIFY((pin = pin_dialog()));
            give_pin(pin, right_pin);
            QTRY_VERIFY_WITH_TIMEOUT(gate.console->supervisor().unlocked(), timeout_ms);
        } else if (then == "retest") {
            // Asked for before the closing dialog opens, so that the reading sent later clears the
            // case while its question is still on screen.
            click(gate.only_row(), "retest_now");
        }

        click(gate.only_row(), qPrintable(button));
        // A QPointer becomes null when the dialog is deleted, so the wait further down is for its
        // destruction and not just for it to be hidden, which is all open_dialog() could tell.
        QPointer<QDialog> open;
        QTRY_VERIFY((open = open_dialog(qPrintable(dialog))));
        if (then == "close") {
            gate.window().close();
        } else if (then == "lock") {
            gate.console->supervisor().lock();
        } else {
            QVERIFY(gate.reading(burst));
        }
        QTRY_VERIFY(!open);
        // Runs events a little longer, so that anything still queued for the deleted dialog
        // arrives within this test.
        QTest::qWait(50);
        // The window still works: the next HIGH shows it with its row.
        QVERIFY(!gate.high().empty());
        QTRY_VERIFY(gate.window().isVisible());
    }
};

QTEST_MAIN(TestOpenCases)
#include "test_open_cases.moc"
