// The site's week workbook: the ISO week chosen, the figures of a known week
// read back from the file with openpyxl, from the job and from
// --site-report, against a real PostgreSQL server this test starts. Local
// time is Madrid's, so that a week's bounds and hours are not UTC's.
#include <QProcess>
#include <QtTest>

#include <ctime>
#include <map>
#include <memory>

#include "desk/class_counts.h"
#include "desk/iso_week.h"
#include "desk/sheet_names.h"
#include "desk/week_report.h"
#include "desk/week_workbook.h"
#include "editions/edition_texts.h"
#include "pg_server.h"
#include "workbook_reader.h"
#include "working_folder.h"

namespace {

// Goes into the desk role's creation in known_site and into PGPASSWORD in initTestCase. The two
// must agree, or no report can log in. The desk= line of the settings never carries it.
const std::string password = "desk-secret-4Rt";
const IsoWeek known_week{2025, 50};  // Monday 8 to Sunday 14 December 2025
const QTimeZone madrid("Europe/Madrid");

// One row for the readings table. The columns not held here, such as temperature and name, get the
// same value for every reading, so a reading's class comes from class_word alone.
struct Reading {
    const char* console;
    const char* taken_at;  // Madrid's time in December: UTC+1
    const char* class_word;
    // Null lets the database draw a random id. The HIGH readings have fixed ones, so that
    // known_site can acknowledge some of them by key and leave ...0002 unacknowledged.
    const char* reading_id = nullptr;
};

// The known week, and a reading just outside it on either side.
const Reading known_readings[] = {
    {"gate-1", "2025-12-07 23:59:59.999+01", "NORMAL"},
    {"gate-1", "2025-12-08 00:30:00+01", "NORMAL"},  // Sunday in UTC
    {"gate-1", "2025-12-08 08:15:00+01", "LOW"},
    {"gate-1", "2025-12-08 08:40:00+01", "NORMAL"},
    {"gate-1", "2025-12-08 09:05:00+01", "HIGH", "00000000-0000-4000-8000-000000000001"},
    {"gate-1", "2025-12-10 23:59:59+01", "SLIGHT"},
    {"gate-1", "2025-12-14 23:30:00+01", "HIGH", "00000000-0000-4000-8000-000000000002"},
    {"gate-1", "2025-12-15 00:00:00+01", "HIGH", "00000000-0000-4000-8000-000000000009"},
    {"gate-2", "2025-12-09 00:00:00+01", "NORMAL"},
    {"gate-2", "2025-12-13 12:00:00+01", "NORMAL"},
    {"gate-2", "2025-12-13 12:59:59+01", "LOW"},
    {"Front [main]: north/ *?", "2025-12-11 10:00:00+01", "HIGH", "00000000-0000-4000-8000-000000000003"},
    // Renamed on Wednesday: gate-3 is gate-3b since.
    {"gate-3", "2025-12-08 10:00:00+01", "NORMAL"},
    {"gate-3b", "2025-12-11 10:00:00+01", "NORMAL"},
};

// Its length, ten columns, also sets the width of the blank row and the zone row in summary_rows,
// so a column added here widens those too.
const QStringList summary_heading{"Console", "Total", "LOW", "NORMAL", "SLIGHT", "HIGH", "HIGH acknowledged",
                                  "HIGH not acknowledged", "Hours offline", "New name since"};

// The summary's rows under its heading: the consoles, a row between, and
// the zone the days were cut in.
QList<QStringList> summary_rows(QList<QStringList> consoles, const QString& zone)
{
    // A list built from a size holds that many empty strings, so both rows are as wide as the
    // heading and compare equal to full rows read from the sheet.
    QStringList zone_row(summary_heading.size());
    zone_row[0] = "Days in the time zone " + zone;
    return consoles << QStringList(summary_heading.size()) << zone_row;
}

// gate-1 missed 5 hours' heartbeats; gate-2 and Front sent none; gate-3
// stopped at Wednesday's renaming, and gate-3b, heard from then on, missed
// 2 hours: offline only from its first heartbeat.
const QList<QStringList> known_summary = summary_rows(
    {
        {"Front [main]: north/ *?", "1", "0", "0", "0", "1", "1", "0", "168", ""},
        {"gate-1", "6", "1", "2", "1", "2", "1", "1", "5", ""},
        {"gate-2", "3", "1", "2", "0", "0", "0", "0", "168", ""},
        {"gate-3", "1", "0", "1", "0", "0", "0", "0", "107", ""},
        {"gate-3b", "1", "0", "1", "0", "0", "0", "0", "2", "10-12-2025 13:00"},
    },
    "Europe/Madrid");
// The summary first, then the consoles in the order of the summary's rows. Each character a sheet
// name may not hold becomes one underscore: "]:" gives two, and so does "*?".
const QStringList known_sheets{"Summary", "Front _main__ north_ __", "gate-1", "gate-2", "gate-3", "gate-3b"};

// Readings by hour of one day.
using HourCounts = QMap<int, int>;

// gate-1's readings by (day from Monday, hour).
const std::map<std::pair<int, int>, int> gate_1_hours{
    {{0, 0}, 1}, {{0, 8}, 2}, {{0, 9}, 1}, {{2, 23}, 1}, {{6, 23}, 1}};

// Builds the 26 cells expected of one day: the date, 24 hourly counts and their total. Day 0 of
// gate_1_hours gives 1 at hour 0, 2 at hour 8, 1 at hour 9, zeros elsewhere and a total of 4. A
// day with no entries still gives a full row of zeros.
QStringList day_row(const QString& date, const std::map<std::pair<int, int>, int>& counts, int day)
{
    QStringList row{date};
    int total = 0;
    for (int hour = 0; hour < 24; ++hour) {
        const auto found = counts.find({day, hour});
        const int count = found == counts.end() ? 0 : found->second;
        total += count;
        row << QString::number(count);
    }
    return row << QString::number(total);
}

// One server for the whole run, started in initTestCase and ended in cleanupTestCase. Tests stay
// apart by taking a database each from known_site, not a server each.
std::unique_ptr<PgServer> server;

}  // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, and calls each test once for every row
// of the _data slot that bears its name. The week, day and sheet name tests call plain functions.
// The others fill a database with known_site, then run the report as a WeekReportJob in this
// process or as the real program in a child process, and compare the workbook, the output and the
// audit rows with the constants above.
class WeekReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { server.reset(); }
    void iso_weeks_data();
    void iso_weeks();
    void weeks_before_data();
    void weeks_before();
    void local_days_data();
    void local_days();
    void sheet_names_data();
    void sheet_names();
    void workbook_holds_the_week();
    void workbook_not_in_place_is_not_audited();
    void cancelled_report_leaves_the_earlier_file();
    void command_line_writes_the_same_figures();
    void days_are_the_site_zone_days_data();
    void days_are_the_site_zone_days();
    void start_removes_unfinished_week_workbooks_data();
    void start_removes_unfinished_week_workbooks();
    void command_line_failures_data();
    void command_line_failures();

