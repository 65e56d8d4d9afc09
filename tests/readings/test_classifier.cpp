/*
 * Feeds lines of scanner text to a Classifier and compares what it leaves behind: display calls,
 * counters, slots, stored rows and messages on the error stream. Each row of bursts_data is a
 * BurstCase whose lines go through Rig::feed as body lines, as mode lines that close a burst, or
 * as a new connection. RecordingDashboard writes the display calls into the log that Rig also
 * writes to, so their order can be checked. The database is opened in the working folder, so init
 * must move each test into a folder of its own before anything is stored.
 */
#include <QtTest>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <thread>

#include "cerr_capture.h"
#include "readings/classifier.h"
#include "readings/store.h"

namespace {

// Every call the classifier makes to the display, in order.
class RecordingDashboard : public Dashboard {
public:
    // Keeps a reference to the log, which must therefore outlive the dashboard; Rig declares its
    // log first.
    explicit RecordingDashboard(QStringList& log) : log_(log) {}

    void show_latest(const std::string& text, const std::string& colour) override
    {
        latest = QString::fromStdString(text + " " + colour);
        log_ << "latest " + latest;
    }
    void show_class_count(ReadingStatus status, int count) override
    {
        // Holds the last count shown for each class, which bursts() compares with the counters at
        // the end.
        shown_counts[status] = count;
        log_ << QString("count %1 %2").arg(static_cast<int>(status)).arg(count);
    }
    void show_totals(int total) override
    {
        totals << total;
        log_ << QString("totals %1").arg(total);
    }
    void add_live_row(const VisibleCells& values, ReadingStatus status) override
    {
        live_rows.push_back({values, status});
        QString entry = QString("row %1").arg(QString::fromStdString(values[4]));
        // Reads the database at the very moment the row is listed, so "with 1 stored" proves that
        // the reading was written before it was shown in the list. It is off by default, because
        // the failing-store case has no readable database.
        if (count_stored_rows) {
            entry += QString(" with %1 stored").arg(all_rows().size());
        }
        log_ << entry;
    }
    void set_com_indicator(const std::string& colour) override
    {
        log_ << "com " + QString::fromStdString(colour);
    }
    void set_wifi_indicator(const std::string& colour) override
    {
        log_ << "wifi " + QString::fromStdString(colour);
    }
    void show_mac(const std::string& text) override { log_ << "mac " + QString::fromStdString(text); }
    void show_unit_caption(const std::string& unit_text) override
    {
        log_ << "caption " + QString::fromStdString(unit_text);
    }

    // The class is kept beside the cells because shown_form derives the row's colour from it.
    struct LiveRow {
        VisibleCells values;
        ReadingStatus status;
    };

    QString latest;
    std::map<ReadingStatus, int> shown_counts;
    QList<int> totals;
    std::vector<LiveRow> live_rows;
    bool count_stored_rows = false;

private:
    QStringList& log_;
};

const QString mode = "cfg.mode 1";
// Between bursts: the reader task ends and a new one starts.
const QString new_connection = "<new connection>";

// One classifier with everything it touches, as one reader task sees it.
struct Rig {
    // Only a reference to the edition is kept, so the texts must outlive the rig.
    explicit Rig(const EditionTexts& edition) : texts(edition), person(edition) {}

    void feed(const QString& line)
    {
        // Only the slots and the classifier start afresh. Settings, counters, person and display
        // stay, as they belong to the whole console and not to one connection. The slots are
        // emptied in place, so references to them stay valid.
        if (line == new_connection) {
            burst_slots = {};
            classifier = std::make_unique<Classifier>(context, burst_slots);
        } else if (line.startsWith("cfg.mode")) {
            // The reader reports a complete burst before it is handled.
            if (classifier->burst_waiting()) {
                log << "burst complete";
            }
            // One result for each mode line: true for a burst that was processed, false for one
            // that was empty or too long.
            results << classifier->on_mode_line();
        } else {
            // The scanner's bytes are Latin-1, and every line keeps its terminator.
            classifier->on_body_line(line.toLatin1().toStdString() + "\r\n");
        }
    }

