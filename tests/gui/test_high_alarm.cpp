#include <QLabel>
#include <QtTest>

#include <atomic>
#include <thread>

#include "cerr_capture.h"
#include "gui/sound/alarm_sound.h"
#include "gui/console/dashboard_view.h"
#include "gui/console/gui_dashboard.h"
#include "gui/console/high_alarm.h"
#include "gui/console/readings_table.h"
#include "working_folder.h"

Q_DECLARE_METATYPE(ReadingStatus)

namespace {

// The one line when no sound can be played: a build without a player says
// so at start-up instead.
#if defined(KELVARO_BUILT_WITH_SOUND) || defined(_WIN32)
const QString no_output_line = QStringLiteral("Kelvaro: no audio output; the HIGH alarm only blinks\n");
#else
const QString no_output_line = QStringLiteral("Kelvaro: built without sound; the HIGH alarm only blinks\n");
#endif

VisibleCells cells_of(const char* status)
{
    return {"GUEST", "NAME", "CONTACT", "38.5°C", status, "08:00:00", "05-03-2026"};
}

// The console's dashboard with its alarm, as start-up builds it.
struct AlarmedDashboard {
    explicit AlarmedDashboard(bool sound_wanted = true) : sound(new AlarmSound(sound_wanted, &view)) {}

    QObject gui_context;
    DashboardView view{english_texts(), QImage(16, 16, QImage::Format_RGB32), 1366, nullptr};
    AlarmSound* sound;
    HighAlarm* alarm = new HighAlarm(view.latest_field(), sound);
    GuiDashboard dashboard{&gui_context, &view, alarm};

    // As a reader records: from a thread of its own, waiting for the GUI.
    void record(ReadingStatus status, const char* word)
    {
        std::atomic<bool> done{false};
        std::thread reader([&] {
            dashboard.show_reading({"38.5", status, 1, cells_of(word), std::nullopt, ""});
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 1000);
        reader.join();
    }
};

}  // namespace

class TestHighAlarm : public QObject {
    Q_OBJECT

private slots:
    void sound_setting_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("no file") << QByteArray() << true;
        QTest::newRow("off") << QByteArray("[alarm]\nsound=off\n") << false;
        QTest::newRow("OFF among other keys")
            << QByteArray("[link]\nport=/dev/ttyUSB0\n[alarm]\nsound=OFF\n") << false;
        QTest::newRow("on") << QByteArray("[alarm]\nsound=on\n") << true;
        QTest::newRow("off under another group") << QByteArray("[link]\nsound=off\n") << true;
    }

