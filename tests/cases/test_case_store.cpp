/*
 * Runs the case book over a real SQLite file. Readings go in through UnstoredReadings, which is
 * tied to a CaseBook, so that storing one may open a case, retest it or leave it alone;
 * supervisors' steps go to the book directly. The tests then look at the result from three sides:
 * the stored case, the list of open cases at a chosen moment, and the audit trail. A case goes by
 * the reading id of its HIGH, which is why the tests keep the reading that store() hands back.
 */
#include <sqlite3.h>

#include <QtTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

#include "cases/case_book.h"
#include "cases/case_store.h"
#include "readings/audit_trail.h"
#include "readings/reading_identity.h"
#include "readings/reading_status.h"
#include "readings/store.h"
#include "readings/store_retention.h"
#include "readings/unstored_file.h"
#include "readings/unstored_readings.h"
#include "supervisor/pin_hash.h"
#include "working_folder.h"

// Needed for the table columns of these types. CaseOutcome is not among them, so outcomes_data()
// carries it as an int.
Q_DECLARE_METATYPE(ReadingStatus)
Q_DECLARE_METATYPE(CaseStage)
Q_DECLARE_METATYPE(CaseState)
Q_DECLARE_METATYPE(AdmitVerdict)

namespace {

using namespace std::chrono;

constexpr const char* console = "gate 1";
// The same id goes into unnamed readings and into the book's context; the tests of unnamed HIGHs
// depend on the two agreeing.
constexpr const char* nobody = "GUEST";
constexpr const char* right_pin = "730591";

struct Person {
    std::string id;
    std::string name;
};
const Person marta{"E17", "Marta Vidal"};
const Person pablo{"E23", "Pablo Ruiz"};
// Carries the English edition's word for an unnamed person, which the case sentence leaves out.
const Person unnamed{nobody, "NAME"};

CaseTime at(const std::string& moment)
{
    return case_moment(moment).value();
}

// A reading of that class taken at a moment of 9 March, with its identity.
IdentifiedReading reading(ReadingStatus status, const Person& person, const std::string& time,
                          const std::string& date = "09-03-2026")
{
    // Only a HIGH gets a fever figure; a LOW gets 36.6 like the rest. What makes it a LOW here is
    // its status word, not its temperature.
    const std::string temp = status == ReadingStatus::high ? "38.4°C" : "36.6°C";
    // Turns the stored day-first date into the order a moment needs: 09-03-2026 becomes
    // 2026-03-09. The cuts are at fixed places, so day and month must have two digits.
    const std::string iso_date = date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
    // Each call draws a new id, so two calls with the same arguments make two readings. To store
    // the same reading twice, a test must keep the object.
    return {random_reading_id(), iso_date + " " + time + "+01:00",
            {person.id, person.name, "CONTACT", temp, std::string(status_word(status, english_texts())), time, date,
             std::string(status_colour(status))}};
}

// The console's store, its readings and its cases, as a run of the program
// keeps them; a restart makes them anew over the same file.
class CaseRig {
public:
    // The tables have to exist before start() puts a book over them. They are made once, since a
    // restart must find the old ones with their rows.
    CaseRig()
    {
        database_creation();
        write_ahead_journal_setting();
        case_table_creation(database);
        start();
    }

    // Also serves as the restart in the middle of a test: whatever was held only in memory by the
    // old book and the old readings is gone, and the new ones have just the file to go by. The
    // change counter runs on.
    void start()
    {
        // The readings were tied to the old book, so they go before it is replaced. On the first
        // call there are none and this does nothing.
        readings.reset();
        // The settings are left at their defaults, 10 and 30 minutes, and the expected times in
        // the tests rest on that.
        book = std::make_unique<CaseBook>(database, CaseKeepingContext{{}, {nobody, "INVITIDA"}, console},
                                          english_texts());
        book->on_change([this] { ++changes; });
        readings = std::make_unique<UnstoredReadings>();
        readings->store_with(*book);
    }

    // Hands the reading back so that a test can build, store and name it in one line. A StoreError
    // passes through to the caller.
    IdentifiedReading store(const IdentifiedReading& taken)
    {
        readings->store(taken);
        return taken;
    }

    // The default moment lies between the usual HIGH at 14:03:07 and its retest time, so a fresh
    // case shows as "retest from 14:14".
    std::vector<OpenCase> open(const std::string& now = "2026-03-09 14:05:00+01:00") const
    {
        return book->open_cases(at(now));
    }