    // The order of these members matters. The context binds to those above it and the classifier
    // to the context and the slots, so each must exist before the next is built; destruction runs
    // the other way round.
    const EditionTexts& texts;
    DeviceSettings settings;
    ReadingCounters counters;
    CurrentPerson person;
    QStringList log;
    RecordingDashboard dashboard{log};
    UnstoredReadings unstored;
    ClassifierContext context{texts, settings, counters, person, dashboard, unstored};
    BurstSlots burst_slots;
    std::unique_ptr<Classifier> classifier = std::make_unique<Classifier>(context, burst_slots);
    QList<bool> results;
};


// Rows as "STATUS TEMP COLOR".
struct BurstCase {
    // The defaults describe a burst that leaves no trace, so a case names only what differs from
    // that. Designated initialisers must follow the order of these fields. The lines may hold
    // several bursts, and the other fields tell the state after the last of them.
    QStringList lines{};
    QList<bool> results{};
    QStringList rows{};
    QList<int> counts{0, 0, 0, 0};  // LOW, NORMAL, SLIGHT, HIGH
    QString latest{};               // last big display, "text colour"
    QStringList slots_after{"", "", ""};  // without their terminators
    QString log_unit = "°C";
    bool celsius = true;
    bool spanish = false;
    bool store_works = true;
};

// Gives a database row the form that shown_form gives a listed one, so both can be compared with
// the same expected text.
QString stored_form(const ReadingRecord& row)
{
    return QString::fromStdString(row.status + " " + row.temp + " " + row.color);
}

QString shown_form(const RecordingDashboard::LiveRow& row)
{
    // Cell 3 is the temperature with its unit and cell 4 the status word. The colour is not taken
    // from the cells but from the class.
    return QString::fromStdString(row.values[4] + " " + row.values[3] + " " +
                                  std::string(status_colour(row.status)));
}

// Decodes byte by byte as feed() encoded, so an é that went in as one byte comes back as é.
QString slot_text(const std::string& slot)
{
    return QString::fromLatin1(slot);
}

QString with_terminator(const QString& line)
{
    // An emptied slot has no terminator either, so it must stay empty here; a filled one still
    // carries the CRLF that feed() added.
    return line.isEmpty() ? line : line + "\r\n";
}

}  // namespace

// Needed for a BurstCase to travel through a test column. It stands outside the unnamed namespace
// because the macro specialises a Qt template, which has to happen at global scope.
Q_DECLARE_METATYPE(BurstCase)

class TestClassifier : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bursts_data();
    void bursts();
    void recording_order();
    void counters_lose_no_increment();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString previous_folder_;
};

// Qt Test calls this before each test function and before each row of its data, so no case sees
// readings stored by another.
void TestClassifier::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    previous_folder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_->path()));
}

void TestClassifier::cleanup()
{
    // The folder is left before it is deleted, since Windows does not remove a process's current
    // folder.
    QDir::setCurrent(previous_folder_);
    folder_.reset();
}

