#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "desk/desk_feed.h"
#include "editions/qt_text.h"
#include "gui/common/background_task.h"
#include "gui/desk/desk_alarms.h"
#include "gui/desk/desk_bell.h"
#include "gui/desk/desk_tile.h"
#include "gui/desk/desk_wall.h"
#include "gui/desk/desk_window.h"
#include "gui/desk/week_dialog.h"
#include "gui/sound/alarm_sound.h"
#include "readings/reading_status.h"
#include "message_boxes.h"
#include "working_folder.h"

// The desk's windows fed with tile states and alarms as the feed hands them
// on; the feed itself against a real server is the site tests' part.
namespace {

using namespace std::chrono_literals;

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

DeskAlarm high_at(const std::string& console, const std::string& key, const std::string& person = "Ana Ruiz")
{
    return {DeskAlarm::Kind::high, key, console, "14:03:07", "38.6", person};
}

QColor background(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window);
}

QLabel* line(const DeskTile* tile, const char* name)
{
    return tile->findChild<QLabel*>(name);
}

QPushButton* button(const QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(name);
}

// WCAG 2's relative luminance and contrast ratio, from 1 to 21.
double luminance(const QColor& colour)
{
    const auto linear = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& one, const QColor& other)
{
    const double first = luminance(one);
    const double second = luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The pixel of the area that stands out most from background: a text's own
// colour, where its strokes cover whole pixels.
QColor strongest(const QImage& image, const QRect& area, const QColor& background)
{
    QColor found = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (contrast(pixel, background) > contrast(found, background)) {
                found = pixel;
            }
        }
    }
    return found;
}

// The alarms with a sound that cannot be heard here, as the desk builds them.
struct Alarms {
    QWidget desk;
    AlarmSound* sound = new AlarmSound(false, &desk);
    DeskAlarms alarms{english_texts(), sound, std::chrono::minutes(5), &desk};
    QList<QPair<QString, QString>> answers;

    Alarms()
    {
        QObject::connect(&alarms, &DeskAlarms::acknowledge, &desk,
                         [this](const QString& key, const QString& comment) { answers.append({key, comment}); });
    }
};

}  // namespace