private:
    // A site database with the shipped schema and roles, the known week and
    // its acknowledgements and heartbeats.
    std::string known_site();
    // Names only the database and the role. The password reaches libpq through PGPASSWORD, so this
    // text can go into kelvaro.ini as it stands.
    std::string desk_login(const std::string& database) const
    {
        return server->connection_string(database, "desk");
    }
    QStringList audit_rows(const std::string& database) const;
};

void WeekReportTest::initTestCase()
{
    server = std::make_unique<PgServer>();
    // Set in this process's own environment, so it serves both the jobs run here and the programs
    // started later, which inherit it.
    qputenv("PGPASSWORD", QByteArray::fromStdString(password));
}

std::string WeekReportTest::known_site()
{
    // Each call makes a new database, week_1, week_2 and so on, so a test that counts audit rows
    // starts from none.
    static int databases = 0;
    const std::string database = "week_" + std::to_string(++databases);
    server->create_database(database);
    const std::string packaging = std::string(PACKAGING_DIR) + "/site/";
    server->run_script(database, packaging + "site_schema.sql");
    server->run_script(database, packaging + "site_role.sql");
    // Roles belong to the whole server, not to one database, so from the second call on the role
    // is already there and a bare CREATE ROLE would fail. IN ROLE needs kelvaro_site_desk to exist
    // by now, so this follows the packaging scripts.
    server->query("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'desk') THEN "
                              "CREATE ROLE desk LOGIN PASSWORD '" + password + "' IN ROLE kelvaro_site_desk; "
                              "END IF; END $$");
    // gate-3 and the Front console get no login: this database knows them only by their readings,
    // heartbeats and acknowledgements, and the report must list them all the same.
    server->query(database, "INSERT INTO console_logins VALUES ('gate_a', 'gate-1'), ('gate_b', 'gate-2'),"
                            " ('gate_c', 'gate-3b')");
    // Called before any reading goes in. The known readings all fall in December 2025, the month
    // of the date given; readings of another month would need a call of their own.
    server->query(database, "SELECT kelvaro_month_partition('2025-12-10')");
    for (const Reading& reading : known_readings) {
        // A reading without an id is sent as an empty string, which nullif turns into null and
        // coalesce into a random id. The temperature is 36.5 whatever the class, so right counts
        // can only come from the class column.
        server->query(database,
                      "INSERT INTO readings (reading_id, console, taken_at, class, temperature, unit, name)"
                      " VALUES (coalesce(nullif($1, '')::uuid, gen_random_uuid()), $2, $3, $4, 36.5, 'C', 'Ana Ruiz')",
                      {reading.reading_id ? reading.reading_id : "", reading.console, reading.taken_at,
                       reading.class_word});
    }
    // Of gate-1's two HIGH readings in Madrid's week, ...0001 is acknowledged and ...0002 is not,
    // hence 1 and 1 in the summary. The acknowledged ...0009 was taken at Monday's midnight, just
    // after that week, and must not be counted; in a week cut in UTC it is.
    server->query(database, "INSERT INTO alarm_acks (alarm_key, console, desk) VALUES"
                            " ('00000000-0000-4000-8000-000000000001', 'gate-1', 'desk-1'),"
                            " ('00000000-0000-4000-8000-000000000003', 'Front [main]: north/ *?', 'desk-1'),"
                            " ('00000000-0000-4000-8000-000000000009', 'gate-1', 'desk-1')");
    // Every hour of the week but five, and one before it.
    server->query(database,
                  "INSERT INTO console_presence SELECT 'gate-1', h FROM generate_series("
                  "'2025-12-07 22:00Z'::timestamptz, '2025-12-14 22:00Z', interval '1 hour') AS h"
                  " WHERE h NOT IN ('2025-12-08 03:00Z', '2025-12-09 04:00Z', '2025-12-09 05:00Z',"
                  " '2025-12-12 13:00Z', '2025-12-14 22:00Z')");
    // gate-3 from the week before until Wednesday 11:00 UTC; then gate-3b.
    server->query(database,
                  "INSERT INTO console_presence SELECT 'gate-3', h FROM generate_series("
                  "'2025-12-01 00:00Z'::timestamptz, '2025-12-10 11:00Z', interval '1 hour') AS h");
    // The first heartbeat, 12:00 UTC, is the 13:00 of "New name since". The series ends at 22:00
    // UTC on Sunday, the last hour of Madrid's week, so only the two hours left out count as
    // offline.
    server->query(database,
                  "INSERT INTO console_presence SELECT 'gate-3b', h FROM generate_series("
                  "'2025-12-10 12:00Z'::timestamptz, '2025-12-14 22:00Z', interval '1 hour') AS h"
                  " WHERE h NOT IN ('2025-12-12 05:00Z', '2025-12-12 06:00Z')");
    return database;
}