void TestClassifier::bursts_data()
{
    // In a line such as "T body 1 36.9 C" the tokens are counted from 0, so token 3 is the number
    // and token 4 the unit. The first three lines of a burst fill the three slots in turn. In the
    // Fahrenheit cases a text is four characters long: 38.0 C is 100.4 F and appears as "100.",
    // while 37.75 C is 99.95 F and appears as "99.9".
    QTest::addColumn<BurstCase>("burst");

    // Bands of the "weak" keyword, tested on the burst's last line.
    QTest::newRow("weak 36.0: NORMAL lower bound")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 36.0 C weak", mode},
                     .results = {true},
                     .rows = {"NORMAL 36.0°C #58ff42"},
                     .counts = {0, 1, 0, 0},
                     .latest = "36.0 #58ff42",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    // Rows, counts and display stay at their defaults because 35.999 is under 36.0. The burst
    // still counts as processed, and the slot with the keyword is emptied although it gave no
    // reading.
    QTest::newRow("weak 35.999: below NORMAL, slot still emptied")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 35.999 C weak", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    QTest::newRow("weak 35.99: below NORMAL")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 35.99 C weak", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    QTest::newRow("weak 37.3: NORMAL upper bound")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 37.3 C weak", mode},
                     .results = {true},
                     .rows = {"NORMAL 37.3°C #58ff42"},
                     .counts = {0, 1, 0, 0},
                     .latest = "37.3 #58ff42",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    QTest::newRow("weak 37.30: the same bound")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 37.30 C weak", mode},
                     .results = {true},
                     .rows = {"NORMAL 37.3°C #58ff42"},
                     .counts = {0, 1, 0, 0},
                     .latest = "37.3 #58ff42",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    // The first six characters, "37.300", make 37.3 and so NORMAL; the whole number, 37.3009,
    // would be over the bound.
    QTest::newRow("weak 37.3009: only six characters count")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 37.3009 C weak", mode},
                     .results = {true},
                     .rows = {"NORMAL 37.3°C #58ff42"},
                     .counts = {0, 1, 0, 0},
                     .latest = "37.3 #58ff42",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    // The class is chosen from the number as read, not as shown: 37.31 is over 37.3, yet both
    // appear as 37.3 and only word and colour tell them apart.
    QTest::newRow("weak 37.31: SLIGHT, shown as 37.3")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 37.31 C weak", mode},
                     .results = {true},
                     .rows = {"SLIGHT 37.3°C #fffc00"},
                     .counts = {0, 0, 1, 0},
                     .latest = "37.3 #fffc00",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    QTest::newRow("weak 38.0: SLIGHT upper bound")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 38.0 C weak", mode},
                     .results = {true},
                     .rows = {"SLIGHT 38.0°C #fffc00"},
                     .counts = {0, 0, 1, 0},
                     .latest = "38.0 #fffc00",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    // The first burst shows 36.35 as 36.4. The second gives no reading, since 38.01 is over the
    // bound, so it must leave that text and the count of one alone.
    QTest::newRow("weak 38.01: above SLIGHT, display keeps the previous reading")
        << BurstCase{.lines = {"T body 1 36.9 C", "T body 1 36.35 C weak", mode,
                               "T body 1 36.9 C", "T body 1 38.01 C weak", mode},
                     .results = {true, true},
                     .rows = {"NORMAL 36.4°C #58ff42"},
                     .counts = {0, 1, 0, 0},
                     .latest = "36.4 #58ff42",
                     .slots_after = {"T body 1 36.9 C", "", ""}};
    // "weak" is looked for in the second slot, so in the first one it has no effect, and both
    // lines stay where they are.
    QTest::newRow("weak in the first line only: nothing")
        << BurstCase{.lines = {"T body 1 36.9 C weak", "T body 1 36.9 C", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.9 C weak", "T body 1 36.9 C", ""}};

    // LOW: keyword in the first line, number from the whole of the last line's token 3.
    QTest::newRow("ambience 35.9: LOW bound, unit from token 4 with its comma")
        << BurstCase{.lines = {"T body 1 35.9 C, ambience", mode},
                     .results = {true},
                     .rows = {"LOW 35.9°C #ff7ff4"},
                     .counts = {1, 0, 0, 0},
                     .latest = "35.9 #ff7ff4",
                     .log_unit = "°C,"};
    // Unlike "weak", a LOW keyword whose number is out of its band leaves its slot filled.
    QTest::newRow("ambience 35.91: nothing, first slot kept")
        << BurstCase{.lines = {"T body 1 35.91 C, ambience", mode},
                     .results = {true},
                     .slots_after = {"T body 1 35.91 C, ambience", "", ""}};
    // Six characters would give "35.900" and a LOW reading. The whole token is just over 35.9, so
    // there is none.
    QTest::newRow("ambience 35.9000001: the whole token counts")
        << BurstCase{.lines = {"T body 1 35.9000001 C, ambience", mode},
                     .results = {true},
                     .slots_after = {"T body 1 35.9000001 C, ambience", "", ""}};
    // The comma belongs to token 3 here, so the unit is a plain "C" and log_unit has no comma.
    QTest::newRow("ambience 35.9,: commas dropped from the LOW number")
        << BurstCase{.lines = {"T body 1 35.9, C ambience", mode},
                     .results = {true},
                     .rows = {"LOW 35.9°C #ff7ff4"},
                     .counts = {1, 0, 0, 0},
                     .latest = "35.9 #ff7ff4"};
    // The 36.5 beside the keyword is ignored and the 35.0 of the last line decides. Only the slot
    // with the keyword is emptied.
    QTest::newRow("ambience first, number from the last line")
        << BurstCase{.lines = {"T body 1 36.5 C, ambience", "T body 1 35.0 C", mode},
                     .results = {true},
                     .rows = {"LOW 35.0°C #ff7ff4"},
                     .counts = {1, 0, 0, 0},
                     .latest = "35.0 #ff7ff4",
                     .slots_after = {"", "T body 1 35.0 C", ""}};
    // The reverse of the case before: 34.0 beside the keyword would be LOW, but the last line's
    // 36.5 decides.
    QTest::newRow("ambience first, last line too warm")
        << BurstCase{.lines = {"T body 1 34.0 C, ambience", "T body 1 36.5 C", mode},
                     .results = {true},
                     .slots_after = {"T body 1 34.0 C, ambience", "T body 1 36.5 C", ""}};
    QTest::newRow("ambience in the second line only: nothing")
        << BurstCase{.lines = {"T body 1 35.0 C", "T body 1 35.0 C ambience", mode},
                     .results = {true},
                     .slots_after = {"T body 1 35.0 C", "T body 1 35.0 C ambience", ""}};
    // With "C" as the last word, token 4 reaches up to the CRLF, which must not get into log_unit.
    // The keyword sits in token 2, so it is found anywhere in the line.
    QTest::newRow("token 4 with the terminator: no line break in the unit")
        << BurstCase{.lines = {"T body ambience 35.2 C", mode},
                     .results = {true},
                     .rows = {"LOW 35.2°C #ff7ff4"},
                     .counts = {1, 0, 0, 0},
                     .latest = "35.2 #ff7ff4"};
    // The second burst's own line says "C", yet its row shows "°Cé": only a LOW reading sets the
    // unit, and later classes reuse it.
    QTest::newRow("Latin-1 unit token stays with later readings")
        << BurstCase{.lines = {"T body 1 35.2 Cé ambience", mode,
                               "T body 1 36.0 C", "T body 1 36.6 C weak", mode},
                     .results = {true, true},
                     .rows = {"LOW 35.2°Cé #ff7ff4", "NORMAL 36.6°Cé #58ff42"},
                     .counts = {1, 1, 0, 0},
                     .latest = "36.6 #58ff42",
                     .slots_after = {"T body 1 36.0 C", "", ""},
                     .log_unit = "°Cé"};
    // log_unit keeps the comma of "C," from the first burst to the last, while the texts of the
    // rows drop it each time.
    QTest::newRow("LOW unit with comma carried by later classes")
        << BurstCase{.lines = {"T body 1 35.2 C, ambience", mode,
                               "T body 1 36.0 C", "T body 1 37.0 C weak", mode,
                               "T body 1 36.0 C", "T body 1 37.9 C weak", mode,
                               "T body 1 36.0 C", "T body 1 36.1 C", "T body 1 39.0 C Against", mode},
                     .results = {true, true, true, true},
                     .rows = {"LOW 35.2°C #ff7ff4", "NORMAL 37.0°C #58ff42",
                              "SLIGHT 37.9°C #fffc00", "HIGH 39.0°C #ff0000"},
                     .counts = {1, 1, 1, 1},
                     .latest = "39.0 #ff0000",
                     .slots_after = {"T body 1 36.0 C", "T body 1 36.1 C", ""},
                     .log_unit = "°C,"};

    // HIGH: keyword in the third line, no band; the "weak" test is skipped.
    QTest::newRow("Against 36.5: HIGH, second slot untouched")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.2 C", "T body 1 36.5 C Against", mode},
                     .results = {true},
                     .rows = {"HIGH 36.5°C #ff0000"},
                     .counts = {0, 0, 0, 1},
                     .latest = "36.5 #ff0000",
                     .slots_after = {"T body 1 36.0 C", "T body 1 36.2 C", ""}};
    // The last line's 35.2 serves both classes: "ambience" in the first slot makes it LOW, then
    // "Against" in the third makes it HIGH. Each empties its own slot, and the display ends on the
    // red of the later one.
    QTest::newRow("LOW then HIGH in one burst")
        << BurstCase{.lines = {"T body 1 36.0 C, ambience", "T body 1 36.1 C", "T body 1 35.2 C, Against", mode},
                     .results = {true},
                     .rows = {"LOW 35.2°C #ff7ff4", "HIGH 35.2°C #ff0000"},
                     .counts = {1, 0, 0, 1},
                     .latest = "35.2 #ff0000",
                     .slots_after = {"", "T body 1 36.1 C", ""},
                     .log_unit = "°C,"};
    // HIGH skips the "weak" test, so the second slot keeps its line. The next burst has one line,
    // which overwrites the first slot only; the old "weak" then turns its 36.8 into NORMAL and is
    // emptied, so 36.9 finds no keyword.
    QTest::newRow("left-over weak after HIGH: one NORMAL, then nothing")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.2 C weak", "T body 1 36.5 C Against", mode,
                               "T body 1 36.8 C", mode,
                               "T body 1 36.9 C", mode},
                     .results = {true, true, true},
                     .rows = {"HIGH 36.5°C #ff0000", "NORMAL 36.8°C #58ff42"},
                     .counts = {0, 1, 0, 1},
                     .latest = "36.8 #58ff42",
                     .slots_after = {"T body 1 36.9 C", "", ""}};

    // Bursts that are not processed, and what they leave behind.
    QTest::newRow("four lines, left-over Against: next burst HIGH")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.1 C", "T body 1 36.2 C Against",
                               "T body 1 36.3 C", mode,
                               "T body 1 36.8 C", mode},
                     .results = {false, true},
                     .rows = {"HIGH 36.8°C #ff0000"},
                     .counts = {0, 0, 0, 1},
                     .latest = "36.8 #ff0000",
                     .slots_after = {"T body 1 36.8 C", "T body 1 36.1 C", ""}};
    // The five-line burst is refused, but its third line stays in its slot. The next two lines
    // replace only the first two slots, so the old "Against" makes the new last number, 37.0, a
    // HIGH reading.
    QTest::newRow("four lines, left-over Against: a two-line burst also HIGH")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.1 C", "T body 1 36.2 C Against",
                               "T body 1 36.3 C", "T body 1 36.4 C", mode,
                               "T body 1 36.8 C", "T body 1 37.0 C", mode},
                     .results = {false, true},
                     .rows = {"HIGH 37.0°C #ff0000"},
                     .counts = {0, 0, 0, 1},
                     .latest = "37.0 #ff0000",
                     .slots_after = {"T body 1 36.8 C", "T body 1 37.0 C", ""}};
    // The refused burst leaves "weak" in the second slot. The next line, 37.5, is over 37.3 and
    // not over 38.0, hence SLIGHT. The third slot has no keyword and is never overwritten, so it
    // survives.
    QTest::newRow("four lines, left-over weak: next burst SLIGHT")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.1 C weak", "T body 1 36.2 C",
                               "T body 1 36.3 C", mode,
                               "T body 1 37.5 C", mode},
                     .results = {false, true},
                     .rows = {"SLIGHT 37.5°C #fffc00"},
                     .counts = {0, 0, 1, 0},
                     .latest = "37.5 #fffc00",
                     .slots_after = {"T body 1 37.5 C", "", "T body 1 36.2 C"}};
    // With no line waiting, nothing is recorded and no totals are shown.
    QTest::newRow("mode line without body lines")
        << BurstCase{.lines = {mode}, .results = {false}};
    // The first mode line ended the burst, so the second has nothing to process and the reading is
    // not recorded twice.
    QTest::newRow("second mode line after a burst")
        << BurstCase{.lines = {"T body 1 35.0 C ambience", mode, mode},
                     .results = {true, false},
                     .rows = {"LOW 35.0°C #ff7ff4"},
                     .counts = {1, 0, 0, 0},
                     .latest = "35.0 #ff7ff4"};

    // A new connection starts with empty slots; the counters go on.
    QTest::newRow("new connection forgets left-over lines")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.1 C weak", "T body 1 36.2 C Against",
                               "T body 1 36.3 C", mode, new_connection,
                               "T body 1 36.8 C", mode},
                     .results = {false, true},
                     .slots_after = {"T body 1 36.8 C", "", ""}};
    // Feeding new_connection replaces the classifier and empties the slots, but the second LOW
    // still counts as 2.
    QTest::newRow("new connection keeps the counters")
        << BurstCase{.lines = {"T body 1 35.0 C ambience", mode, new_connection,
                               "T body 1 35.1 C ambience", mode},
                     .results = {true, true},
                     .rows = {"LOW 35.0°C #ff7ff4", "LOW 35.1°C #ff7ff4"},
                     .counts = {2, 0, 0, 0},
                     .latest = "35.1 #ff7ff4"};

    // Fahrenheit display: the unit text changes only with a LOW reading.
    QTest::newRow("Fahrenheit texts of all four classes")
        << BurstCase{.lines = {"T body 1 35.0 C ambience", mode,
                               "T body 1 36.0 C", "T body 1 36.0 C weak", mode,
                               "T body 1 36.0 C", "T body 1 36.1 C", "T body 1 38.0 C Against", mode,
                               "T body 1 37.0 C", "T body 1 37.75 C weak", mode},
                     .results = {true, true, true, true},
                     .rows = {"LOW 95.0°F #ff7ff4", "NORMAL 96.8°F #58ff42",
                              "HIGH 100.°F #ff0000", "SLIGHT 99.9°F #fffc00"},
                     .counts = {1, 1, 1, 1},
                     .latest = "99.9 #fffc00",
                     .slots_after = {"T body 1 37.0 C", "", ""},
                     .log_unit = "°F",
                     .celsius = false};
    // 36.0 C is 96.8 F, so the number is converted while the unit stays "°C": without a LOW
    // reading nothing changes it.
    QTest::newRow("Fahrenheit without LOW keeps the unit text")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.0 C weak", mode},
                     .results = {true},
                     .rows = {"NORMAL 96.8°C #58ff42"},
                     .counts = {0, 1, 0, 0},
                     .latest = "96.8 #58ff42",
                     .slots_after = {"T body 1 36.0 C", "", ""},
                     .celsius = false};

    // Lines without the number a class needs: nothing recorded, burst still processed.
    QTest::newRow("weak, token 3 letters")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 abc C weak", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.0 C", "", ""}};
    // Two spaces in a row enclose an empty token, which moves "C" to token 4 instead of closing
    // the gap.
    QTest::newRow("weak, token 3 empty")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1  C weak", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.0 C", "", ""}};
    QTest::newRow("weak, token 3 with exponent")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 3e1 C weak", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.0 C", "", ""}};
    // The line ends at token 2, so there is no number to read; the slot is emptied all the same.
    QTest::newRow("weak, no token 3")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body weak", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.0 C", "", ""}};
    // A LOW keyword without a number keeps its slot, just as one outside its band does.
    QTest::newRow("ambience, token 3 letters: first slot kept")
        << BurstCase{.lines = {"T body 1 abc C ambience", mode},
                     .results = {true},
                     .slots_after = {"T body 1 abc C ambience", "", ""}};
    // "Against" is used up even without a number, and its presence alone skips the "weak" test, so
    // the second slot keeps its line.
    QTest::newRow("Against, token 3 letters: third slot emptied")
        << BurstCase{.lines = {"T body 1 36.0 C", "T body 1 36.1 C weak", "T body 1 abc C Against", mode},
                     .results = {true},
                     .slots_after = {"T body 1 36.0 C", "T body 1 36.1 C weak", ""}};
    // Both classes read the token "35.5,": LOW drops the comma and gets 35.5, whereas HIGH takes
    // it as no number.
    QTest::newRow("LOW from a token with a comma, HIGH lacks its number")
        << BurstCase{.lines = {"T body 1 36.0 C ambience", "T body 1 36.1 C", "T body 1 35.5, C Against", mode},
                     .results = {true},
                     .rows = {"LOW 35.5°C #ff7ff4"},
                     .counts = {1, 0, 0, 0},
                     .latest = "35.5 #ff7ff4",
                     .slots_after = {"", "T body 1 36.1 C", ""}};

    // The same lines as in the LOW then HIGH case, with the same results on the display. Only the
    // messages on the error stream differ, one for each reading.
    QTest::newRow("failing store: shown and listed all the same")
        << BurstCase{.lines = {"T body 1 36.0 C, ambience", "T body 1 36.1 C", "T body 1 35.2 C, Against", mode},
                     .results = {true},
                     .rows = {"LOW 35.2°C #ff7ff4", "HIGH 35.2°C #ff0000"},
                     .counts = {1, 0, 0, 1},
                     .latest = "35.2 #ff0000",
                     .slots_after = {"", "T body 1 36.1 C", ""},
                     .log_unit = "°C,",
                     .store_works = false};

    // The edition changes the status words in the rows, not the keywords looked for in the
    // scanner's lines.
    QTest::newRow("Spanish words")
        << BurstCase{.lines = {"T body 1 35.0 C ambience", "T body 1 36.0 C", "T body 1 35.0 C Against", mode,
                               "T body 1 36.0 C", "T body 1 37.0 C weak", mode,
                               "T body 1 36.0 C", "T body 1 37.5 C weak", mode},
                     .results = {true, true, true},
                     .rows = {"BAJA 35.0°C #ff7ff4", "ALTA 35.0°C #ff0000",
                              "NORMAL 37.0°C #58ff42", "LEVE 37.5°C #fffc00"},
                     .counts = {1, 1, 1, 1},
                     .latest = "37.5 #fffc00",
                     .slots_after = {"T body 1 36.0 C", "", ""},
                     .spanish = true};
}

