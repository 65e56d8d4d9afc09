/*
 * Checks the rules of a fever case one function at a time: deadlines worked out from the moment of
 * a HIGH, the state shown at a given moment, the step after a retest or a thermometer figure, the
 * checks on typed input, the sentence shown and the [cases] settings. Every moment is passed in as
 * text, so no result depends on the clock of the machine. Most tests are tables: a _data function
 * fills the rows and the function of the same name runs once for each. Only the settings test
 * needs a file on disk.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

#include "cases/case_rules.h"
#include "cases/case_settings.h"
#include "editions/edition_texts.h"
#include "working_folder.h"

// QFETCH and addColumn carry these types inside a QVariant, so they are declared to Qt here, at
// global scope and ahead of their first use.
Q_DECLARE_METATYPE(CaseStage)
Q_DECLARE_METATYPE(CaseState)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using namespace std::chrono_literals;

// A HIGH at 14:03:07 with the default settings: retest from 14:14, overdue after 14:33:07.
constexpr const char* opened = "2026-03-09 14:03:07+01:00";

// Takes only well-formed moments: value() throws on an empty optional, so a mistyped moment in a
// test stops it instead of being compared.
CaseTime at(const char* moment)
{
    return case_moment(moment).value();
}

}  // namespace

class TestCaseRules : public QObject {
    Q_OBJECT

private slots:
    // The retest time is rounded up to a whole minute and the due time is not: 14:03:07 plus 10
    // minutes is 14:13:07, shown as 14:14:00, while 30 minutes give 14:33:07 to the second.
    void deadlines_data()
    {
        QTest::addColumn<QString>("taken_at");
        QTest::addColumn<int>("retest_minutes");
        QTest::addColumn<int>("open_minutes");
        QTest::addColumn<QString>("retest_from");
        QTest::addColumn<QString>("due_by");
        QTest::newRow("rounded up, never early") << opened << 10 << 30 << "2026-03-09 14:14:00+01:00"
                                                  << "2026-03-09 14:33:07+01:00";
        // Rounding up must not add a minute to a time already whole: 14:13:00 stays as it is.
        QTest::newRow("a whole minute stays") << "2026-03-09 14:03:00+01:00" << 10 << 30
                                              << "2026-03-09 14:13:00+01:00" << "2026-03-09 14:33:00+01:00";
        // 23:55:30 plus 10 minutes is 00:05:30, rounded to 00:06:00 on the next day. The date
        // moves on with it, and the offset of the reading is kept rather than turned into UTC.
        QTest::newRow("past midnight, west of UTC") << "2026-03-09 23:55:30-05:00" << 10 << 30
                                                    << "2026-03-10 00:06:00-05:00" << "2026-03-10 00:25:30-05:00";
        QTest::newRow("half-hour zone") << "2026-03-09 14:03:07+05:30" << 1 << 240 << "2026-03-09 14:05:00+05:30"
                                        << "2026-03-09 18:03:07+05:30";
        // The date carries over into the next year. With 60 and 5 minutes the case is due by
        // 00:04:59, before its retest time of 01:00:00: the two are worked out apart and neither
        // limits the other.
        QTest::newRow("year's end") << "2026-12-31 23:59:59+00:00" << 60 << 5 << "2027-01-01 01:00:00+00:00"
                                    << "2027-01-01 00:04:59+00:00";
    }

    void deadlines()
    {
        QFETCH(QString, taken_at);
        QFETCH(int, retest_minutes);
        QFETCH(int, open_minutes);
        // The settings are filled by position, retest minutes first. Both are minutes, so a swap
        // would still compile.
        const auto deadlines = case_deadlines(taken_at.toStdString(), {std::chrono::minutes(retest_minutes),
                                                                      std::chrono::minutes(open_minutes)});
        // QVERIFY leaves the test when it fails, so the lines below never read an empty result.
        QVERIFY(deadlines);
        QTEST(QString::fromStdString(deadlines->retest_from), "retest_from");
        QTEST(QString::fromStdString(deadlines->due_by), "due_by");
    }

    void moments_of_another_form_give_no_deadlines_data()
    {
        // Each row breaks the form in one way. A moment of the right shape must also exist: 30
        // February and minute 63 are refused, not carried over into the next month or hour.
        QTest::addColumn<QString>("taken_at");
        QTest::newRow("no offset") << "2026-03-09 14:03:07";
        QTest::newRow("stored date form") << "09-03-2026 14:03:07+01:00";
        QTest::newRow("no such day") << "2026-02-30 14:03:07+01:00";
        QTest::newRow("no such minute") << "2026-03-09 14:63:07+01:00";
        QTest::newRow("empty") << "";
    }

    void moments_of_another_form_give_no_deadlines()
    {
        QFETCH(QString, taken_at);
        QVERIFY(!case_deadlines(taken_at.toStdString(), {}));
    }

    // The first state that holds, in the row's order.
    void shown_state_data()
    {
        // The rows are read against a case with its retest from 14:14:00 and due by 14:33:07.
        // Together they fix which state wins: armed before overdue, overdue before confirmed,
        // confirmed before the two retest states.
        QTest::addColumn<CaseStage>("stage");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QString>("now");
        QTest::addColumn<CaseState>("state");
        // Lets the rows give plain string literals while the table still gets the exact column
        // types.
        const auto row = [](const char* name, CaseStage stage, bool armed, const char* now, CaseState state) {
            QTest::newRow(name) << stage << armed << QString::fromLatin1(now) << state;
        };
        row("just opened", CaseStage::open, false, "2026-03-09 14:03:07+01:00", CaseState::retest_from);
        row("a second early", CaseStage::open, false, "2026-03-09 14:13:59+01:00", CaseState::retest_from);
        // The retest time itself already counts as due; one second earlier does not.
        row("due on the minute", CaseStage::open, false, "2026-03-09 14:14:00+01:00", CaseState::retest_due);
        // The due time is the last moment in time: 14:33:07 is still retest due, 14:33:08 is
        // overdue.
        row("open exactly open_minutes", CaseStage::open, false, "2026-03-09 14:33:07+01:00",
            CaseState::retest_due);
        row("open longer", CaseStage::open, false, "2026-03-09 14:33:08+01:00", CaseState::overdue);
        row("confirmed before the retest time", CaseStage::confirmed, false, "2026-03-09 14:05:00+01:00",
            CaseState::confirmed);
        row("confirmed after it", CaseStage::confirmed, false, "2026-03-09 14:20:00+01:00", CaseState::confirmed);
        row("confirmed and overdue", CaseStage::confirmed, false, "2026-03-09 15:00:00+01:00",
            CaseState::overdue);
        row("armed early", CaseStage::open, true, "2026-03-09 14:05:00+01:00", CaseState::retest_next_reading);
        row("armed and overdue", CaseStage::open, true, "2026-03-09 15:00:00+01:00",
            CaseState::retest_next_reading);
        // 13:14 at UTC is 14:14 at +01:00, so moments must be compared as points in time and not
        // as text.
        row("same moment, another zone", CaseStage::open, false, "2026-03-09 13:14:00+00:00",
            CaseState::retest_due);
    }

    void shown_state()
    {
        QFETCH(CaseStage, stage);
        QFETCH(bool, armed);
        QFETCH(QString, now);
        const CaseFacts facts{stage, armed, at("2026-03-09 14:14:00+01:00"), at("2026-03-09 14:33:07+01:00")};
        // The leading :: is needed because this slot has the same name as the function it tests
        // and would hide it.
        QTEST(::shown_state(facts, at(now.toLatin1().constData())), "state");
    }

    // A step that closes a case brings an outcome; one that confirms it brings none, since the
    // case goes on.
    void retest_and_thermometer_steps()
    {
        QCOMPARE(after_retest(false).stage, CaseStage::closed);
        QCOMPARE(after_retest(false).outcome, CaseOutcome::cleared_by_retest);
        QCOMPARE(after_retest(true).stage, CaseStage::confirmed);
        QVERIFY(!after_retest(true).outcome);

        // Figures and threshold are tenths of a degree, which keeps the comparison exact. The
        // threshold itself counts as high: 379 against 380 clears the case, 380 confirms it.
        QCOMPARE(after_thermometer(379, 380).outcome, CaseOutcome::cleared_by_clinical);
        QCOMPARE(after_thermometer(380, 380).stage, CaseStage::confirmed);
        QVERIFY(!after_thermometer(380, 380).outcome);
        QCOMPARE(after_thermometer(395, 380).stage, CaseStage::confirmed);
    }

    void thermometer_figure_data()
    {
        // A figure comes back in tenths of the scale it was typed in, or as an empty optional when
        // it is refused. Nothing is rounded or mended: a doubtful figure has to be typed again.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<std::optional<int>>("tenths");
        // The cell has to be a std::optional<int> like its column; a bare 384 would be another
        // type.
        QTest::newRow("one decimal") << "38.4" << true << std::optional(384);
        QTest::newRow("decimal comma") << "38,4" << true << std::optional(384);
        QTest::newRow("whole, blanks around") << " 37 " << true << std::optional(370);
        QTest::newRow("Fahrenheit") << "100.4" << false << std::optional(1004);
        QTest::newRow("two decimals") << "38.45" << true << std::optional<int>();
        // Whole figures are accepted, as 37 above, so this one would mean 384 degrees. It is
        // refused and not taken for 38.4.
        QTest::newRow("point missing") << "384" << true << std::optional<int>();
        // A figure that makes sense only in the other scale is refused, which catches a mix-up of
        // units in both directions.
        QTest::newRow("Fahrenheit figure in Celsius") << "100.4" << true << std::optional<int>();
        QTest::newRow("Celsius figure in Fahrenheit") << "38.4" << false << std::optional<int>();
        QTest::newRow("negative") << "-38.0" << true << std::optional<int>();
        QTest::newRow("bare point") << "38." << true << std::optional<int>();
        QTest::newRow("words") << "high" << true << std::optional<int>();
        QTest::newRow("empty") << "" << true << std::optional<int>();
    }

    void thermometer_figure()
    {
        QFETCH(QString, typed);
        QFETCH(bool, celsius);
        QTEST(thermometer_tenths(typed.toStdString(), celsius), "tenths");
    }

    void high_threshold_data()
    {
        // The scanner's own alarm figure is the threshold when there is one. Otherwise it is 38.0
        // °C, or 100.4 °F, as 380 or 1004 tenths.
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<int>("tenths");
        QTest::newRow("the scanner's") << "37.5" << true << 375;
        QTest::newRow("the scanner's, Fahrenheit") << "99.5" << false << 995;
        QTest::newRow("unknown") << "" << true << 380;
        QTest::newRow("unknown, Fahrenheit") << "" << false << 1004;
        // Taken at its word, 0.0 would put every thermometer figure at or above the threshold, so
        // it counts as unknown.
        QTest::newRow("no body temperature") << "0.0" << true << 380;
    }

    void high_threshold()
    {
        QFETCH(QString, alarm);
        QFETCH(bool, celsius);
        QTEST(high_threshold_tenths(alarm.toStdString(), celsius), "tenths");
    }

    void admit_reason_data()
    {
        // A reason needs three characters once the blanks around it are gone: the third row is six
        // characters long and still too short.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("enough");
        QTest::newRow("three") << "VIP" << true;
        QTest::newRow("two") << "ok" << false;
        QTest::newRow("two among blanks") << "  ok  " << false;
        QTest::newRow("three characters, four bytes") << "Sí." << true;
        QTest::newRow("none") << "" << false;
    }

    void admit_reason()
    {
        QFETCH(QString, reason);
        QTEST(admit_reason_enough(reason.toStdString()), "enough");
    }

    void sentence_data()
    {
        // The sentence is the time, the figure without its unit, the name if there is one, and the
        // state. Only the retest_from state gives a time, cut to hours and minutes.
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("name");
        QTest::addColumn<CaseState>("state");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("named") << true << "Marta Vidal" << CaseState::retest_from
                               << "14:03:07 38.4 Marta Vidal, retest from 14:14";
        // The edition's own word for an unnamed person counts as no name, so it must not show. The
        // Spanish row below does the same with its word.
        QTest::newRow("nobody named") << true << "NAME" << CaseState::retest_from
                                      << "14:03:07 38.4, retest from 14:14";
        QTest::newRow("no name at all") << true << "" << CaseState::retest_due << "14:03:07 38.4, retest due";
        QTest::newRow("confirmed") << true << "Marta Vidal" << CaseState::confirmed
                                   << "14:03:07 38.4 Marta Vidal, confirmed";
        QTest::newRow("overdue") << true << "Marta Vidal" << CaseState::overdue
                                 << "14:03:07 38.4 Marta Vidal, overdue";
        QTest::newRow("armed") << true << "Marta Vidal" << CaseState::retest_next_reading
                               << "14:03:07 38.4 Marta Vidal, retest: next reading";
        QTest::newRow("Spanish, nobody named") << false << "NOMBRE" << CaseState::retest_from
                                               << "14:03:07 38.4, repetir desde las 14:14";
        QTest::newRow("Spanish, armed") << false << "Marta Vidal" << CaseState::retest_next_reading
                                        << "14:03:07 38.4 Marta Vidal, repetir: próxima lectura";
    }

    void sentence()
    {
        QFETCH(bool, english);
        QFETCH(QString, name);
        QFETCH(CaseState, state);
        const CaseLine line{"14:03:07", "38.4°C", name.toStdString(), "2026-03-09 14:14:00+01:00"};
        QTEST(QString::fromStdString(case_sentence(line, state, english ? english_texts() : spanish_texts())),
              "sentence");
    }

    void settings_data()
    {
        // A value out of range is replaced by the default, not by the nearest limit: 61 minutes
        // give 10, not 60. Each refused key costs one line in the log.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("retest_minutes");
        QTest::addColumn<int>("open_minutes");
        QTest::addColumn<int>("lines");
        QTest::newRow("no section") << QByteArray("[site]\nconsole=gate\n") << 10 << 30 << 0;
        QTest::newRow("both set") << QByteArray("[cases]\nretest_minutes=1\nopen_minutes=240\n") << 1 << 240 << 0;
        QTest::newRow("retest too long") << QByteArray("[cases]\nretest_minutes=61\n") << 10 << 30 << 1;
        QTest::newRow("retest none") << QByteArray("[cases]\nretest_minutes=0\n") << 10 << 30 << 1;
        QTest::newRow("open too short") << QByteArray("[cases]\nopen_minutes=4\n") << 10 << 30 << 1;
        // Both keys are refused on their own account, hence two lines. 1h must not pass as 1 just
        // because it begins with a digit.
        QTest::newRow("words") << QByteArray("[cases]\nretest_minutes=ten\nopen_minutes=1h\n") << 10 << 30 << 2;
    }

    void settings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, lines);
        const WorkingFolder folder;
        // The reader is given a bare file name, which is resolved against the current folder, so
        // the folder object has to outlive the call.
        folder.write_file("kelvaro.ini", ini);
        std::ostringstream log;
        const CaseSettings read = read_case_settings("kelvaro.ini", log);
        QTEST(static_cast<int>(read.retest_after.count()), "retest_minutes");
        QTEST(static_cast<int>(read.open_for.count()), "open_minutes");
        QCOMPARE(QString::fromStdString(log.str()).count(u'\n'), lines);
    }
};

QTEST_GUILESS_MAIN(TestCaseRules)
#include "test_case_rules.moc"