// Oldest row first, each as one text with its columns joined by "|", as the expected "desk-1|site
// week report|week 2025-W50" shows.
QStringList WeekReportTest::audit_rows(const std::string& database) const
{
    const std::vector<std::string> rows =
        server->query(database, "SELECT console, action, detail FROM audit ORDER BY at");
    QStringList texts;
    for (const std::string& row : rows) {
        texts << QString::fromStdString(row);
    }
    return texts;
}

void WeekReportTest::iso_weeks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("monday");  // invalid: refused
    QTest::addColumn<int>("hours");     // Madrid's

    // For a refused text the date is invalid and the hours are not looked at, so those rows give
    // 0.
    QTest::newRow("a December week") << "2025-W50" << QDate(2025, 12, 8) << 168;
    // An ISO week belongs to the year that holds its Thursday. This one starts on 29 December
    // 2025, but its Thursday is 1 January 2026.
    QTest::newRow("week 1 starts in the year before") << "2026-W01" << QDate(2025, 12, 29) << 168;
    QTest::newRow("week 53 ends in the year after") << "2026-W53" << QDate(2026, 12, 28) << 168;
    QTest::newRow("week 53 of a year ending on Thursday") << "2020-W53" << QDate(2020, 12, 28) << 168;
    QTest::newRow("week 1 starts on 4 January") << "2027-W01" << QDate(2027, 1, 4) << 168;
    // The change falls on the week's Sunday, 29 March, so the week has 7 * 24 - 1 = 167 hours. In
    // W43 the hour repeated on 25 October makes 169.
    QTest::newRow("clocks go forward") << "2026-W13" << QDate(2026, 3, 23) << 167;
    QTest::newRow("clocks go back") << "2026-W43" << QDate(2026, 10, 19) << 169;
    // Week 52 of 2025 ends on 28 December, and the Monday after it already opens 2026-W01. A check
    // that merely allows 1 to 53 would let this text through.
    QTest::newRow("no week 53 in a 52-week year") << "2025-W53" << QDate() << 0;
    QTest::newRow("week 0") << "2026-W00" << QDate() << 0;
    QTest::newRow("one digit") << "2026-W5" << QDate() << 0;
    QTest::newRow("no dash") << "2026W50" << QDate() << 0;
    QTest::newRow("lower-case w") << "2026-w50" << QDate() << 0;
    QTest::newRow("trailing text") << "2026-W50x" << QDate() << 0;
    // As long as a valid text, and many number parsers would read "+026" as 26, so neither a
    // length check nor a successful conversion is enough to refuse it.
    QTest::newRow("signed year") << "+026-W50" << QDate() << 0;
    QTest::newRow("a date") << "2026-12-14" << QDate() << 0;
    QTest::newRow("empty") << "" << QDate() << 0;
}