void TestClassifier::bursts()
{
    QFETCH(BurstCase, burst);

    if (burst.store_works) {
        database_creation();
    } else {
        // A file of plain text in the database's place makes SQLite refuse it, so storing fails.
        // It is closed at the end of this block, before the first reading.
        QFile not_a_database(database_file_name);
        QVERIFY(not_a_database.open(QIODevice::WriteOnly));
        not_a_database.write("these are not the bytes of a database\n");
    }

    Rig rig(burst.spanish ? spanish_texts() : english_texts());
    rig.settings.update([&](DeviceSettingsValues& settings) { settings.celsius = burst.celsius; });
    // Starts after the setup, so it catches only what the bursts themselves write.
    const CerrCapture errors;
    for (const QString& line : burst.lines) {
        rig.feed(line);
    }

    QCOMPARE(rig.results, burst.results);

    QStringList shown;
    for (const auto& row : rig.dashboard.live_rows) {
        shown << shown_form(row);
    }
    // This also fixes the number of listed rows, on which the indexing further down relies.
    QCOMPARE(shown, burst.rows);

    const QList<int> counts{rig.counters.count(ReadingStatus::low), rig.counters.count(ReadingStatus::normal),
                            rig.counters.count(ReadingStatus::slight), rig.counters.count(ReadingStatus::high)};
    QCOMPARE(counts, burst.counts);
    // Classes that were never shown are not in the map; their counters were compared with the
    // expected counts just above.
    for (const auto& [status, shown_count] : rig.dashboard.shown_counts) {
        QCOMPARE(shown_count, rig.counters.count(status));
    }

    QCOMPARE(rig.dashboard.latest, burst.latest);

    // Every processed burst, and only those, is reported complete and shows the totals.
    const qsizetype processed = burst.results.count(true);
    QCOMPARE(rig.dashboard.totals.size(), processed);
    // A list without totals has no last element to ask for. The last total must equal the sum of
    // the four counts.
    if (processed > 0) {
        QCOMPARE(rig.dashboard.totals.last(), std::accumulate(counts.begin(), counts.end(), 0));
    }
    QCOMPARE(rig.log.filter("burst complete").size(), processed);

    const BurstSlots& left = rig.burst_slots;
    QCOMPARE(slot_text(left.t_data1), with_terminator(burst.slots_after[0]));
    QCOMPARE(slot_text(left.t_data2), with_terminator(burst.slots_after[1]));
    QCOMPARE(slot_text(left.t_data3), with_terminator(burst.slots_after[2]));

    QCOMPARE(QString::fromStdString(rig.settings.snapshot().log_unit), burst.log_unit);

    // No person was set in the rig, so each row must carry the edition's words for a guest.
    const QStringList identity = burst.spanish ? QStringList{"INVITADA", "NOMBRE", "CONTACTO"}
                                               : QStringList{"GUEST", "NAME", "CONTACT"};
    // Only the form of time and date is checked, since the values come from the clock.
    const QRegularExpression time_form("^\\d\\d:\\d\\d:\\d\\d$");
    const QRegularExpression date_form("^\\d\\d-\\d\\d-\\d{4}$");
    for (const auto& row : rig.dashboard.live_rows) {
        const QStringList first_three{QString::fromStdString(row.values[0]), QString::fromStdString(row.values[1]),
                                      QString::fromStdString(row.values[2])};
        QCOMPARE(first_three, identity);
        QVERIFY(time_form.match(QString::fromStdString(row.values[5])).hasMatch());
        QVERIFY(date_form.match(QString::fromStdString(row.values[6])).hasMatch());
    }

    if (burst.store_works) {
        QCOMPARE(errors.text(), QString());
        const std::vector<ReadingRecord> stored = all_rows();
        // A failed comparison returns from the test, so the loop below never reads past the
        // shorter list.
        QCOMPARE(stored.size(), rig.dashboard.live_rows.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto& live = rig.dashboard.live_rows[i].values;
            const ReadingRecord& row = stored[i];
            QCOMPARE(stored_form(row), burst.rows[static_cast<qsizetype>(i)]);
            // Time and date are compared too, so the listed and the stored row must agree cell by
            // cell.
            QVERIFY(visible_cells(row) == live);
        }
    } else {
        // One message for each reading that could not be stored: two in the failing-store case.
        QCOMPARE(errors.text().count("Kelvaro: reading not stored yet, kept for later: "), burst.rows.size());
    }
}

