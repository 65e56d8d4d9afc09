/*
 * Drives the desk's widgets in one process: tile states go into the wall, alarms into the windows
 * and their sound, and a chosen week into the report task. The results are read back from labels,
 * palettes, signals and counters, with child widgets found by object name. Each test builds its
 * own objects, so the tests do not depend on their order. Where timers, deferred deletion or the
 * report's task are involved, the waiting macros keep the event loop running until the expected
 * state appears.
 */
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <atomic>

#include "desk/desk_feed.h"
#include "gui/sound/alarm_sound.h"
#include "gui/common/background_task.h"
#include "gui/desk/desk_alarms.h"
#include "gui/desk/desk_bell.h"
#include "gui/desk/desk_tile.h"
#include "gui/desk/desk_wall.h"
#include "gui/desk/desk_window.h"
#include "gui/desk/week_dialog.h"
#include "message_boxes.h"
#include "working_folder.h"

// The desk's windows fed with tile states and alarms as the feed hands them
// on; the feed itself against a real server is the site tests' part.
namespace {

using namespace std::chrono_literals;

// A healthy console for the tests to vary. The five counts of today are the total, low, normal,
// slight and high, so {12, 0, 11, 1, 0} reads as "today 12: low 0, normal 11, slight 1, high 0".
// The 600 seconds are the age of the state: seen at 14:15 it began at 14:05.
TileState tile(const std::string& console)
{
    TileState state;
    state.console = console;
    state.presence = Presence::online;
    state.since = 600s;
    state.link = ScannerLink::connected;
    state.last = LastReading{"14:03:07", "NORMAL", "36.6", "#58ff42"};
    state.today = {12, 0, 11, 1, 0};
    return state;
}

// The key is what raise(), window() and acknowledged() go by, so two alarms in one test need
// different keys. An empty person stands for one who is not known.
DeskAlarm high_at(const std::string& console, const std::string& key, const std::string& person = "Ana Ruiz")
{
    return {DeskAlarm::Kind::high, key, console, "14:03:07", "38.6", person};
}

// Reads the palette, not a style sheet, so the colour checks hold only while the tiles paint their
// background through the Window role.
QColor background(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window);
}

// The name is the label's object name. findChild() gives null when there is no such child, and the
// tests use the result unchecked, so renaming a label in the tile crashes the test instead of
// failing it.
QLabel* line(const DeskTile* tile, const char* name)
{
    return tile->findChild<QLabel*>(name);
}

// Null means the window has no such button, which the quieter alarms rely on to show that they
// offer no Silence.
QPushButton* button(const QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(name);
}

// The alarms with a sound that cannot be heard here, as the desk builds them.
struct Alarms {
    // Must stay the first member: sound and alarms both take its address, and members are built in
    // the order declared and destroyed in reverse, so desk outlives alarms.
    QWidget desk;
    AlarmSound* sound = new AlarmSound(false, &desk);
    DeskAlarms alarms{english_texts(), sound, std::chrono::minutes(5), &desk};
    QList<QPair<QString, QString>> answers;

    Alarms()
    {
        // Both ends live in the test's thread, so the signal is delivered directly and answers is
        // already filled when a simulated click returns.
        QObject::connect(&alarms, &DeskAlarms::acknowledge, &desk,
                         [this](const QString& key, const QString& comment) { answers.append({key, comment}); });
    }
};

}  // namespace

