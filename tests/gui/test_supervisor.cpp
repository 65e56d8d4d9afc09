// The supervisor's PIN in front of the guarded entries of a whole console:
// asked while locked, not while open, open for a while only, refusing after
// five wrong PINs even across a restart, and never kept in the clear.
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "app/console.h"
#include "cerr_capture.h"
#include "editions/qt_text.h"
#include "gui/pin_dialog.h"
#include "gui/readings_table.h"
#include "gui/supervisor.h"
#include "readings/store.h"
#include "supervisor/pin_hash.h"
#include "supervisor_steps.h"
#include "working_folder.h"
#ifdef WITH_FAKE_SCANNER
#include "reader_rig.h"
#endif

Q_DECLARE_METATYPE(std::string_view EditionTexts::*)

namespace {

using namespace std::chrono_literals;

const std::string the_pin = "7305";
constexpr int check_ms = 15000;

const EditionTexts& edition(const QString& name)
{
    return name == "sp" ? spanish_texts() : english_texts();
}

void write_roles(const WorkingFolder& folder, const std::string& hash)
{
    folder.write_file("kelvaro.ini", QByteArray("[roles]\nsupervisor_pin=") + hash.c_str() + "\n");
}

// Every visible top-level window but the main window and the PIN dialog,
// and every file dialog shown meanwhile (Open Log's waits for an answer).
class Opened : public QObject {
public:
    explicit Opened(QWidget* main_window) : main_window_(main_window)
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ++file_dialogs_;
                dialog->reject();
            }
        });
        timer_.start(20);
    }

    int count() const
    {
        int windows = file_dialogs_ + (main_window_->isVisible() ? 0 : 1);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != main_window_ && widget->isVisible() && widget->objectName() != "pin_dialog"
                && !qobject_cast<QFileDialog*>(widget)) {
                ++windows;
            }
        }
        return windows;
    }

private:
    QWidget* main_window_;
    QTimer timer_;
    int file_dialogs_ = 0;
};

bool folder_holds(const QString& folder, const QByteArray& text)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            return true;
        }
    }
    return false;
}

}  // namespace

class TestSupervisor : public QObject {
    Q_OBJECT

    std::string hash_;

private slots:
    void initTestCase() { hash_ = hash_pin(the_pin); }

    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
    }

    void guarded_entry_asks_only_while_locked_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<std::string_view EditionTexts::*>("entry");
        for (const char* name : {"en", "sp"}) {
            const auto row = [name](const char* entry_name, std::string_view EditionTexts::*entry) {
                QTest::addRow("%s %s", name, entry_name) << QString(name) << entry;
            };
            row("COM", &EditionTexts::menu_com);
            row("Device Configuration", &EditionTexts::menu_device_configuration);
            row("Wifi Configuration", &EditionTexts::menu_wifi_configuration);
            row("Export", &EditionTexts::menu_export);
            row("Open Log", &EditionTexts::menu_open_log);
            row("Supervisor PIN", &EditionTexts::menu_supervisor_pin);
            row("Exit", &EditionTexts::menu_exit);
        }
    }

    void guarded_entry_asks_only_while_locked()
    {
        QFETCH(QString, edition);
        QFETCH(std::string_view EditionTexts::*, entry);
        const EditionTexts& texts = ::edition(edition);
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_);
        Console console(texts, 1366);
        console.window().show();
        Opened opened(&console.window());
        QAction* action = menu_entry(console, texts.*entry);
        QVERIFY(action);

        action->trigger();
        // Exit's comes once the close request has been answered.
        QTRY_VERIFY(pin_dialog());
        QDialog* dialog = pin_dialog();
        QVERIFY(dialog->isModal());
        QCOMPARE(opened.count(), 0);
        give_pin(dialog, "0000");
        QTRY_COMPARE_WITH_TIMEOUT(pin_status(dialog), qtext(texts.pin_wrong), check_ms);
        QCOMPARE(opened.count(), 0);
        give_pin(dialog, the_pin);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, check_ms);
        QVERIFY(console.supervisor().unlocked());
        if (entry == &EditionTexts::menu_exit) {
            return;
        }
        action->trigger();
        QVERIFY(!pin_dialog());
        QTRY_COMPARE(opened.count(), 2);
    }