void WeekReportTest::iso_weeks()
{
    QFETCH(QString, text);
    QFETCH(QDate, monday);
    QFETCH(int, hours);
    const std::optional<IsoWeek> week = parse_iso_week(text.toStdString());
    // Checks both ways at once: a good text must be read and a bad one refused. For a refused text
    // nothing is left to compare.
    QCOMPARE(week.has_value(), monday.isValid());
    if (!week) {
        return;
    }
    QCOMPARE(week->monday(), monday);
    QCOMPARE(QString::fromStdString(week->name()), text);
    // Sunday is the day furthest from the Monday and must still give the same week. For 2026-W53
    // it is 3 January 2027, in another calendar year.
    QCOMPARE(iso_week_of(monday.addDays(6)), *week);
    // The system's zone is Madrid here, because main sets TZ. secsTo counts the seconds that
    // really pass, so the week of W13 must give 167 * 3600 = 601200, not seven times 86400.
    const auto [from, to] = week->span(QTimeZone::systemTimeZone());
    QCOMPARE(from.time(), QTime(0, 0));
    QCOMPARE(from.secsTo(to), hours * 3600);
}

void WeekReportTest::weeks_before_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("last_week");

    // This Monday and the Sunday below are the two ends of 2025-W51, so both must give W50: the
    // answer is the whole week before, not the last seven days.
    QTest::newRow("a Monday") << QDate(2025, 12, 15) << "2025-W50";
    QTest::newRow("a Sunday") << QDate(2025, 12, 21) << "2025-W50";
    QTest::newRow("New Year's Day in week 1") << QDate(2026, 1, 1) << "2025-W52";
    QTest::newRow("after week 53") << QDate(2027, 1, 4) << "2026-W53";
    // 2 January 2027 is a Saturday still inside 2026-W53, so the week before it is W52. Taking the
    // year from the date itself would go wrong here.
    QTest::newRow("in week 53, the new year begun") << QDate(2027, 1, 2) << "2026-W52";
}

void WeekReportTest::weeks_before()
{
    QFETCH(QDate, today);
    QFETCH(QString, last_week);
    QCOMPARE(QString::fromStdString(week_before(today).name()), last_week);
}

void WeekReportTest::local_days_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("first_moment");

    QTest::newRow("winter") << QDate(2026, 12, 14) << 24 << "2026-12-14T00:00:00.000+01:00";
    QTest::newRow("summer") << QDate(2026, 7, 1) << 24 << "2026-07-01T00:00:00.000+02:00";
    // The offset expected is the one in force at midnight, before the clocks change, so this day
    // starts at +01:00 and the one in October at +02:00.
    QTest::newRow("clocks go forward") << QDate(2026, 3, 29) << 23 << "2026-03-29T00:00:00.000+01:00";
    QTest::newRow("clocks go back") << QDate(2026, 10, 25) << 25 << "2026-10-25T00:00:00.000+02:00";
}

// The tiles' today: the local day, as the server is told it.
void WeekReportTest::local_days()
{
    QFETCH(QDate, day);
    QFETCH(int, hours);
    QFETCH(QString, first_moment);
    // No zone is passed, so the day is cut in the system's, Madrid's by way of TZ. The end must be
    // the next local midnight and not the start plus 24 hours: on 29 March the day has 23 * 3600 =
    // 82800 seconds.
    const auto [from, to] = local_day(day);
    QCOMPARE(from.secsTo(to), hours * 3600);
    QCOMPARE(QString::fromStdString(site_moment(from)), first_moment);
}