class TestDeskWindows : public QObject {
    Q_OBJECT

private slots:
    // Each tile says its console's name and sentence to a screen reader,
    // and shows the same parts a line each; the waiting line only when
    // readings wait.
    void wall_reads_back_by_accessible_name_and_description()
    {
        DeskWall wall(english_texts(), nullptr);
        TileState waiting = tile("gate-2");
        waiting.waiting = 3;
        waiting.link = ScannerLink::disconnected;
        TileState fresh = tile("gate-3");
        fresh.presence = Presence::offline;
        fresh.link = ScannerLink::none;
        // No last reading gives "last none", and there is then no colour to put in that label's
        // style sheet.
        fresh.last.reset();
        fresh.today = {};
        const QDateTime now(QDate(2026, 12, 15), QTime(14, 15));
        wall.show_tiles({tile("gate-1"), waiting, fresh}, now);
        // isVisible() is false for any child of a window not yet shown, so without this the check
        // that the waiting line appears could not pass.
        wall.show();

        const std::vector<DeskTile*> tiles = wall.tiles();
        QCOMPARE(tiles.size(), std::size_t(3));
        const QStringList names = {"gate-1", "gate-2", "gate-3"};
        const QStringList sentences = {
            "online, scanner connected, 0 waiting, last 14:03:07 NORMAL 36.6, today 12: low 0, normal 11, slight 1, high 0",
            "online, scanner disconnected, 3 waiting, last 14:03:07 NORMAL 36.6, today 12: low 0, normal 11, slight 1, high 0",
            "offline, scanner none, 0 waiting, last none, today 0: low 0, normal 0, slight 0, high 0",
        };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tiles[i]->accessibleName(), names[i]);
            QCOMPARE(tiles[i]->accessibleDescription(), sentences[i]);
            QCOMPARE(line(tiles[i], "tile_name")->text(), names[i]);
        }
        QCOMPARE(line(tiles[0], "tile_presence")->text(), QStringLiteral("online since 14:05"));
        QCOMPARE(line(tiles[0], "tile_last")->text(), QStringLiteral("last 14:03:07 NORMAL 36.6"));
        QVERIFY(line(tiles[0], "tile_last")->styleSheet().contains("#58ff42"));
        QCOMPARE(line(tiles[0], "tile_today")->text(),
                 QStringLiteral("today 12: low 0, normal 11, slight 1, high 0"));
        QVERIFY(!line(tiles[0], "tile_waiting")->isVisible());
        QVERIFY(line(tiles[1], "tile_waiting")->isVisible());
        QCOMPARE(line(tiles[1], "tile_waiting")->text(), QStringLiteral("3 waiting"));
        QCOMPARE(line(tiles[2], "tile_last")->text(), QStringLiteral("last none"));
        QVERIFY(line(tiles[2], "tile_last")->styleSheet().isEmpty());
    }

    // A stopped console's line says when, with no "since" after it; a clock
    // that is off has a line of its own, the today line unchanged.
    void stopped_and_clock_lines()
    {
        DeskWall wall(english_texts(), nullptr);
        TileState stopped = tile("gate-1");
        stopped.presence = Presence::stopped;
        // Twelve minutes before 14:15 is 14:03 as well, so the age and stopped_at agree and the
        // text checked is the same from either.
        stopped.since = std::chrono::minutes(12);
        stopped.stopped_at = "14:03";
        // A negative offset means the console's clock is behind: minus 24 hours reads as "1 day
        // behind". The second tile keeps the default offset and must show no clock line.
        stopped.clock_offset = -std::chrono::milliseconds(std::chrono::hours(24));
        TileState right = tile("gate-2");
        wall.show_tiles({stopped, right}, QDateTime(QDate(2026, 12, 15), QTime(14, 15)));
        wall.show();
        DeskTile* first = wall.tiles()[0];
        QCOMPARE(line(first, "tile_presence")->text(), QStringLiteral("stopped at 14:03"));
        QVERIFY(first->accessibleDescription().startsWith("stopped at 14:03, "));
        QVERIFY(first->accessibleDescription().endsWith(", high 0, clock 1 day behind"));
        QCOMPARE(line(first, "tile_today")->text(), QStringLiteral("today 12: low 0, normal 11, slight 1, high 0"));
        QCOMPARE(line(first, "tile_clock")->text(), QStringLiteral("clock 1 day behind"));
        QVERIFY(line(first, "tile_clock")->isVisible());
        QVERIFY(!line(wall.tiles()[1], "tile_clock")->isVisible());
    }

    // A state begun before today shows its day; a tile keeps its place as
    // the states change, and a console added to the site gets its own.
    void wall_follows_the_site()
    {
        DeskWall wall(english_texts(), nullptr);
        TileState old = tile("gate-1");
        old.presence = Presence::offline;
        // 26 hours before 14:15 on the 15th is 12:15 on the 14th, so the time alone would mislead
        // and the day is put before it.
        old.since = std::chrono::hours(26);
        const QDateTime now(QDate(2026, 12, 15), QTime(14, 15));
        wall.show_tiles({old}, now);
        DeskTile* first = wall.tiles()[0];
        QCOMPARE(line(first, "tile_presence")->text(), QStringLiteral("offline since 14-12 12:15"));
        // Never heard from: no time to tell.
        old.since.reset();
        wall.show_tiles({old}, now);
        QCOMPARE(line(first, "tile_presence")->text(), QStringLiteral("offline"));

        // gate-0 comes in ahead of gate-1, yet the old widget must be the one now at index 1. That
        // shows tiles are matched to consoles by name, not by position; matched by position, the
        // old widget would have turned into gate-0.
        wall.show_tiles({tile("gate-0"), tile("gate-1")}, now);
        QCOMPARE(wall.tiles().size(), std::size_t(2));
        QCOMPARE(wall.tiles()[1], first);
        QCOMPARE(first->accessibleDescription().left(7), QStringLiteral("online,"));
        QCOMPARE(wall.tiles()[0]->accessibleName(), QStringLiteral("gate-0"));

        wall.show_tiles({tile("gate-1")}, now);
        QCOMPARE(wall.tiles().size(), std::size_t(1));
        // Counts the wall's children as well as its list, with no event loop run in between. A
        // removed tile that was only hidden, or left to deleteLater() while still a child, would
        // be found here.
        QCOMPARE(wall.findChildren<QFrame*>("desk_tile").size(), 1);
    }

    // A HIGH open turns its tile red; while the desk cannot reach the site
    // every tile is greyed, the red too, under the banner, and comes back
    // when the feed does.
    void unreachable_greys_the_tiles_under_a_banner()
    {
        DeskWall wall(english_texts(), nullptr);
        TileState alarmed = tile("gate-2");
        alarmed.high_open = true;
        wall.show_tiles({tile("gate-1"), alarmed}, QDateTime::currentDateTime());
        wall.show();
        const auto tiles = wall.tiles();
        QCOMPARE(background(tiles[1]), QColor(0xff, 0x30, 0x30));
        QCOMPARE(background(tiles[0]), QColor(Qt::white));
        QVERIFY(!wall.banner()->isVisible());

        // The time is when contact was lost. The banner shows it to the minute, so 14:05:42
        // becomes 14:05.
        wall.set_reachable(false, QDateTime(QDate(2026, 12, 15), QTime(14, 5, 42)));
        QVERIFY(wall.banner()->isVisible());
        QCOMPARE(wall.banner()->text(), QStringLiteral("Site server unreachable since 14:05, retrying"));
        for (DeskTile* each : tiles) {
            QVERIFY(!each->isEnabled());
            QCOMPARE(background(each), QColor(0xd0, 0xd0, 0xd0));
        }
        // A tile arriving meanwhile is greyed as well.
        wall.show_tiles({tile("gate-1"), alarmed, tile("gate-3")}, QDateTime::currentDateTime());
        QVERIFY(!wall.tiles()[2]->isEnabled());

        // Reachable again, so there is no time to give. The tiles must get back their own colours:
        // the state behind the red one was kept while it was grey.
        wall.set_reachable(true, {});
        QVERIFY(!wall.banner()->isVisible());
        QVERIFY(wall.tiles()[2]->isEnabled());
        QCOMPARE(background(wall.tiles()[1]), QColor(0xff, 0x30, 0x30));
    }

    // The three lists run side by side and must be of equal length, as the test indexes all of
    // them by step. A "-" does nothing but let time pass before the bell is asked again.
    void bell_rings_until_answered_or_muted_data()
    {
        // Steps at minutes from the start: h<key> a HIGH raised, a<key>
        // answered, s Silence; then whether it rings at that minute.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QList<bool>>("ringing");
        QTest::newRow("nothing open") << QStringList{"s"} << QList<int>{0} << QList<bool>{false};
        QTest::newRow("HIGH until answered")
            << QStringList{"h1", "-", "a1"} << QList<int>{0, 30, 31} << QList<bool>{true, true, false};
        QTest::newRow("one of two answered")
            << QStringList{"h1", "h2", "a1", "a2"} << QList<int>{0, 0, 1, 2}
            << QList<bool>{true, true, true, false};
        QTest::newRow("unknown answer") << QStringList{"h1", "a9"} << QList<int>{0, 1} << QList<bool>{true, true};
        // Silenced at minute 1 for five minutes, the bell is still quiet at 5 and rings at 6, so
        // the minute at which the mute ends is no longer muted.
        QTest::newRow("mute lasts five minutes")
            << QStringList{"h1", "s", "-", "-"} << QList<int>{0, 1, 5, 6} << QList<bool>{true, false, false, true};
        // The second HIGH at minute 2 ends a mute that would have run to 6. Answering it at 3 does
        // not bring the mute back, so the first HIGH, still open, keeps ringing.
        QTest::newRow("new HIGH breaks the mute")
            << QStringList{"h1", "s", "h2", "a2"} << QList<int>{0, 1, 2, 3} << QList<bool>{true, false, true, true};
        // With nothing open, Silence starts no mute; otherwise the HIGH one minute later would
        // fall within its five minutes and stay quiet.
        QTest::newRow("Silence before a HIGH does not hold it")
            << QStringList{"s", "h1"} << QList<int>{0, 1} << QList<bool>{false, true};
    }

    void bell_rings_until_answered_or_muted()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, minutes);
        QFETCH(QList<bool>, ringing);
        DeskBell bell(std::chrono::minutes(5));
        // The bell is handed the time with each question, so minutes pass here without waiting.
        // Only differences count, and any starting point would do.
        const DeskBell::Time start{};
        for (int i = 0; i < steps.size(); ++i) {
            const DeskBell::Time now = start + std::chrono::minutes(minutes[i]);
            const QString step = steps[i];
            if (step.startsWith('h')) {
                bell.high_raised(step.mid(1).toStdString());
            } else if (step.startsWith('a')) {
                bell.answered(step.mid(1).toStdString());
            } else if (step == "s") {
                bell.silence(now);
            }
            QVERIFY2(bell.ringing(now) == ringing[i], qPrintable(QStringLiteral("step %1").arg(i)));
        }
    }

    // A HIGH opens its window, named for a screen reader, with the time,
    // the temperature and the person; the sound repeats until Acknowledge,
    // which hands the key and comment on and closes the window.
    void acknowledge_stops_the_sound_and_closes_the_window()
    {
        Alarms desk;
        desk.alarms.raise(high_at("gate-2", "uuid-1"));
        // A QPointer turns null when its object is deleted, which is how the test can later tell
        // that the window is really gone and not just hidden.
        QPointer<AlarmWindow> window = desk.alarms.window("uuid-1");
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->accessibleName(), QStringLiteral("HIGH at gate-2"));
        QStringList shown;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            shown << label->text();
        }
        // contains() on a string list compares whole entries, so each detail needs a label of its
        // own; "38.6" inside a longer text would not be found.
        for (const char* detail : {"14:03:07", "38.6", "Ana Ruiz"}) {
            QVERIFY2(shown.contains(detail), qPrintable(shown.join('|')));
        }
        QVERIFY(desk.alarms.ringing());
        QCOMPARE(desk.alarms.sounds_started(), 1);
        // The first sound starts within raise() itself, the second from the repeat, which must
        // come within three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(desk.alarms.sounds_started(), 2, 3000);

        window->findChild<QLineEdit*>("alarm_comment")->setText("guard sent");
        QTest::mouseClick(button(window, "acknowledge"), Qt::LeftButton);
        QCOMPARE(desk.answers, (QList<QPair<QString, QString>>{{"uuid-1", "guard sent"}}));
        QVERIFY(!desk.alarms.ringing());
        QTRY_VERIFY(window == nullptr);
        // Keeps the event loop running for 2.5 seconds, so that a repeat left going after the
        // answer has time to start a third sound and be counted.
        QTest::qWait(2500);
        QCOMPARE(desk.alarms.sounds_started(), 2);
        // The feed's echo of this desk's own acknowledgement changes nothing.
        desk.alarms.acknowledged("uuid-1");
        QVERIFY(desk.answers.size() == 1);
    }

    // Another desk acknowledged it: the window stays, says so, takes no
    // answer, and the sound stops; a HIGH still open elsewhere rings on.
    void acknowledgement_from_another_desk_marks_the_window()
    {
        Alarms desk;
        desk.alarms.raise(high_at("gate-1", "uuid-1", ""));
        desk.alarms.raise(high_at("gate-2", "uuid-2"));
        // This is the call for an answer that came through the feed. It must not emit acknowledge,
        // or this desk would answer the alarm a second time; the empty answers list below checks
        // that.
        desk.alarms.acknowledged("uuid-1");
        AlarmWindow* window = desk.alarms.window("uuid-1");
        QVERIFY(window->isVisible());
        QVERIFY(window->acknowledged());
        QCOMPARE(window->windowTitle(), QStringLiteral("HIGH at gate-1: Acknowledged"));
        QVERIFY(!button(window, "acknowledge")->isEnabled());
        QVERIFY(!button(window, "silence")->isEnabled());
        QVERIFY(desk.alarms.ringing());
        desk.alarms.acknowledged("uuid-2");
        QVERIFY(!desk.alarms.ringing());
        QVERIFY(desk.answers.isEmpty());
        // The person left out when unknown.
        QStringList shown;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            shown << label->text();
        }
        QVERIFY2(!shown.contains("Person"), qPrintable(shown.join('|')));
    }

    // Silence stops the repeats; the next HIGH sounds at once and repeats.
    void silence_mutes_until_a_new_high()
    {
        Alarms desk;
        desk.alarms.raise(high_at("gate-1", "uuid-1"));
        QTest::mouseClick(button(desk.alarms.window("uuid-1"), "silence"), Qt::LeftButton);
        QVERIFY(!desk.alarms.ringing());
        QTest::qWait(2500);
        QCOMPARE(desk.alarms.sounds_started(), 1);
        QVERIFY(desk.alarms.window("uuid-1")->isVisible());

        desk.alarms.raise(high_at("gate-3", "uuid-2"));
        QVERIFY(desk.alarms.ringing());
        // Compared without waiting, as the new HIGH has to sound inside raise(). The third sound
        // then shows that the repeats are running again.
        QCOMPARE(desk.alarms.sounds_started(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(desk.alarms.sounds_started(), 3, 3000);
    }

    // Offline and scanner alarms: a window and one sound, no Silence, none
    // while muted; acknowledged as a HIGH is. An alarm raised twice opens once.
    void quieter_alarms_sound_once()
    {
        Alarms desk;
        const DeskAlarm offline{DeskAlarm::Kind::offline, "offline:gate-4:2026-12-15T14:05:00Z", "gate-4", "14:05", {}, {}};
        const DeskAlarm scanner{DeskAlarm::Kind::scanner, "scanner:gate-5:2026-12-15T14:06:00Z", "gate-5", "14:06", {}, {}};
        desk.alarms.raise(offline);
        // The same key again, as a repeated report of one outage would have. It must add neither a
        // window nor a sound.
        desk.alarms.raise(offline);
        QCOMPARE(desk.desk.findChildren<AlarmWindow*>().size(), 1);
        AlarmWindow* window = desk.alarms.window(offline.key);
        QCOMPARE(window->accessibleName(), QStringLiteral("Offline at gate-4"));
        QVERIFY(button(window, "silence") == nullptr);
        QVERIFY(!desk.alarms.ringing());
        QTest::qWait(2500);
        QCOMPARE(desk.alarms.sounds_started(), 1);

        QTest::mouseClick(button(window, "acknowledge"), Qt::LeftButton);
        QCOMPARE(desk.answers.size(), 1);
        QCOMPARE(desk.answers[0].first, QString::fromStdString(offline.key));

        desk.alarms.raise(high_at("gate-1", "uuid-1"));
        QTest::mouseClick(button(desk.alarms.window("uuid-1"), "silence"), Qt::LeftButton);
        desk.alarms.raise(scanner);
        QCOMPARE(desk.alarms.window(scanner.key)->accessibleName(), QStringLiteral("Scanner disconnected at gate-5"));
        // One sound for the offline alarm and one for the HIGH make two. The scanner alarm arrives
        // during the mute and opens its window without a third.
        QCOMPARE(desk.alarms.sounds_started(), 2);
    }

    void week_is_monday_to_sunday_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("monday");
        QTest::addColumn<QString>("range");
        QTest::newRow("a Wednesday") << QDate(2026, 12, 9) << QDate(2026, 12, 7)
                                     << "2026-W50: 07-12-2026 to 13-12-2026";
        QTest::newRow("its Sunday") << QDate(2026, 12, 13) << QDate(2026, 12, 7)
                                    << "2026-W50: 07-12-2026 to 13-12-2026";
        // The numbering is that of ISO 8601, where a week belongs to the year that holds its
        // Thursday. The Thursday here is 2 January 2025, so Monday 30 December 2024 is already in
        // 2025-W01. In the next row it is 31 December 2026, so 2 January 2027 is still in
        // 2026-W53.
        QTest::newRow("week 1 starting in December") << QDate(2025, 1, 1) << QDate(2024, 12, 30)
                                                     << "2025-W01: 30-12-2024 to 05-01-2025";
        QTest::newRow("week 53 ending in January") << QDate(2027, 1, 2) << QDate(2026, 12, 28)
                                                   << "2026-W53: 28-12-2026 to 03-01-2027";
    }

    void week_is_monday_to_sunday()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, monday);
        QFETCH(QString, range);
        WeekDialog dialog(english_texts(), nullptr);
        // A date edit does not take a date past its maximum. Raising it keeps the table's dates in
        // range, whatever limit the dialog set and whatever day the test runs.
        dialog.findChild<QDateEdit*>("week_day")->setMaximumDate(QDate(2100, 1, 1));
        dialog.choose(day);
        QCOMPARE(dialog.monday(), monday);
        QCOMPARE(dialog.findChild<QLabel*>("week_range")->text(), range);
    }

    // Report: the week chosen goes to the report on a task of its own,
    // under a progress dialog; Cancel stops it and says nothing; a written
    // workbook is named, a failure said in a box.
    void report_runs_under_the_progress_dialog()
    {
        WorkingFolder folder;
        DeskFeed feed("host=/nonexistent dbname=site", "desk-1", 10s);
        AlarmSound sound(false, nullptr);
        // Atomic because the test and the report's task use them at the same time. They are
        // declared before the window, as is everything else the report function captures, so they
        // outlive it.
        std::atomic<bool> release{false};
        std::atomic<int> runs{0};
        QDate asked;
        DeskWindow window(english_texts(), feed, &sound, std::chrono::minutes(5),
                          [&](QDate monday, BackgroundTask& task) -> std::string {
                              // Written before runs is raised and read by the test only after it
                              // has seen runs at 1, so the plain QDate needs no lock. Keep that
                              // order.
                              asked = monday;
                              ++runs;
                              task.report(1, 4);
                              // Holds the task in mid-run so that the progress dialog can be
                              // examined. It ends by Cancel in the first run; once release is set,
                              // later runs pass straight through.
                              while (!release && !task.cancelled()) {
                                  QThread::msleep(5);
                              }
                              if (monday.year() == 1999) {
                                  throw std::runtime_error("disk full");
                              }
                              return "data_log/site_week_2026-W50.xlsx";
                          });
        window.show();
        // The click must return with the week dialog still open. A dialog run by exec() would
        // block here, and the lines that fill it in would never be reached.
        QTest::mouseClick(button(&window, "report"), Qt::LeftButton);
        auto* dialog = window.findChild<QDialog*>("week_dialog");
        QVERIFY(dialog != nullptr);
        dialog->findChild<QDateEdit*>("week_day")->setMaximumDate(QDate(2100, 1, 1));
        // The cast is unchecked, so the object named "week_dialog" has to be a WeekDialog. The
        // 10th is a Thursday, and the report must be asked for Monday the 7th.
        static_cast<WeekDialog*>(dialog)->choose(QDate(2026, 12, 10));
        QTest::mouseClick(button(dialog, "write"), Qt::LeftButton);
        QTRY_COMPARE(runs.load(), 1);
        auto* progress = window.findChild<QProgressDialog*>("report_progress");
        QVERIFY(progress != nullptr);
        QTRY_COMPARE(progress->labelText(), QStringLiteral("1 / 4"));
        // Report stays disabled while the task runs, so a second one cannot be started from the
        // button; its coming back on is the sign that the task has ended.
        QVERIFY(!button(&window, "report")->isEnabled());
        {
            BoxAnswerer boxes;
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            QTRY_VERIFY(button(&window, "report")->isEnabled());
            // The cancelled function still returns a file name, so a box could follow shortly
            // after the button is enabled. The wait gives it time to appear and be counted.
            QTest::qWait(50);
            QVERIFY(boxes.boxes.isEmpty());
        }
        QCOMPARE(asked, QDate(2026, 12, 7));

        BoxAnswerer boxes;
        release = true;
        // Starts the task directly with a Monday, passing over the week dialog already tested
        // above.
        window.start_report(QDate(2026, 12, 7));
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Report written: data_log/site_week_2026-W50.xlsx"));
        // The year 1999 makes the report function throw. The box gives a fixed sentence, and the
        // exception's own "disk full" does not appear in it.
        window.start_report(QDate(1999, 1, 4));
        QTRY_COMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("The report could not be written"));
    }
};

// The application object must exist before any widget is made. qExec() returns the number of
// failed tests, which becomes the exit code, so zero means that all passed.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestDeskWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_desk_windows.moc"