    // For cases that must exist: value() throws when there is none. A test that expects a case to
    // be gone asks stored_case() itself.
    StoredCase kept(const std::string& case_id) const { return stored_case(database, case_id).value(); }

    // Reads the trail over a connection of its own, past the code under test, and gives each row
    // as console|action|detail in the order written.
    QStringList audit_rows() const
    {
        QStringList rows;
        sqlite3* raw = nullptr;
        sqlite3_open(database_file_name, &raw);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(raw, "SELECT console, action, detail FROM audit_trail ORDER BY seq", -1, &query, nullptr);
        while (sqlite3_step(query) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < 3; ++i) {
                // SQLite's text pointer is good only until the next step or finalize, so the text
                // is copied into a QString at once.
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, i)));
            }
            rows << columns.join(u'|');
        }
        sqlite3_finalize(query);
        sqlite3_close(raw);
        return rows;
    }

    // Has to stay the first member. The path below is made absolute from the current folder, and
    // members are initialised in this order. They are destroyed in reverse, so the readings and
    // the book are gone before the folder is.
    WorkingFolder folder;
    const std::filesystem::path database = std::filesystem::absolute(database_file_name);
    std::unique_ptr<CaseBook> book;
    std::unique_ptr<UnstoredReadings> readings;
    int changes = 0;
};

// One line a case, in the book's order, so that a single comparison checks how many there are,
// their order and their wording.
QString sentences(const std::vector<OpenCase>& rows)
{
    QStringList texts;
    for (const OpenCase& row : rows) {
        texts << QString::fromStdString(row.sentence);
    }
    return texts.join(u'\n');
}

}  // namespace

class TestCaseStore : public QObject {
    Q_OBJECT

    std::string pin_hash_;

private slots:
    // Qt runs this once before the first test; the rows of admit() share the one hash.
    void initTestCase() { pin_hash_ = hash_pin(right_pin); }

    void a_high_opens_its_case()
    {
        CaseRig rig;
        rig.store(reading(ReadingStatus::normal, marta, "14:02:00"));
        // The change callback is for cases, not readings: a normal reading that touches no case
        // must not set it off.
        QCOMPARE(rig.changes, 0);
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        QCOMPARE(rig.changes, 1);
        QCOMPARE(sentences(rig.open()), "14:03:07 38.4 Marta Vidal, retest from 14:14");
        const StoredCase kept = rig.kept(high.reading_id);
        QCOMPARE(kept.opened_at, "2026-03-09 14:03:07+01:00");
        QCOMPARE(kept.retest_from, "2026-03-09 14:14:00+01:00");
        QCOMPARE(kept.due_by, "2026-03-09 14:33:07+01:00");
        QCOMPARE(kept.stage, CaseStage::open);
        // The same HIGH again (kept at an exit as it went in) is taken as stored.
        rig.store(high);
        // The reading id is what tells a repeat: no second case is opened and no change is
        // reported.
        QCOMPARE(rig.open().size(), 1u);
        QCOMPARE(rig.changes, 1);
    }