// Each reading is shown, counted, stored and only then listed; the burst
// ends with the totals.
void TestClassifier::recording_order()
{
    database_creation();
    Rig rig(english_texts());
    // Makes each row entry tell how many readings the database holds by then.
    rig.dashboard.count_stored_rows = true;
    for (const QString& line : QStringList{"T body 1 36.0 C, ambience", "T body 1 36.1 C",
                                           "T body 1 35.2 C, Against", mode}) {
        rig.feed(line);
    }

    // The whole log is compared, so an extra call to the display would fail as well. The LOW row
    // finds one reading stored and the HIGH row two, which places each store before its own row
    // and after the previous one.
    const QStringList expected{
        "burst complete",
        "latest 35.2 #ff7ff4",
        QString("count %1 1").arg(static_cast<int>(ReadingStatus::low)),
        "row LOW with 1 stored",
        "latest 35.2 #ff0000",
        QString("count %1 1").arg(static_cast<int>(ReadingStatus::high)),
        "row HIGH with 2 stored",
        "totals 2",
    };
    QCOMPARE(rig.log, expected);
}

void TestClassifier::counters_lose_no_increment()
{
    constexpr int thread_count = 8;
    constexpr int rounds = 10000;
    ReadingCounters counters;
    // One list per thread, so the threads share only the counters and need no lock here. The outer
    // vector has its full size from the start, because the threads keep references into it.
    std::vector<std::vector<int>> returned(thread_count);
    {
        // The block's end joins the threads, so the counts and lists are complete before they are
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < thread_count; ++t) {
            // The reference to the thread's own list is bound now; t itself changes as the loop
            // goes on and must not be captured by reference.
            threads.emplace_back([&counters, &mine = returned[static_cast<std::size_t>(t)]] {
                for (int i = 0; i < rounds; ++i) {
                    for (ReadingStatus status : all_statuses) {
                        const int count = counters.increment(status);
                        // One class is enough to check the returned numbers, and the other three
                        // calls keep the counters busy in between.
                        if (status == ReadingStatus::slight) {
                            mine.push_back(count);
                        }
                    }
                }
            });
        }
    }

    for (ReadingStatus status : all_statuses) {
        // 8 threads times 10000 rounds make 80000 for each class and 320000 for the four together.
        QCOMPARE(counters.count(status), thread_count * rounds);
    }
    QCOMPARE(counters.total(), 4 * thread_count * rounds);

    // Every new count is handed out exactly once, so no two readings show the same number.
    std::vector<int> all;
    for (const auto& mine : returned) {
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<int> expected(static_cast<std::size_t>(thread_count * rounds));
    std::iota(expected.begin(), expected.end(), 1);
    // Sorted, the returned numbers must run from 1 to 80000. A number handed out twice would leave
    // another one missing.
    QVERIFY(all == expected);
}

// Runs without an application object, as no test here waits on an event loop.
QTEST_APPLESS_MAIN(TestClassifier)
#include "test_classifier.moc"