void WeekReportTest::sheet_names_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sheets");

    const QString long_name = "North entrance, visitors' door beside the loading bay";
    QTest::newRow("kept as they are") << QStringList{"gate-1", "Puerta Norte (ñ)"}
                                      << QStringList{"gate-1", "Puerta Norte (ñ)"};
    QTest::newRow("forbidden characters") << QStringList{"a[b]c:d*e?f/g\\h"} << QStringList{"a_b_c_d_e_f_g_h"};
    QTest::newRow("cut to 31 characters") << QStringList{long_name} << QStringList{long_name.left(31)};
    // The number has to fit within the 31 characters: " (2)" takes 4, so 27 of the name are left.
    // Adding it after the cut would make the name too long.
    QTest::newRow("cut names that clash")
        << QStringList{long_name, long_name + " 2"}
        << QStringList{long_name.left(31), long_name.left(27) + " (2)"};
    // Excel takes names that differ only in case as the same, so the second and third are
    // numbered, each keeping its own spelling.
    QTest::newRow("clash by letter case") << QStringList{"Gate", "GATE", "gate"}
                                          << QStringList{"Gate", "GATE (2)", "gate (3)"};
    QTest::newRow("the summary's own name") << QStringList{"summary"} << QStringList{"summary (2)"};
    // Excel keeps the name History for itself and refuses a sheet called so, although no console
    // here clashes with it.
    QTest::newRow("the spreadsheet's own sheet") << QStringList{"History"} << QStringList{"History (2)"};
    // Excel refuses an apostrophe at either end of a sheet name but accepts one inside, so
    // "O'Brien" stays as it is.
    QTest::newRow("apostrophes at the ends") << QStringList{"'quoted'", "O'Brien"}
                                             << QStringList{"_quoted_", "O'Brien"};
    QTest::newRow("empty") << QStringList{""} << QStringList{"_"};
    // The emoji takes two UTF-16 units, so the name is 32 long. A cut at 31 would keep half of the
    // pair, so the whole character has to go.
    QTest::newRow("not cut inside a character")
        << QStringList{QString(30, 'x') + QString::fromUtf8("😀")} << QStringList{QString(30, 'x')};
}

void WeekReportTest::sheet_names()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sheets);
    std::vector<std::string> given;
    for (const QString& name : names) {
        given.push_back(name.toStdString());
    }
    QStringList safe;
    // "Summary" is passed as a name already taken, which is why a console called "summary" becomes
    // "summary (2)". The names must come back in the order given.
    for (const std::string& name : safe_sheet_names(given, {"Summary"})) {
        safe << QString::fromStdString(name);
    }
    QCOMPARE(safe, sheets);
}

void WeekReportTest::workbook_holds_the_week()
{
    const std::string database = known_site();
    const WorkingFolder folder;
    // The last argument is asked whether to cancel and here always says no. The job gives its
    // file's path relative to the current folder, so the WorkingFolder must be made before it and
    // outlive it.
    WeekReportJob job(desk_login(database), "desk-1", known_week, madrid, english_texts(), [] { return false; });
    long long last_done = -1;
    long long last_total = -1;
    const WeekReportOutcome outcome = job.run([&](long long done, long long total) {
        last_done = done;
        last_total = total;
    });
    // Compared before the outcome, so that a failing run prints the job's own reason.
    QCOMPARE(job.failure(), std::string());
    QCOMPARE(outcome, WeekReportOutcome::written);
    QCOMPARE(job.file(), std::string("data_log/site_week_2025-W50.xlsx"));
    // Both counts start at -1, so this also fails if progress was never told. The last call must
    // report all the work as done.
    QVERIFY(last_total > 0);
    QCOMPARE(last_done, last_total);

    const ReadWorkbook summary = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"));
    QCOMPARE(summary.error, QString());
    QCOMPARE(summary.sheets, known_sheets);
    QCOMPARE(summary.values.value(0), summary_heading);
    QVERIFY(summary.bold.value(0));
    QCOMPARE(summary.values.mid(1), known_summary);
    // One chart for each of the five consoles, with one series for each of the seven days.
    QCOMPARE(summary.charts.size(), 5);
    for (const ReadWorkbook::Chart& chart : summary.charts) {
        QVERIFY(chart.stacked_columns);
        QCOMPARE(chart.series.size(), 7);
    }
    // Charts follow the summary's rows, so the second is gate-1's. Its first series is Monday's
    // row 2, from B to Y: the 24 hours, without the date in A or the total in Z, which would dwarf
    // the columns.
    QCOMPARE(summary.charts[1].series[0], QStringLiteral("'gate-1'!$B$2:$Y$2"));

    const ReadWorkbook gate_1 = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"), "gate-1");
    QStringList heading{"Day"};
    for (int hour = 0; hour < 24; ++hour) {
        heading << QString::number(hour);
    }
    QCOMPARE(gate_1.values.value(0), heading << "Total");
    // The heading and seven days. Days without a reading, such as this Tuesday, keep their row of
    // zeros.
    QCOMPARE(gate_1.values.size(), 8);
    for (int day = 0; day < 7; ++day) {
        const QString date = known_week.monday().addDays(day).toString("dd-MM-yyyy");
        QCOMPARE(gate_1.values[day + 1], day_row(date, gate_1_hours, day));
    }
    // Nothing personal: the week alone, under the desk's name.
    QCOMPARE(audit_rows(database), QStringList{"desk-1|site week report|week 2025-W50"});
    // A single file means that no unfinished workbook was left beside the finished one.
    QVERIFY(QDir(folder.file("data_log")).entryList(QDir::Files).size() == 1);
}