#ifdef WITH_FAKE_SCANNER
    // The lock never touches the reader: bursts are stored and listed
    // while the dialog waits for a PIN.
    void readings_are_stored_while_the_pin_dialog_is_open()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_);
        Console console(english_texts(), 1366);
        console.window().show();
        FakeScanner fake;
        console.link().start(fake.path());
        QVERIFY(QTest::qWaitFor([&] { return fake.wait_for(READ_REQUEST, 1ms); }, timeout_ms));
        menu_entry(console, "Export")->trigger();
        QVERIFY(pin_dialog());
        const auto* mac = console.view().findChild<QLabel*>("macshow1");
        for (long long stored = 1; stored <= 3; ++stored) {
            QVERIFY(fake.send(bytes(burst)));
            QTRY_COMPARE_WITH_TIMEOUT(row_count(), stored, timeout_ms);
            // The reader drops what waits after a burst: the next is sent once it reads again.
            QVERIFY(past_last_burst(fake, [mac] { return mac->text(); }));
        }
        QTRY_COMPARE(console.view().table().topLevelItemCount(), 3);
        QVERIFY(pin_dialog());
        fake.hang_up();
    }
#endif

    void nothing_asks_without_a_pin()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        console.window().show();
        Opened opened(&console.window());
        menu_entry(console, "Export")->trigger();
        QVERIFY(!pin_dialog());
        QCOMPARE(opened.count(), 1);
        menu_entry(console, "Exit")->trigger();
        QVERIFY(!console.window().isVisible());
    }

    // Lock closes History at once; the time up does the same by itself.
    void lock_closes_history_and_asks_again()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_);
        Console console(english_texts(), 1366);
        console.window().show();
        Opened opened(&console.window());
        menu_entry(console, "Export")->trigger();
        give_pin(pin_dialog(), the_pin);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, check_ms);

        menu_entry(console, "Lock")->trigger();
        QTRY_COMPARE(opened.count(), 0);
        menu_entry(console, "Export")->trigger();
        QVERIFY(pin_dialog());
    }

    void unlock_expires()
    {
        WorkingFolder folder;
        QWidget main_window;
        SupervisorSettings settings;
        settings.pin_hash = hash_;
        settings.unlock_for = 300ms;
        const AuditTrail audit;
        Supervisor supervisor(english_texts(), &main_window, "kelvaro.ini", settings, audit);
        QWidget history(&main_window, Qt::Window);
        connect(&supervisor, &Supervisor::locked, &history, &QWidget::close);
        int runs = 0;
        supervisor.run_unlocked([&] { ++runs; });
        give_pin(pin_dialog(), the_pin);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, check_ms);
        history.show();
        supervisor.run_unlocked([&] { ++runs; });
        QCOMPARE(runs, 2);

        QTRY_VERIFY_WITH_TIMEOUT(!history.isVisible(), 5000);
        QVERIFY(!supervisor.unlocked());
        supervisor.run_unlocked([&] { ++runs; });
        QVERIFY(pin_dialog());
        QCOMPARE(runs, 2);
    }

    void five_wrong_pins_lock_out_across_a_restart()
    {
        WorkingFolder folder;
        write_roles(folder, hash_);
        QWidget main_window;
        const AuditTrail audit;
        auto supervisor = std::make_unique<Supervisor>(english_texts(), &main_window, "kelvaro.ini",
                                                       read_supervisor_settings("kelvaro.ini", std::cerr), audit);
        supervisor->run_unlocked([] {});
        QDialog* dialog = pin_dialog();
        for (int wrong = 1; wrong <= 5; ++wrong) {
            give_pin(dialog, "1111");
            QTRY_VERIFY_WITH_TIMEOUT(pin_status(dialog) != qtext(english_texts().pin_checking), check_ms);
        }
        QVERIFY2(pin_status(dialog).startsWith("Too many wrong PINs: try again in "), qPrintable(pin_status(dialog)));
        QVERIFY(!dialog->findChild<QPushButton*>("pin_ok")->isEnabled());
        dialog->close();
        supervisor.reset();

        // Started again: still refused, the right PIN included.
        Supervisor again(english_texts(), &main_window, "kelvaro.ini",
                         read_supervisor_settings("kelvaro.ini", std::cerr), audit);
        QVERIFY(again.refusal_left() > 50s);
        again.run_unlocked([] {});
        dialog = pin_dialog();
        QVERIFY(dialog);
        QVERIFY(pin_status(dialog).startsWith("Too many wrong PINs"));
        QVERIFY(!dialog->findChild<QPushButton*>("pin_ok")->isEnabled());
        std::optional<PinAnswer> answer;
        again.check_pin(dialog, the_pin, [&](PinAnswer given) { answer = given; });
        QCOMPARE(answer, PinAnswer::refused);
        QVERIFY(!again.unlocked());
    }

    void damaged_hash_keeps_every_entry_locked()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_.substr(0, hash_.size() - 5));
        CerrCapture cerr;
        Console console(english_texts(), 1366);
        QVERIFY2(cerr.text().contains("[roles] supervisor_pin= is no Argon2id hash"), qPrintable(cerr.text()));
        QVERIFY(!cerr.text().contains("$argon2id"));
        console.window().show();
        Opened opened(&console.window());
        menu_entry(console, "COM")->trigger();
        QDialog* dialog = pin_dialog();
        QVERIFY(dialog);
        QCOMPARE(pin_status(dialog), QStringLiteral("The PIN in kelvaro.ini is damaged"));
        QVERIFY(!dialog->findChild<QPushButton*>("pin_ok")->isEnabled());
        QCOMPARE(opened.count(), 0);
    }

    // Set from the menu with no PIN, then changed: the current one first,
    // the new one twice; no PIN is left in the clear in the working folder.
    void pin_set_and_changed_from_the_menu()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        console.window().show();
        const EditionTexts& texts = english_texts();
        const auto change_dialog = [] {
            return qobject_cast<QDialog*>(QApplication::activeModalWidget());
        };
        const auto fill = [](QDialog* dialog, const char* name, const char* text) {
            dialog->findChild<QLineEdit*>(name)->setText(text);
        };
        menu_entry(console, "Supervisor PIN")->trigger();
        QDialog* dialog = change_dialog();
        QVERIFY(dialog && dialog->objectName() == "pin_change_dialog");
        QVERIFY(!dialog->findChild<QLineEdit*>("current_pin"));
        fill(dialog, "new_pin", "123");
        fill(dialog, "new_pin_again", "123");
        QTest::mouseClick(dialog->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
        QCOMPARE(pin_status(dialog), qtext(texts.pin_too_short));
        fill(dialog, "new_pin", "first-PIN-4711");
        fill(dialog, "new_pin_again", "first-PIN-4712");
        QTest::mouseClick(dialog->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
        QCOMPARE(pin_status(dialog), qtext(texts.pin_mismatch));
        fill(dialog, "new_pin", "first-PIN-4711");
        fill(dialog, "new_pin_again", "first-PIN-4711");
        QTest::mouseClick(dialog->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!change_dialog(), check_ms);
        QVERIFY(pin_matches(read_supervisor_settings("kelvaro.ini", std::cerr).pin_hash, "first-PIN-4711"));

        // Now it guards, itself included.
        menu_entry(console, "Supervisor PIN")->trigger();
        give_pin(pin_dialog(), "first-PIN-4711");
        QTRY_VERIFY_WITH_TIMEOUT(change_dialog() && change_dialog()->objectName() == "pin_change_dialog", check_ms);
        dialog = change_dialog();
        fill(dialog, "current_pin", "wrong-PIN-0000");
        fill(dialog, "new_pin", "second-PIN-9090");
        fill(dialog, "new_pin_again", "second-PIN-9090");
        QTest::mouseClick(dialog->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pin_status(dialog), qtext(texts.pin_wrong), check_ms);
        QCOMPARE(read_supervisor_settings("kelvaro.ini", std::cerr).wrong.in_a_row, 1);
        fill(dialog, "current_pin", "first-PIN-4711");
        fill(dialog, "new_pin", "second-PIN-9090");
        fill(dialog, "new_pin_again", "second-PIN-9090");
        QTest::mouseClick(dialog->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!change_dialog(), check_ms);
        const SupervisorSettings kept = read_supervisor_settings("kelvaro.ini", std::cerr);
        QVERIFY(pin_matches(kept.pin_hash, "second-PIN-9090"));
        QCOMPARE(kept.wrong.in_a_row, 0);

        for (const char* pin : {"first-PIN-4711", "first-PIN-4712", "second-PIN-9090", "wrong-PIN-0000"}) {
            QVERIFY2(!folder_holds(folder.path(), pin), pin);
        }
    }
};

QTEST_MAIN(TestSupervisor)
#include "test_supervisor.moc"