    // The store keeps no HIGH without its case: a case that cannot be
    // written keeps the HIGH back too, held for the next attempt.
    void no_high_is_stored_without_its_case()
    {
        CaseRig rig;
        sqlite3* raw = nullptr;
        sqlite3_open(database_file_name, &raw);
        // With its table out of the way the case cannot be written, though the readings table
        // still could take the HIGH.
        sqlite3_exec(raw, "ALTER TABLE cases RENAME TO cases_away", nullptr, nullptr, nullptr);
        const IdentifiedReading high = reading(ReadingStatus::high, marta, "14:03:07");
        QVERIFY_THROWS_EXCEPTION(StoreError, rig.readings->store(high));
        // No row stored and one still held: the reading was neither kept without its case nor
        // lost.
        QCOMPARE(row_count(), 0);
        QCOMPARE(rig.readings->rows().size(), 1u);
        sqlite3_exec(raw, "ALTER TABLE cases_away RENAME TO cases", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        // Storing any later reading also tries the held ones again. That gives two rows, and the
        // HIGH now opens its case with the times of its own moment.
        rig.store(reading(ReadingStatus::normal, pablo, "14:04:00"));
        QCOMPARE(row_count(), 2);
        QCOMPARE(sentences(rig.open()), "14:03:07 38.4 Marta Vidal, retest from 14:14");
    }

    // The retest by badge: the next reading of the same person while the case is open.
    void retest_by_badge_data()
    {
        // open_cases counts whatever is not closed, so a confirmed case still counts as one. A
        // HIGH from someone else leaves the first case alone and adds its own, which makes two.
        QTest::addColumn<ReadingStatus>("status");
        QTest::addColumn<bool>("same_person");
        QTest::addColumn<CaseStage>("stage");
        QTest::addColumn<int>("open_cases");
        QTest::newRow("normal, same person") << ReadingStatus::normal << true << CaseStage::closed << 0;
        QTest::newRow("slight, same person") << ReadingStatus::slight << true << CaseStage::closed << 0;
        QTest::newRow("high, same person: confirmed, no case of its own")
            << ReadingStatus::high << true << CaseStage::confirmed << 1;
        // A LOW neither clears nor confirms; the case goes on waiting for a reading that can.
        QTest::newRow("low, same person: too cold to tell") << ReadingStatus::low << true << CaseStage::open << 1;
        QTest::newRow("normal, someone else") << ReadingStatus::normal << false << CaseStage::open << 1;
        QTest::newRow("high, someone else: a case of its own") << ReadingStatus::high << false << CaseStage::open
                                                               << 2;
    }

    void retest_by_badge()
    {
        QFETCH(ReadingStatus, status);
        QFETCH(bool, same_person);
        QFETCH(CaseStage, stage);
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        // Before "retest from": allowed, and both times are kept.
        const IdentifiedReading next = rig.store(reading(status, same_person ? marta : pablo, "14:06:30"));
        const StoredCase kept = rig.kept(high.reading_id);
        QCOMPARE(kept.stage, stage);
        QTEST(static_cast<int>(rig.open().size()), "open_cases");
        // A reading that was no retest must leave no trace in the case, so both retest fields stay
        // empty then.
        const bool retested = stage != CaseStage::open;
        QCOMPARE(kept.retest_reading_id, retested ? next.reading_id : "");
        QCOMPARE(kept.retest_at, retested ? "2026-03-09 14:06:30+01:00" : "");
        QCOMPARE(kept.opened_at, "2026-03-09 14:03:07+01:00");
        if (stage == CaseStage::closed) {
            QCOMPARE(kept.outcome, CaseOutcome::cleared_by_retest);
            // The case closes at the moment the retest was taken, not when it was stored.
            QCOMPARE(kept.closed_at, next.taken_at);
            QCOMPARE(rig.audit_rows(), QStringList{QString("gate 1|case closed|%1 cleared_by_retest")
                                                       .arg(QString::fromStdString(high.reading_id))});
        } else {
            // Confirming is no closing: there is no outcome yet, and the audit trail gets a row
            // only for a closing.
            QVERIFY(!kept.outcome);
            QVERIFY(rig.audit_rows().isEmpty());
        }
        // The retest is an ordinary reading all the same.
        QCOMPARE(row_count(), 2);
    }

    void a_confirmed_case_takes_no_second_retest()
    {
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        const IdentifiedReading retest = rig.store(reading(ReadingStatus::high, marta, "14:15:00"));
        // A normal reading of the same person would have cleared an open case. Once a retest has
        // confirmed it, the case keeps that stage and that retest, and it cannot be armed again
        // either.
        rig.store(reading(ReadingStatus::normal, marta, "14:20:00"));
        const StoredCase kept = rig.kept(high.reading_id);
        QCOMPARE(kept.stage, CaseStage::confirmed);
        QCOMPARE(kept.retest_reading_id, retest.reading_id);
        QVERIFY(!rig.book->retest_now(high.reading_id));
    }

    // Without a badge: "Retest now" makes the next reading the case's retest.
    void retest_now()
    {
        CaseRig rig;
        const IdentifiedReading first = rig.store(reading(ReadingStatus::high, unnamed, "14:03:07"));
        const IdentifiedReading second = rig.store(reading(ReadingStatus::high, unnamed, "14:04:00"));
        // No badge, nothing armed: each unnamed HIGH is a case of its own.
        QCOMPARE(rig.open().size(), 2u);

        QVERIFY(rig.book->retest_now(first.reading_id));
        // The list runs from the earliest HIGH, so front() is the first case and back() the
        // second.
        QCOMPARE(rig.open().front().state, CaseState::retest_next_reading);
        QCOMPARE(rig.open().front().sentence, "14:03:07 38.4, retest: next reading");
        // One reading retests one case: arming another disarms the first.
        QVERIFY(rig.book->retest_now(second.reading_id));
        QCOMPARE(rig.open().front().state, CaseState::retest_from);
        // Arming the second case has already disarmed this one, so there is nothing to cancel and
        // the call says so.
        QVERIFY(!rig.book->cancel_retest(first.reading_id));
        QVERIFY(rig.book->cancel_retest(second.reading_id));
        QCOMPARE(rig.open().back().state, CaseState::retest_from);

        QVERIFY(rig.book->retest_now(first.reading_id));
        // A LOW is no retest; the case stays armed for the next reading.
        rig.store(reading(ReadingStatus::low, unnamed, "14:09:00"));
        QVERIFY(rig.kept(first.reading_id).retest_armed);
        const IdentifiedReading retest = rig.store(reading(ReadingStatus::normal, unnamed, "14:10:00"));
        // The retest uses up the arming along with the case. Were the flag left set, the next
        // unnamed reading could be taken for a retest as well.
        const StoredCase kept = rig.kept(first.reading_id);
        QCOMPARE(kept.outcome, CaseOutcome::cleared_by_retest);
        QCOMPARE(kept.retest_reading_id, retest.reading_id);
        QVERIFY(!kept.retest_armed);
        // The next reading after that is no one's retest.
        rig.store(reading(ReadingStatus::normal, unnamed, "14:11:00"));
        QCOMPARE(rig.kept(second.reading_id).stage, CaseStage::open);
    }

    void retest_now_keeps_a_named_case_from_someone_else()
    {
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        QVERIFY(rig.book->retest_now(high.reading_id));
        // Arming does not override a badge: this reading is known to be someone else's, so it is
        // passed over and the case stays armed.
        rig.store(reading(ReadingStatus::normal, pablo, "14:10:00"));
        QVERIFY(rig.kept(high.reading_id).retest_armed);
        // Marta without her badge is the next reading all the same.
        rig.store(reading(ReadingStatus::normal, unnamed, "14:11:00"));
        QCOMPARE(rig.kept(high.reading_id).outcome, CaseOutcome::cleared_by_retest);
    }

    void thermometer_data()
    {
        // The threshold is 380 in each row. A figure equal to it confirms, as in the case rules.
        QTest::addColumn<int>("tenths");
        QTest::addColumn<CaseStage>("stage");
        QTest::newRow("below the threshold") << 379 << CaseStage::closed;
        QTest::newRow("at it") << 380 << CaseStage::confirmed;
        QTest::newRow("above it") << 391 << CaseStage::confirmed;
    }

    void thermometer()
    {
        QFETCH(int, tenths);
        QFETCH(CaseStage, stage);
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        const std::optional<CaseStep> step = rig.book->record_thermometer(high.reading_id, tenths, 380, "ear");
        QVERIFY(step);
        // The step handed back must agree with what was written, since a caller acts on it without
        // reading the case again.
        QCOMPARE(step->stage, stage);
        const StoredCase kept = rig.kept(high.reading_id);
        QCOMPARE(kept.stage, stage);
        QCOMPARE(kept.clinical_tenths, tenths);
        QCOMPARE(kept.comment, "ear");
        // Kept with the case only: no reading, no retest.
        QCOMPARE(row_count(), 1);
        QVERIFY(kept.retest_reading_id.empty());
        QCOMPARE(rig.audit_rows().size(), stage == CaseStage::closed ? 1 : 0);
        if (stage == CaseStage::closed) {
            QCOMPARE(kept.outcome, CaseOutcome::cleared_by_clinical);
            // A closed case takes no further figure; the empty result tells the caller that
            // nothing was recorded.
            QVERIFY(!rig.book->record_thermometer(high.reading_id, tenths, 380));
        }
    }

    void outcomes_data()
    {
        // The int is cast back to a CaseOutcome in the test. The code beside it is the word
        // expected in the audit row.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("code");
        QTest::newRow("sent home") << int(CaseOutcome::sent_home) << "sent_home";
        QTest::newRow("referred") << int(CaseOutcome::referred) << "referred";
        QTest::newRow("left") << int(CaseOutcome::left_before_retest) << "left_before_retest";
    }

    // Each closes the case once, with its audit row: the case and the
    // outcome, never the person, the temperature or the comment.
    void outcomes()
    {
        QFETCH(int, outcome);
        QFETCH(QString, code);
        const auto closed_as = static_cast<CaseOutcome>(outcome);
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        QVERIFY(rig.book->close(high.reading_id, closed_as, "Marta's manager told"));
        QVERIFY(rig.open().empty());
        const StoredCase kept = rig.kept(high.reading_id);
        QCOMPARE(kept.outcome, closed_as);
        QCOMPARE(kept.comment, "Marta's manager told");
        QVERIFY(!kept.closed_at.empty());
        const QStringList audit = rig.audit_rows();
        QCOMPARE(audit, QStringList{"gate 1|case closed|" + QString::fromStdString(high.reading_id) + " " + code});
        // The name and the comment both contain this word, so one check covers the two of them.
        QVERIFY(!audit.join("").contains("Marta"));
        QVERIFY(!audit.join("").contains("38.4"));
        // The second closing is refused, and a refusal leaves no mark: still one audit row, and
        // still two changes, one for the opening and one for the first closing.
        QVERIFY(!rig.book->close(high.reading_id, CaseOutcome::referred));
        QCOMPARE(rig.audit_rows().size(), 1);
        QCOMPARE(rig.changes, 2);
    }

    void outcomes_with_calls_of_their_own_are_not_closed_here()
    {
        // These outcomes have to be earned elsewhere: an admission needs the PIN and reason that
        // admit() asks for, and a clearance needs a retest reading. If close() took them, a case
        // could be ended without either.
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        QVERIFY(!rig.book->close(high.reading_id, CaseOutcome::admitted_by_supervisor));
        QVERIFY(!rig.book->close(high.reading_id, CaseOutcome::cleared_by_retest));
        QCOMPARE(rig.open().size(), 1u);
    }

    void admit_data()
    {
        // Each row has one thing wrong and the rest right, so its verdict can come from that one
        // check alone. The wrong PIN differs from the right one in its last digit.
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("pin_set");
        QTest::addColumn<AdmitVerdict>("verdict");
        QTest::newRow("no PIN") << "" << "VIP visit" << true << AdmitVerdict::pin_missing;
        QTest::newRow("no reason") << right_pin << "" << true << AdmitVerdict::reason_too_short;
        QTest::newRow("reason too short") << right_pin << " ok " << true << AdmitVerdict::reason_too_short;
        QTest::newRow("wrong PIN") << "730592" << "VIP visit" << true << AdmitVerdict::wrong_pin;
        QTest::newRow("no PIN set") << right_pin << "VIP visit" << false << AdmitVerdict::no_pin_set;
        QTest::newRow("PIN and reason") << right_pin << "VIP visit" << true << AdmitVerdict::admitted;
    }

    void admit()
    {
        QFETCH(QString, pin);
        QFETCH(QString, reason);
        QFETCH(bool, pin_set);
        QFETCH(AdmitVerdict, verdict);
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, marta, "14:03:07"));
        // The hash of the PIN is handed in by the caller; the book is not asked to look it up.
        QCOMPARE(rig.book->admit(high.reading_id, pin_set ? pin_hash_ : "", pin.toStdString(), reason.toStdString()),
                 verdict);
        const StoredCase kept = rig.kept(high.reading_id);
        // A refused attempt must leave the case open and write no audit row. The checks after this
        // block are for the admitted row alone.
        if (verdict != AdmitVerdict::admitted) {
            QCOMPARE(kept.stage, CaseStage::open);
            QVERIFY(rig.audit_rows().isEmpty());
            return;
        }
        QCOMPARE(kept.outcome, CaseOutcome::admitted_by_supervisor);
        QCOMPARE(kept.reason, "VIP visit");
        QCOMPARE(rig.audit_rows(), QStringList{"gate 1|case closed|" + QString::fromStdString(high.reading_id)
                                               + " admitted_by_supervisor"});
        // PIN and reason are good this time too, so the refusal can only come from the case being
        // closed.
        QCOMPARE(rig.book->admit(high.reading_id, pin_hash_, right_pin, "again"), AdmitVerdict::not_open);
    }

    // An open case is there again after a restart, its countdown running
    // from its HIGH, its "Retest now" still set.
    void restart_with_an_open_case()
    {
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, unnamed, "14:03:07"));
        const IdentifiedReading other = rig.store(reading(ReadingStatus::high, marta, "14:04:00"));
        QVERIFY(rig.book->retest_now(other.reading_id));
        // From here on what the new book knows comes from the database, including which case was
        // armed.
        rig.start();
        QCOMPARE(sentences(rig.open("2026-03-09 14:10:00+01:00")),
                 "14:03:07 38.4, retest from 14:14\n14:04:00 38.4 Marta Vidal, retest: next reading");
        // The state is worked out from the stored times at each look: 14:20 is past the retest
        // time of 14:14, and 14:40 is past the due time of 14:33:07.
        QCOMPARE(rig.open("2026-03-09 14:20:00+01:00").front().state, CaseState::retest_due);
        QCOMPARE(rig.open("2026-03-09 14:40:00+01:00").front().state, CaseState::overdue);
        // An unnamed reading goes to the armed case, although that one has a name and the other
        // open case has none.
        rig.store(reading(ReadingStatus::normal, unnamed, "14:41:00"));
        QCOMPARE(rig.kept(other.reading_id).outcome, CaseOutcome::cleared_by_retest);
        QCOMPARE(rig.kept(high.reading_id).stage, CaseStage::open);
    }

    // A HIGH kept at an exit, not stored yet, opens its case at the next start.
    void a_high_held_at_exit_opens_its_case_at_the_next_start()
    {
        CaseRig rig;
        const IdentifiedReading high = reading(ReadingStatus::high, marta, "14:03:07");
        // Puts the HIGH where an exit would have left it: in the file of unstored readings, with
        // nothing in the database.
        add_to_unstored_file(unstored_file_name, {high});
        rig.start();
        std::ostringstream out;
        store_readings_kept_at_exit(*rig.readings, out);
        // The message stream stays empty when the kept readings went in without trouble.
        QCOMPARE(QString::fromStdString(out.str()), "");
        QCOMPARE(sentences(rig.open()), "14:03:07 38.4 Marta Vidal, retest from 14:14");
        // The countdown belongs to the moment of the reading, so time spent switched off counts
        // against the retest and due times.
        QCOMPARE(rig.kept(high.reading_id).opened_at, high.taken_at);
    }

    void an_edit_of_the_highs_person_shows_in_its_case()
    {
        CaseRig rig;
        const IdentifiedReading high = rig.store(reading(ReadingStatus::high, unnamed, "14:03:07"));
        // Only the stored reading is edited, found by its id. The case is not touched, yet its
        // sentence and the match by badge both follow the new identity.
        update_identity({marta.id, marta.name, "555"}, {high.reading_id, "", ""});
        QCOMPARE(sentences(rig.open()), "14:03:07 38.4 Marta Vidal, retest from 14:14");
        // Her badge now finds her case.
        rig.store(reading(ReadingStatus::normal, marta, "14:15:00"));
        QVERIFY(rig.open().empty());
    }

    void retention_takes_a_case_with_its_high()
    {
        CaseRig rig;
        const IdentifiedReading old_high = rig.store(reading(ReadingStatus::high, marta, "09:00:00", "01-03-2026"));
        rig.book->close(old_high.reading_id, CaseOutcome::referred);
        // Left open on purpose: an open case goes with its HIGH just as a closed one does.
        const IdentifiedReading open_old = rig.store(reading(ReadingStatus::high, pablo, "09:05:00", "01-03-2026"));
        const IdentifiedReading kept_high = rig.store(reading(ReadingStatus::high, unnamed, "14:03:07"));
        // The day given is the first one kept, so the HIGH of 9 March stays and the two of 1 March
        // go. The count is of readings; their cases are not added to it. The callback is the stop
        // request, here never made.
        const long long removed =
            delete_readings_before(rig.database, year_month_day{2026y / March / 9}, [] { return false; });
        QCOMPARE(removed, 2);
        QVERIFY(!stored_case(rig.database, old_high.reading_id));
        QVERIFY(!stored_case(rig.database, open_old.reading_id));
        QCOMPARE(sentences(rig.open()), "14:03:07 38.4, retest from 14:14");
        // The audit trail keeps what was done.
        QCOMPARE(rig.audit_rows().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCaseStore)
#include "test_case_store.moc"