    void sound_setting()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, wanted);
        WorkingFolder folder;
        if (!ini.isNull()) {
            QFile file(folder.file("kelvaro.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        QCOMPARE(alarm_sound_wanted(folder.file("kelvaro.ini")), wanted);
    }

#ifndef _WIN32
    // The test runs without a sound server (see main): one line says so,
    // the frame blinks all the same, for 5 seconds from the latest HIGH,
    // and readings go on being listed. The field keeps its text and colours.
    void high_reading_blinks_without_audio_output()
    {
        CerrCapture cerr;
        AlarmedDashboard console;
        QCOMPARE(cerr.text(), no_output_line);
        QVERIFY(!console.sound->audible());

        for (auto [status, word] : {std::pair{ReadingStatus::low, "LOW"}, std::pair{ReadingStatus::normal, "NORMAL"},
                                    std::pair{ReadingStatus::slight, "SLIGHT"}}) {
            console.record(status, word);
            QVERIFY2(!console.alarm->blinking(), word);
        }
        const QLabel* field = console.view.latest_field();
        console.record(ReadingStatus::high, "HIGH");
        QCOMPARE(field->text(), QStringLiteral("38.5"));
        QVERIFY2(field->styleSheet().startsWith("color: #ff0000; background-color: white;"),
                 qPrintable(field->styleSheet()));
        QVERIFY(console.alarm->blinking());
        QVERIFY(console.alarm->frame_shown());
        QTRY_VERIFY_WITH_TIMEOUT(!console.alarm->frame_shown(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(console.alarm->frame_shown(), 1000);

        console.record(ReadingStatus::high, "HIGH");
        QCOMPARE(console.view.table().topLevelItemCount(), 5);
        QVERIFY(console.alarm->blinking());

        QTRY_VERIFY_WITH_TIMEOUT(!console.alarm->blinking(), 6000);
        QVERIFY(!console.alarm->frame_shown());
        QCOMPARE(cerr.text(), no_output_line);
        QCOMPARE(console.sound->plays_started(), 0);
    }
#else
    // Windows plays on whatever output there is when the alarm sounds, so a
    // HIGH reading starts the player even where there is none now (Wine
    // here may have none: then one line says so). Readings go on being
    // listed while it plays.
    void high_reading_starts_the_windows_player()
    {
        CerrCapture cerr;
        AlarmedDashboard console;
        QVERIFY(cerr.text().isEmpty() || cerr.text() == no_output_line);
        QVERIFY(console.sound->audible());

        console.record(ReadingStatus::normal, "NORMAL");
        QCOMPARE(console.sound->plays_started(), 0);
        console.record(ReadingStatus::high, "HIGH");
        QCOMPARE(console.sound->plays_started(), 1);
        QVERIFY(console.alarm->blinking());
        console.record(ReadingStatus::high, "HIGH");
        console.record(ReadingStatus::normal, "NORMAL");
        QCOMPARE(console.sound->plays_started(), 2);
        QCOMPARE(console.view.table().topLevelItemCount(), 4);
    }
#endif

    // sound=off: no player, no line; the frame blinks and readings go on.
    void sound_off_only_blinks()
    {
        CerrCapture cerr;
        AlarmedDashboard console(false);
        QVERIFY(!console.sound->audible());

        console.record(ReadingStatus::high, "HIGH");
        QVERIFY(console.alarm->blinking());
        console.record(ReadingStatus::normal, "NORMAL");

        QCOMPARE(console.sound->plays_started(), 0);
        QCOMPARE(console.view.table().topLevelItemCount(), 2);
        QCOMPARE(cerr.text(), QString());
    }

    // The next person measured within the 5 seconds: only another HIGH
    // keeps the frame.
    void next_reading_within_the_alarm_data()
    {
        QTest::addColumn<ReadingStatus>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("blinking");
        QTest::newRow("LOW") << ReadingStatus::low << "LOW" << false;
        QTest::newRow("NORMAL") << ReadingStatus::normal << "NORMAL" << false;
        QTest::newRow("SLIGHT") << ReadingStatus::slight << "SLIGHT" << false;
        QTest::newRow("HIGH") << ReadingStatus::high << "HIGH" << true;
    }

    void next_reading_within_the_alarm()
    {
        QFETCH(ReadingStatus, status);
        QFETCH(QString, word);
        QFETCH(bool, blinking);
        CerrCapture cerr;
        AlarmedDashboard console(false);
        console.record(ReadingStatus::high, "HIGH");
        QVERIFY(console.alarm->frame_shown());

        console.record(status, qPrintable(word));

        QCOMPARE(console.alarm->blinking(), blinking);
        // Hidden at once and for good, not at the next blink.
        QCOMPARE(console.alarm->frame_shown(), blinking);
        QTest::qWait(600);
        QCOMPARE(console.alarm->blinking(), blinking);
        if (!blinking) {
            QVERIFY(!console.alarm->frame_shown());
        }
    }
};

int main(int argc, char** argv)
{
    // No sound server to reach: the PC without audio output.
    qputenv("PULSE_SERVER", "unix:/nonexistent/kelvaro-test");
    QApplication application(argc, argv);
    TestHighAlarm test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_high_alarm.moc"