class TestDeskWindows : public QObject {
    Q_OBJECT

private slots:
    void last_reading_stands_out_on_every_tile_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("high_open");
        QTest::addColumn<QString>("class_colour");
        const std::array<std::pair<const char*, std::pair<bool, bool>>, 3> tiles{
            {{"white", {true, false}}, {"red", {true, true}}, {"grey", {false, true}}}};
        for (const auto& [tile_name, state] : tiles) {
            for (const ReadingStatus status : all_statuses) {
                const QString colour = qtext(status_colour(status));
                QTest::addRow("%s tile, %s line", tile_name, qPrintable(colour))
                    << state.first << state.second << colour;
            }
        }
    }

    // The last reading's line, in its class colour, is told from the tile
    // around it and read on it at WCAG AA's 4.5:1 whatever the tile's
    // colour: measured on the tile as drawn.
    void last_reading_stands_out_on_every_tile()
    {
        QFETCH(bool, live);
        QFETCH(bool, high_open);
        QFETCH(QString, class_colour);
        DeskTile tile(english_texts(), nullptr);
        TileState state = ::tile("gate-1");
        state.last->color = class_colour.toStdString();
        state.high_open = high_open;
        tile.show_state(state, QDateTime(QDate(2026, 12, 15), QTime(14, 15)));
        tile.set_live(live);
        tile.resize(400, 320);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const QImage image = tile.grab().toImage();
        const QRect line_area = line(&tile, "tile_last")->geometry();

        const QColor tile_colour = image.pixelColor(tile.width() / 2, tile.height() - 6);
        QCOMPARE(tile_colour, background(&tile));
        const QColor edge = image.pixelColor(line_area.left(), line_area.center().y());
        const QColor line_colour = image.pixelColor(line_area.left() + 5, line_area.top() + 4);
        QCOMPARE(line_colour, QColor(class_colour));
        const QColor letters = strongest(image, line_area.adjusted(5, 5, -5, -5), line_colour);
        QVERIFY2(contrast(edge, tile_colour) >= 4.5,
                 qPrintable(QString("edge %1 on tile %2").arg(edge.name(), tile_colour.name())));
        QVERIFY2(contrast(letters, line_colour) >= 4.5,
                 qPrintable(QString("letters %1 on %2").arg(letters.name(), line_colour.name())));
    }

    void wall_reads_from_a_distance_data()
    {
        QTest::addColumn<int>("consoles");
        QTest::addColumn<bool>("spanish");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("twelve") << 12 << false;
        QTest::newRow("twenty-four") << 24 << false;
        QTest::newRow("twenty-four, Spanish") << 24 << true;
    }

    // At 1920x1080, the window maximized under a title bar and a panel: the
    // name and the state twice their former size (1.4 and 1 times the
    // desktop's font), the tiles filling the wall, none cut and nothing to
    // scroll, with the longest sentences a tile may show.
    void wall_reads_from_a_distance()
    {
        QFETCH(int, consoles);
        QFETCH(bool, spanish);
        const EditionTexts& texts = spanish ? spanish_texts() : english_texts();
        DeskFeed feed("host=/nonexistent dbname=site", "desk-1", 10s);
        AlarmSound sound(false, nullptr);
        DeskWindow window(texts, feed, &sound, std::chrono::minutes(5),
                          [](QDate, BackgroundTask&) { return std::string(); });
        window.resize(1920, 1080 - 60);
        window.show();
        std::vector<TileState> states;
        for (int i = 1; i <= consoles; ++i) {
            TileState state = tile(QStringLiteral("Entrance %1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            state.presence = Presence::offline;
            state.since = std::chrono::hours(26);
            state.link = ScannerLink::disconnected;
            state.waiting = 1234;
            state.last = LastReading{"14:03:07", "SLIGHT", "37.6", "#fffc00"};
            state.today = {1234, 12, 1100, 100, 22};
            states.push_back(state);
        }
        window.wall().show_tiles(states, QDateTime(QDate(2026, 12, 15), QTime(14, 15)));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();

        const auto* scroll = window.findChild<QScrollArea*>();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        const QRect viewport = scroll->viewport()->rect();
        QRect covered;
        const double desktop = QApplication::font().pointSizeF();
        for (DeskTile* each : window.wall().tiles()) {
            const QRect shown(each->mapTo(scroll->viewport(), QPoint(0, 0)), each->size());
            QVERIFY2(viewport.contains(shown), qPrintable(each->accessibleName()));
            covered |= shown;
            QVERIFY(line(each, "tile_name")->font().pointSizeF() >= 2 * 1.4 * desktop);
            QVERIFY(line(each, "tile_presence")->font().pointSizeF() >= 2 * desktop);
            for (const QLabel* text : each->findChildren<QLabel*>()) {
                const int needed = text->wordWrap() ? text->heightForWidth(text->width()) : text->sizeHint().height();
                QVERIFY2(text->height() >= needed && text->width() >= text->minimumSizeHint().width(),
                         qPrintable(text->objectName() + ": " + text->text()));
            }
            QVERIFY2(line(each, "tile_name")->width() >= line(each, "tile_name")->sizeHint().width(),
                     qPrintable(each->accessibleName()));
        }
        QVERIFY(covered.width() >= viewport.width() * 9 / 10);
        QVERIFY(covered.height() >= viewport.height() * 9 / 10);
    }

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
        fresh.last.reset();
        fresh.today = {};
        const QDateTime now(QDate(2026, 12, 15), QTime(14, 15));
        wall.show_tiles({tile("gate-1"), waiting, fresh}, now);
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
        stopped.since = std::chrono::minutes(12);
        stopped.stopped_at = "14:03";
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
        old.since = std::chrono::hours(26);
        const QDateTime now(QDate(2026, 12, 15), QTime(14, 15));
        wall.show_tiles({old}, now);
        DeskTile* first = wall.tiles()[0];
        QCOMPARE(line(first, "tile_presence")->text(), QStringLiteral("offline since 14-12 12:15"));
        // Never heard from: no time to tell.
        old.since.reset();
        wall.show_tiles({old}, now);
        QCOMPARE(line(first, "tile_presence")->text(), QStringLiteral("offline"));

        wall.show_tiles({tile("gate-0"), tile("gate-1")}, now);
        QCOMPARE(wall.tiles().size(), std::size_t(2));
        QCOMPARE(wall.tiles()[1], first);
        QCOMPARE(first->accessibleDescription().left(7), QStringLiteral("online,"));
        QCOMPARE(wall.tiles()[0]->accessibleName(), QStringLiteral("gate-0"));

        wall.show_tiles({tile("gate-1")}, now);
        QCOMPARE(wall.tiles().size(), std::size_t(1));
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

        wall.set_reachable(true, {});
        QVERIFY(!wall.banner()->isVisible());
        QVERIFY(wall.tiles()[2]->isEnabled());
        QCOMPARE(background(wall.tiles()[1]), QColor(0xff, 0x30, 0x30));
    }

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
        QTest::newRow("mute lasts five minutes")
            << QStringList{"h1", "s", "-", "-"} << QList<int>{0, 1, 5, 6} << QList<bool>{true, false, false, true};
        QTest::newRow("new HIGH breaks the mute")
            << QStringList{"h1", "s", "h2", "a2"} << QList<int>{0, 1, 2, 3} << QList<bool>{true, false, true, true};
        QTest::newRow("Silence before a HIGH does not hold it")
            << QStringList{"s", "h1"} << QList<int>{0, 1} << QList<bool>{false, true};
    }

    void bell_rings_until_answered_or_muted()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, minutes);
        QFETCH(QList<bool>, ringing);
        DeskBell bell(std::chrono::minutes(5));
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
    // the temperature and the person; Acknowledge hands the key and comment
    // on, and the window waits for the server, ringing on and refusing to
    // close. Recorded, the window closes and the sound stops; refused, it
    // says why and Acknowledge works again.
    void acknowledge_waits_for_the_server_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::newRow("recorded") << true;
        QTest::newRow("refused") << false;
    }
    void acknowledge_waits_for_the_server()
    {
        QFETCH(bool, recorded);
        Alarms desk;
        desk.alarms.raise(high_at("gate-2", "uuid-1"));
        QPointer<AlarmWindow> window = desk.alarms.window("uuid-1");
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->accessibleName(), QStringLiteral("HIGH at gate-2"));
        QStringList shown;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            shown << label->text();
        }
        for (const char* detail : {"14:03:07", "38.6", "Ana Ruiz"}) {
            QVERIFY2(shown.contains(detail), qPrintable(shown.join('|')));
        }
        QVERIFY(desk.alarms.ringing());
        QCOMPARE(desk.alarms.sounds_started(), 1);

        auto* status = window->findChild<QLabel*>("alarm_status");
        QVERIFY(!status->isVisible());
        window->findChild<QLineEdit*>("alarm_comment")->setText("guard sent");
        QTest::mouseClick(button(window, "acknowledge"), Qt::LeftButton);
        QCOMPARE(desk.answers, (QList<QPair<QString, QString>>{{"uuid-1", "guard sent"}}));
        QVERIFY(desk.alarms.acknowledging());
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Acknowledging…"));
        QCOMPARE(window->accessibleDescription(), QStringLiteral("Acknowledging…"));
        QVERIFY(!button(window, "acknowledge")->isEnabled());
        QVERIFY(button(window, "silence")->isEnabled());
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(desk.alarms.ringing());
        QTRY_COMPARE_WITH_TIMEOUT(desk.alarms.sounds_started(), 2, 3000);

        if (recorded) {
            desk.alarms.acknowledged("uuid-1");
            QVERIFY(!desk.alarms.ringing());
            QVERIFY(!desk.alarms.acknowledging());
            QTRY_VERIFY(window == nullptr);
            QTest::qWait(2500);
            QCOMPARE(desk.alarms.sounds_started(), 2);
            QCOMPARE(desk.answers.size(), 1);
            return;
        }
        desk.alarms.refused("uuid-1", "permission denied");
        QVERIFY(!desk.alarms.acknowledging());
        QCOMPARE(status->text(), QStringLiteral("Not acknowledged: permission denied"));
        QCOMPARE(window->accessibleDescription(), status->text());
        QVERIFY(desk.alarms.ringing());
        QVERIFY(!window->acknowledged());
        QVERIFY(button(window, "acknowledge")->isEnabled());
        QVERIFY(window->findChild<QLineEdit*>("alarm_comment")->isEnabled());
        QTest::mouseClick(button(window, "acknowledge"), Qt::LeftButton);
        QCOMPARE(desk.answers.size(), 2);
        QCOMPARE(status->text(), QStringLiteral("Acknowledging…"));
    }

    // While an acknowledgement waits, the desk's window does not close and
    // says why, once however often it is asked; once answered, it closes.
    void desk_stays_open_while_an_acknowledgement_waits()
    {
        DeskFeed feed("host=/nonexistent dbname=site", "desk-1", 10s);
        AlarmSound sound(false, nullptr);
        DeskWindow window(english_texts(), feed, &sound, std::chrono::minutes(5),
                          [](QDate, BackgroundTask&) -> std::string { return {}; });
        window.show();
        window.alarms().raise(high_at("gate-2", "uuid-1"));
        QTest::mouseClick(button(window.alarms().window("uuid-1"), "acknowledge"), Qt::LeftButton);
        QVERIFY(!window.close());
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        const QList<QMessageBox*> said = window.findChildren<QMessageBox*>("close_refused");
        QCOMPARE(said.size(), 1);
        QVERIFY(said[0]->isVisible());
        QCOMPARE(said[0]->text(), QStringLiteral("An acknowledgement is waiting for the site's server: the desk "
                                                 "stays open until the server has recorded it"));
        window.alarms().acknowledged("uuid-1");
        QVERIFY(window.close());
    }

    // Another desk acknowledged it: the window stays, says so, takes no
    // answer, and the sound stops; a HIGH still open elsewhere rings on.
    void acknowledgement_from_another_desk_marks_the_window()
    {
        Alarms desk;
        desk.alarms.raise(high_at("gate-1", "uuid-1", ""));
        desk.alarms.raise(high_at("gate-2", "uuid-2"));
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
        std::atomic<bool> release{false};
        std::atomic<int> runs{0};
        QDate asked;
        DeskWindow window(english_texts(), feed, &sound, std::chrono::minutes(5),
                          [&](QDate monday, BackgroundTask& task) -> std::string {
                              asked = monday;
                              ++runs;
                              task.report(1, 4);
                              while (!release && !task.cancelled()) {
                                  QThread::msleep(5);
                              }
                              if (monday.year() == 1999) {
                                  throw std::runtime_error("disk full");
                              }
                              return "data_log/site_week_2026-W50.xlsx";
                          });
        window.show();
        QTest::mouseClick(button(&window, "report"), Qt::LeftButton);
        auto* dialog = window.findChild<QDialog*>("week_dialog");
        QVERIFY(dialog != nullptr);
        dialog->findChild<QDateEdit*>("week_day")->setMaximumDate(QDate(2100, 1, 1));
        static_cast<WeekDialog*>(dialog)->choose(QDate(2026, 12, 10));
        QTest::mouseClick(button(dialog, "write"), Qt::LeftButton);
        QTRY_COMPARE(runs.load(), 1);
        auto* progress = window.findChild<QProgressDialog*>("report_progress");
        QVERIFY(progress != nullptr);
        QTRY_COMPARE(progress->labelText(), QStringLiteral("1 / 4"));
        QVERIFY(!button(&window, "report")->isEnabled());
        {
            BoxAnswerer boxes;
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            QTRY_VERIFY(button(&window, "report")->isEnabled());
            QTest::qWait(50);
            QVERIFY(boxes.boxes.isEmpty());
        }
        QCOMPARE(asked, QDate(2026, 12, 7));

        BoxAnswerer boxes;
        release = true;
        window.start_report(QDate(2026, 12, 7));
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Report written: data_log/site_week_2026-W50.xlsx"));
        window.start_report(QDate(1999, 1, 4));
        QTRY_COMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("The report could not be written: disk full"));
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestDeskWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_desk_windows.moc"