// A workbook that cannot take its place (on Windows: the week's file open
// in Excel; here a folder of that name) is said, with why, and no audit row
// says it was reported.
void WeekReportTest::workbook_not_in_place_is_not_audited()
{
    const std::string database = known_site();
    const WorkingFolder folder;
    QVERIFY(QDir().mkpath("data_log/site_week_2025-W50.xlsx"));
    // A file inside keeps the folder from being empty, so it cannot simply be removed or replaced
    // and putting the workbook in its place must fail.
    folder.write_file("data_log/site_week_2025-W50.xlsx/held", "held");
    for (const EditionTexts* texts : {&english_texts(), &spanish_texts()}) {
        WeekReportJob job(desk_login(database), "desk-1", known_week, madrid, *texts, [] { return false; });
        QCOMPARE(job.run([](long long, long long) {}), WeekReportOutcome::failed);
        const QString failure = QString::fromStdString(job.failure());
        // Only the start is compared, because the reason in the brackets is the system's and
        // varies. Both editions are tried, as each has its own wording.
        QVERIFY2(failure.startsWith(texts == &english_texts() ? "data_log/site_week_2025-W50.xlsx was not replaced ("
                                                              : "data_log/site_week_2025-W50.xlsx no se sustituyó ("),
                 qPrintable(failure));
        // Hidden entries are listed too: after the failure only the blocking folder may be left,
        // with no unfinished workbook beside it.
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"site_week_2025-W50.xlsx"});
    }
    QCOMPARE(audit_rows(database), QStringList());
}

void WeekReportTest::cancelled_report_leaves_the_earlier_file()
{
    const std::string database = known_site();
    const WorkingFolder folder;
    QDir().mkdir("data_log");
    folder.write_file("data_log/site_week_2025-W50.xlsx", "earlier");
    // At each step: during the queries, the sheets, and at the last moment.
    for (const int steps : {2, 7, 12}) {
        int step = 0;
        WeekReportJob job(desk_login(database), "desk-1", known_week, madrid, english_texts(),
                          [&step, steps] { return step >= steps; });
        QCOMPARE(job.run([&step](long long, long long) { ++step; }), WeekReportOutcome::cancelled);
        QFile earlier(folder.file("data_log/site_week_2025-W50.xlsx"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"site_week_2025-W50.xlsx"});
        // An absent folder also lists as empty, so this holds whether the job clears the scratch
        // folder or removes it.
        QCOMPARE(QDir(folder.file("workbook_scratch")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    QCOMPARE(audit_rows(database), QStringList());
}

namespace {

// The status stays -1 when the program did not start or did not end in time. None of the tests
// expects that value, so such a run fails its comparison.
struct Run {
    int status = -1;
    QString out;
    QString error;
};

// Runs a program from the folder named by KELVARO_BIN, which must be set, with the test's folder
// as its current one, where kelvaro.ini and data_log are. It inherits TZ and PGPASSWORD from this
// process.
Run run_program(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(qEnvironmentVariable("KELVARO_BIN") + "/" + program, arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.error = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

}  // namespace

void WeekReportTest::command_line_writes_the_same_figures()
{
    const std::string database = known_site();
    const WorkingFolder folder;
    folder.write_file("kelvaro.ini", QByteArray::fromStdString("[site]\ndesk=" + desk_login(database) + "\n"));

    const Run english = run_program("Kelvaro_EN", {"--site-report", "2025-W50"}, folder.path());
    QCOMPARE(english.error, QString());
    QCOMPARE(english.status, 0);
    QCOMPARE(english.out, QStringLiteral("data_log/site_week_2025-W50.xlsx\ndays in the time zone Europe/Madrid\n"));
    const ReadWorkbook summary = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"));
    QCOMPARE(summary.sheets, known_sheets);
    QCOMPARE(summary.values.mid(1), known_summary);
    const ReadWorkbook gate_1 = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"), "gate-1");
    QCOMPARE(gate_1.values.value(1), day_row("08-12-2025", gate_1_hours, 0));

    // Same folder and same week, so this run replaces the English workbook; the texts read below
    // can only come from the Spanish one.
    const Run spanish = run_program("Kelvaro_SP", {"--site-report", "2025-W50"}, folder.path());
    QCOMPARE(spanish.status, 0);
    const ReadWorkbook resumen = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"));
    QCOMPARE(resumen.sheets.value(0), QStringLiteral("Resumen"));
    QCOMPARE(resumen.values.value(0).last(), QStringLiteral("Nombre nuevo desde"));
    QCOMPARE(resumen.values.last().first(), QStringLiteral("Días en la zona horaria Europe/Madrid"));
    // One row for each of the two runs: replacing the file does not replace its audit row.
    QCOMPARE(audit_rows(database).size(), 2);
}

void WeekReportTest::command_line_failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ini");  // %1: the desk's login
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    const QString desk = "[site]\ndesk=%1\n";
    // Status 2 goes with faults in the arguments or the settings, and 1 with a report that was
    // rightly asked for but could not be made.
    QTest::newRow("no week") << QStringList{"--site-report"} << desk << 2 << "last-week|YYYY-Www";
    QTest::newRow("a date, not a week") << QStringList{"--site-report", "2025-12-08"} << desk << 2
                                        << "last-week|YYYY-Www";
    QTest::newRow("no week 53 that year") << QStringList{"--site-report", "2025-W53"} << desk << 2
                                          << "such as 2026-W50";
    QTest::newRow("no desk= set") << QStringList{"--site-report", "last-week"}
                                  << "[site]\nhistory=dbname=x\n" << 2 << "[site] desk=";
    // The login is valid up to the added password, and the test also checks that "oops" is not
    // repeated in the message.
    QTest::newRow("a password in desk=") << QStringList{"--site-report", "last-week"}
                                         << "[site]\ndesk=%1 password=oops\n" << 2 << "holds a password";
    QTest::newRow("the desk named as a console") << QStringList{"--site-report", "2025-W50"}
                                                 << desk + "[desk]\nname=gate-1\n" << 2 << "is a console's name";
    // libpq takes a host that starts with a slash as a folder of Unix sockets, so the connection
    // fails at once and without a network.
    QTest::newRow("the server unreachable") << QStringList{"--site-report", "2025-W50"}
                                            << "[site]\ndesk=host=/nonexistent dbname=x\n" << 1
                                            << "was not written";
    QTest::newRow("a zone the system does not know")
        << QStringList{"--site-report", "2025-W50"} << "[site]\ndesk=%1\nzone=Europe/Madird\n" << 2
        << "[site] zone=Europe/Madird is not a time zone";
}

void WeekReportTest::command_line_failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, ini);
    QFETCH(int, status);
    QFETCH(QString, says);
    // Made once and shared by all the rows. These runs write no report, so none can disturb the
    // next.
    static const std::string database = known_site();
    const WorkingFolder folder;
    const QString desk = QString::fromStdString(desk_login(database));
    // QString::arg warns when the text has no %1, so it is called only for the rows that have one.
    folder.write_file("kelvaro.ini", (ini.contains("%1") ? ini.arg(desk) : ini).toUtf8());

    const Run run = run_program("Kelvaro_EN", arguments, folder.path());
    QCOMPARE(run.status, status);
    QVERIFY2(run.error.contains(says), qPrintable(run.error));
    // The message must be exactly one line, with nothing else on the error output.
    QCOMPARE(run.error.count('\n'), 1);
    QVERIFY(!run.error.contains("oops"));
    QVERIFY(!QFileInfo::exists(folder.file("data_log/site_week_2025-W50.xlsx")));
}

void WeekReportTest::days_are_the_site_zone_days_data()
{
    QTest::addColumn<QString>("zone");  // [site] zone=; this PC's is Madrid's
    QTest::addColumn<QString>("cut_in");
    QTest::addColumn<QStringList>("gate_1");
    QTest::addColumn<QStringList>("gate_3b");
    QTest::addColumn<HourCounts>("monday");  // gate-1's readings by hour

    QTest::newRow("this PC's zone") << "" << "Europe/Madrid" << known_summary[1] << known_summary[4]
                                    << HourCounts{{0, 1}, {8, 2}, {9, 1}};
    // In UTC the week runs an hour later than Madrid's. gate-1 loses Monday's 00:30 reading, 23:30
    // on Sunday in UTC, and gains the acknowledged HIGH of the 15th, 23:00 on the 14th in UTC: the
    // total stays 6, NORMAL falls to 1, HIGH rises to 3. Sunday's 23:00 hour has no heartbeat, so
    // gate-1 goes from 5 hours offline to 6 and gate-3b from 2 to 3.
    QTest::newRow("the site's zone, though the PC's differs")
        << "UTC" << "UTC" << QStringList{"gate-1", "6", "1", "1", "1", "3", "2", "1", "6", ""}
        << QStringList{"gate-3b", "1", "0", "1", "0", "0", "0", "0", "3", "10-12-2025 12:00"}
        << HourCounts{{7, 2}, {8, 1}};
}

// A report run on a server kept in UTC cuts the site's days when told its
// zone, and says which zone it cut them in, in the workbook and on the
// command line.
void WeekReportTest::days_are_the_site_zone_days()
{
    QFETCH(QString, zone);
    QFETCH(QString, cut_in);
    QFETCH(QStringList, gate_1);
    QFETCH(QStringList, gate_3b);
    // The alias is needed here: the comma in QMap<int, int> would split the macro's arguments.
    QFETCH(HourCounts, monday);
    static const std::string database = known_site();
    const WorkingFolder folder;
    const QString ini = "[site]\ndesk=" + QString::fromStdString(desk_login(database)) + "\n";
    // Without a zone= line the program falls back on the PC's zone, which the child process takes
    // from the TZ set in main.
    folder.write_file("kelvaro.ini", (zone.isEmpty() ? ini : ini + "zone=" + zone + "\n").toUtf8());

    const Run run = run_program("Kelvaro_EN", {"--site-report", "2025-W50"}, folder.path());
    QCOMPARE(run.error, QString());
    QCOMPARE(run.out, "data_log/site_week_2025-W50.xlsx\ndays in the time zone " + cut_in + "\n");
    const ReadWorkbook summary = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"));
    // Row 0 is the heading and row 1 the Front console, so gate-1 is row 2 and gate-3b row 5.
    QCOMPARE(summary.values.value(2), gate_1);
    QCOMPARE(summary.values.value(5), gate_3b);
    QCOMPARE(summary.values.last().first(), "Days in the time zone " + cut_in);
    std::map<std::pair<int, int>, int> hours;
    for (auto hour = monday.cbegin(); hour != monday.cend(); ++hour) {
        // day_row looks counts up by day and hour, so Monday's hours are filed under day 0.
        hours[{0, hour.key()}] = hour.value();
    }
    const ReadWorkbook sheet = read_workbook(folder.file("data_log/site_week_2025-W50.xlsx"), "gate-1");
    QCOMPARE(sheet.values.value(1), day_row("08-12-2025", hours, 0));
}

void WeekReportTest::start_removes_unfinished_week_workbooks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("the report from the command line") << QStringList{"--site-report", "2025-W50"};
    QTest::newRow("the desk's window") << QStringList{"--site-view"};
}

// A report cut short (the desk ended, the PC off) leaves its unfinished
// workbook; the next start removes it, and leaves what a console on the same
// PC may be writing.
void WeekReportTest::start_removes_unfinished_week_workbooks()
{
    QFETCH(QStringList, arguments);
    static const std::string database = known_site();
    const WorkingFolder folder;
    folder.write_file("kelvaro.ini", QByteArray::fromStdString("[site]\ndesk=" + desk_login(database) + "\n"));
    QVERIFY(QDir().mkpath(folder.file("data_log")));
    // Another week than the one reported below, so the file cannot vanish merely because the
    // report of W50 wrote over it; only the clearing at the start removes it.
    const QString unfinished = "data_log/~site_week_2025-W49.xlsx.9f3a61c2.tmp";
    // A finished workbook of the same kind, and an unfinished one of another kind. A pattern as
    // broad as "~*.tmp" would remove the second.
    const QStringList kept{"site_week_2025-W48.xlsx", "~History_2025-12-15.xlsx.7d2e.tmp"};
    folder.write_file(unfinished, "cut short");
    for (const QString& name : kept) {
        folder.write_file("data_log/" + name, "kept");
    }

    QProcess program;
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the desk's window open on a machine without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("KELVARO_BIN") + "/Kelvaro_EN", arguments);
    // Polls for up to 30 seconds instead of waiting for the program to end, because the desk's
    // window stays open until it is killed.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder.file(unfinished)), 30000);
    program.kill();
    // The kept files are looked at only once the program is gone, so that a late removal would be
    // seen too.
    program.waitForFinished();
    for (const QString& name : kept) {
        QVERIFY2(QFileInfo::exists(folder.file("data_log/" + name)), qPrintable(name));
    }
}

int main(int argc, char** argv)
{
    // Before anything reads the local time zone.
    qputenv("TZ", "Europe/Madrid");
    tzset();
    // Written out instead of using QTEST_MAIN, which would make the application before TZ could be
    // set. The programs started by the tests inherit the same TZ.
    QCoreApplication application(argc, argv);
    WeekReportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_week_report.moc"
