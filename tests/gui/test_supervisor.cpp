// The supervisor's PIN in front of the guarded entries of a whole console:
// asked while locked, not while open, open for a while only, every guarded
// window closed however the lock comes, refusing after five wrong PINs even
// across a restart, set only by an administrator, and never kept in the
// clear.
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "app/console.h"
#include "cerr_capture.h"
#include "editions/qt_text.h"
#include "gui/supervisor/pin_dialog.h"
#include "gui/console/readings_table.h"
#include "gui/supervisor/supervisor.h"
#include "readings/store.h"
#include "supervisor/pin_hash.h"
#include "supervisor/wrong_pins_file.h"
#include "supervisor_steps.h"
#include "working_folder.h"
#ifdef WITH_FAKE_SCANNER
#include "reader_rig.h"
#endif

// Lets a pointer to one of the EditionTexts members travel through addColumn and QFETCH, so a row
// can name a menu entry without fixing the language it is read in.
Q_DECLARE_METATYPE(std::string_view EditionTexts::*)

namespace {

using namespace std::chrono_literals;

// Must be the PIN that stored_pin_hash was made from; change one without the other and the
// consoles set up with hash_ never unlock.
const std::string the_pin = "7305";
// The longest wait for the answer to a PIN check, which comes later than the press. The QTRY
// macros return as soon as the condition holds, so a generous limit costs time only when a test
// fails.
constexpr int check_ms = 15000;

const EditionTexts& edition(const QString& name)
{
    return name == "sp" ? spanish_texts() : english_texts();
}

void write_roles(const WorkingFolder& folder, const std::string& hash, const QString& file = "kelvaro.ini")
{
    folder.write_file(file, QByteArray("[roles]\nsupervisor_pin=") + hash.c_str() + "\n");
}

// Reads without the Text flag, so line ends are compared as they stand. A file that cannot be
// opened gives the same empty array as an empty one.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDialog* active_dialog()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

void fill(QWidget* dialog, const char* name, const char* text)
{
    dialog->findChild<QLineEdit*>(name)->setText(text);
}

// Every visible window but the main window and the PIN dialog.
QList<QPointer<QWidget>> windows_open(QWidget* main_window)
{
    // A QPointer turns null when its window is deleted, so a list taken before the lock can still
    // be read once windows that delete themselves on closing are gone.
    QList<QPointer<QWidget>> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != main_window && widget->isVisible() && widget->objectName() != "pin_dialog") {
            open.append(widget);
        }
    }
    return open;
}

// Hidden and deleted windows both count as closed. An empty list is true as well, so the caller
// has to make sure first that something was open.
bool all_closed(const QList<QPointer<QWidget>>& windows)
{
    return std::all_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& window) {
        return window.isNull() || !window->isVisible();
    });
}

// Every visible top-level window but the main window and the PIN dialog,
// and every file dialog shown meanwhile (Open Log's waits for an answer).
class Opened : public QObject {
public:
    explicit Opened(QWidget* main_window) : main_window_(main_window)
    {
        // The timer fires in whichever event loop is running, a dialog's own included, so a file
        // dialog is answered even if it holds up the call that opened it. It is counted here since
        // it is gone by the time count() looks.
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ++file_dialogs_;
                dialog->reject();
            }
        });
        timer_.start(20);
    }

    // Adds up the file dialogs rejected so far, one for a main window no longer visible, and the
    // other visible windows; after Exit that is 0 + 1 + 0 = 1. Rejected file dialogs stay in the
    // sum, while other windows leave it when they close.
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

// Looks for the exact bytes in the files of the folder and its subfolders, hidden ones included; a
// file that cannot be opened is passed over.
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

// QTest feeds a test from the slot of the same name ending in _data, if there is one. The tests
// share only hash_; each makes its own WorkingFolder and its own Console or Supervisor.
class TestSupervisor : public QObject {
    Q_OBJECT

    std::string hash_;

private slots:
    // A hash made beforehand, not a fresh one: its text is the same in every run, so the cut in
    // damaged_hash_keeps_every_entry_locked leaves the same remainder each time.
    void initTestCase() { hash_ = stored_pin_hash; }

    // Runs after each test and each data row, also when a failed check has returned early. A modal
    // dialog left up could otherwise be taken for the next test's own.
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
            // Stores the member pointer next to the edition's name, so the test looks up the
            // entry's text in the language of its row. Seven entries in two editions make fourteen
            // rows, with tags such as "sp Export".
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
        // Written before the Console is made, because the Console reads its settings while it is
        // being built.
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
        // The answer comes after the press has returned, so the status is waited for. The dialog
        // stays up after a wrong PIN and takes the next one.
        QTRY_COMPARE_WITH_TIMEOUT(pin_status(dialog), qtext(texts.pin_wrong), check_ms);
        QCOMPARE(opened.count(), 0);
        give_pin(dialog, the_pin);
        // The held-back entry runs by itself once the PIN is right: the count goes from 0 to 1
        // without a second trigger.
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, check_ms);
        QVERIFY(console.supervisor().unlocked());
        if (entry == &EditionTexts::menu_exit) {
            return;
        }
        // While unlocked the same entry goes straight through and opens a second window beside the
        // first, so the count reaches 2. For Open Log it is the second rejected file dialog.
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
        // Waits until the console has asked the reader for data, so that the first burst is not
        // sent before that. The wait inside lasts only 1 ms, which lets qWaitFor run the event
        // loop between tries.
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

    // No kelvaro.ini is written here, so there is no hash to ask for: the entries run within
    // trigger() itself, and the checks need no waiting.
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

    // Uses a Supervisor without a Console, so that the time it stays open can be set to 300 ms.
    // The history widget plays a guarded window, and the count of runs tells an action let through
    // from one held back.
    void unlock_expires()
    {
        WorkingFolder folder;
        QWidget main_window;
        SupervisorSettings settings;
        settings.pin_hash = hash_;
        settings.unlock_for = 300ms;
        const AuditTrail audit;
        Supervisor supervisor(english_texts(), &main_window, wrong_pins_file_name, settings, audit);
        // Qt::Window makes it a window of its own despite the parent; as a plain child it could
        // not become visible, since main_window is never shown.
        QWidget history(&main_window, Qt::Window);
        connect(&supervisor, &Supervisor::locked, &history, &QWidget::close);
        int runs = 0;
        // Still locked, so the action is kept until the PIN is right. The next call finds the
        // supervisor open and runs its action at once, which makes 2.
        supervisor.run_unlocked([&] { ++runs; });
        give_pin(pin_dialog(), the_pin);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, check_ms);
        history.show();
        supervisor.run_unlocked([&] { ++runs; });
        QCOMPARE(runs, 2);

        QTRY_VERIFY_WITH_TIMEOUT(!history.isVisible(), 5000);
        QVERIFY(!supervisor.unlocked());
        // Locked again by time alone: this third action waits behind the dialog, and the count
        // stays at 2.
        supervisor.run_unlocked([&] { ++runs; });
        QVERIFY(pin_dialog());
        QCOMPARE(runs, 2);
    }

    // The count goes to a file of its own: kelvaro.ini stays byte for byte as
    // written, its comments and its Windows path included.
    void five_wrong_pins_lock_out_across_a_restart()
    {
        WorkingFolder folder;
        // The comment, the CRLF line ends and the backslashes are what reading and rewriting the
        // file through a settings class would tend to alter.
        const QByteArray ini = "; north door\r\n[identity]\r\npeople=C:\\Kelvaro\\people.csv\r\n\r\n[roles]\r\n"
                               "supervisor_pin=" + QByteArray::fromStdString(hash_) + "\r\n";
        folder.write_file("kelvaro.ini", ini);
        QWidget main_window;
        const AuditTrail audit;
        // Held by pointer so that it can be destroyed midway, as when the program ends. Both file
        // names are relative, so this supervisor and the later one find the same files in the
        // working folder.
        auto supervisor = std::make_unique<Supervisor>(english_texts(), &main_window, wrong_pins_file_name,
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
        // Compared after the supervisor is gone, so that a write on destruction would show too.
        QCOMPARE(file_bytes(folder.file("kelvaro.ini")), ini);

        // Started again: still refused, the right PIN included.
        Supervisor again(english_texts(), &main_window, wrong_pins_file_name,
                         read_supervisor_settings("kelvaro.ini", std::cerr), audit);
        QVERIFY(again.refusal_left() > 50s);
        again.run_unlocked([] {});
        dialog = pin_dialog();
        QVERIFY(dialog);
        QVERIFY(pin_status(dialog).startsWith("Too many wrong PINs"));
        QVERIFY(!dialog->findChild<QPushButton*>("pin_ok")->isEnabled());
        std::optional<PinAnswer> answer;
        // Goes past the disabled button to the check itself. The answer is compared without a
        // wait, so a refusal has to be given within the call; had none come, the optional would
        // still be empty.
        again.check_pin(dialog, the_pin, [&](PinAnswer given) { answer = given; });
        QCOMPARE(answer, PinAnswer::refused);
        QVERIFY(!again.unlocked());
    }

    // Cut short where what is left still decodes as a shorter hash: with a
    // fresh random hash that happened one run in sixteen, and the damage went
    // untold.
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
        // A damaged hash is not treated as no PIN: the entry is still held back and the dialog
        // comes up, but with its OK button off.
        menu_entry(console, "COM")->trigger();
        QDialog* dialog = pin_dialog();
        QVERIFY(dialog);
        QCOMPARE(pin_status(dialog), QStringLiteral("The PIN in kelvaro.ini is damaged"));
        QVERIFY(!dialog->findChild<QPushButton*>("pin_ok")->isEnabled());
        QCOMPARE(opened.count(), 0);
    }

    // Changed from the menu: the current PIN first, the new one twice, at
    // least 6 characters; no PIN is left in the clear in the working folder.
    void pin_changed_from_the_menu()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_pin("first-PIN-4711"));
        Console console(english_texts(), 1366);
        console.window().show();
        const EditionTexts& texts = english_texts();
        const auto press_ok = [] { QTest::mouseClick(active_dialog()->findChild<QPushButton*>("pin_ok"), Qt::LeftButton); };
        menu_entry(console, "Supervisor PIN")->trigger();
        give_pin(pin_dialog(), "first-PIN-4711");
        QTRY_VERIFY_WITH_TIMEOUT(active_dialog() && active_dialog()->objectName() == "pin_change_dialog", check_ms);
        QDialog* dialog = active_dialog();
        fill(dialog, "current_pin", "first-PIN-4711");
        // Five characters, one short of the least length. Both entries agree and the current PIN
        // is right, so the length is the only thing to refuse.
        fill(dialog, "new_pin", "12345");
        fill(dialog, "new_pin_again", "12345");
        press_ok();
        // Compared at once: a short PIN and a mismatch are told within the press, whereas a wrong
        // current PIN has to be waited for.
        QCOMPARE(pin_status(dialog), qtext(texts.pin_too_short));
        fill(dialog, "current_pin", "first-PIN-4711");
        fill(dialog, "new_pin", "second-PIN-9090");
        fill(dialog, "new_pin_again", "second-PIN-9091");
        press_ok();
        QCOMPARE(pin_status(dialog), qtext(texts.pin_mismatch));
        fill(dialog, "current_pin", "wrong-PIN-0000");
        fill(dialog, "new_pin", "second-PIN-9090");
        fill(dialog, "new_pin_again", "second-PIN-9090");
        press_ok();
        QTRY_COMPARE_WITH_TIMEOUT(pin_status(dialog), qtext(texts.pin_wrong), check_ms);
        // A wrong current PIN goes into the same file as the wrong ones of the PIN dialog; the two
        // refusals before it added nothing.
        QCOMPARE(read_wrong_pins(wrong_pins_file_name, std::chrono::system_clock::now()).in_a_row, 1);
        fill(dialog, "current_pin", "first-PIN-4711");
        fill(dialog, "new_pin", "second-PIN-9090");
        fill(dialog, "new_pin_again", "second-PIN-9090");
        press_ok();
        QTRY_VERIFY_WITH_TIMEOUT(!active_dialog(), check_ms);
        QVERIFY(pin_matches(read_supervisor_settings("kelvaro.ini", std::cerr).pin_hash, "second-PIN-9090"));
        QCOMPARE(read_wrong_pins(wrong_pins_file_name, std::chrono::system_clock::now()), WrongPins{});

        for (const char* pin : {"first-PIN-4711", "second-PIN-9090", "second-PIN-9091", "wrong-PIN-0000"}) {
            QVERIFY2(!folder_holds(folder.path(), pin), pin);
        }
    }

    // With no PIN a passer-by cannot set one; with the machine-wide file's
    // the console cannot change it. Either way the menu says how an
    // administrator does, and nothing is written.
    void pin_the_console_cannot_set_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<bool>("machine_wide");
        QTest::addRow("en, none set") << "en" << false;
        QTest::addRow("sp, none set") << "sp" << false;
        QTest::addRow("en, machine-wide") << "en" << true;
        QTest::addRow("sp, machine-wide") << "sp" << true;
    }

    void pin_the_console_cannot_set()
    {
        QFETCH(QString, edition);
        QFETCH(bool, machine_wide);
        const EditionTexts& texts = ::edition(edition);
        WorkingFolder folder;
        folder.add_pictures();
        folder.write_file("kelvaro.ini", "[link]\nreconnect=false\n");
        if (machine_wide) {
            write_roles(folder, hash_, "machine.ini");
        }
        const std::filesystem::path machine_file = folder.file("machine.ini").toStdString();
        Console console(texts, 1366, machine_file);
        console.window().show();
        menu_entry(console, texts.menu_supervisor_pin)->trigger();
        // Even where a machine-wide PIN guards the console, this entry asks for none and goes
        // straight to the note.
        QVERIFY(!pin_dialog());
        auto* note = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(note);
        QCOMPARE(note->objectName(), QStringLiteral("pin_setup_note"));
        QCOMPARE(note->text(), qtext(machine_wide ? texts.pin_machine_wide : texts.pin_none_set)
                                   .arg(QString::fromStdString(machine_file.string())));
        QVERIFY(note->text().contains("--hash-pin"));
        note->accept();
        QCOMPARE(file_bytes(folder.file("kelvaro.ini")), QByteArray("[link]\nreconnect=false\n"));
        QCOMPARE(console.supervisor().guarding(), machine_wide);
    }

    // The machine-wide PIN guards although the user's kelvaro.ini sets none
    // or another, and start-up says which file holds it.
    void machine_wide_pin_guards_the_console_data()
    {
        QTest::addColumn<bool>("user_pin");
        QTest::addRow("user's PIN taken out") << false;
        QTest::addRow("user's own PIN") << true;
    }

    void machine_wide_pin_guards_the_console()
    {
        QFETCH(bool, user_pin);
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_, "machine.ini");
        if (user_pin) {
            write_roles(folder, hash_pin("users-own-PIN"));
        }
        const std::string machine_file = folder.file("machine.ini").toStdString();
        CerrCapture cerr;
        Console console(english_texts(), 1366, machine_file);
        QVERIFY2(cerr.text().contains(QString::fromStdString("the supervisor's PIN is the one in " + machine_file)),
                 qPrintable(cerr.text()));
        console.window().show();
        menu_entry(console, "COM")->trigger();
        QDialog* dialog = pin_dialog();
        QVERIFY(dialog);
        // In the second row this is the right PIN by the user's own file, and it must still be
        // refused.
        give_pin(dialog, "users-own-PIN");
        QTRY_COMPARE_WITH_TIMEOUT(pin_status(dialog), qtext(english_texts().pin_wrong), check_ms);
        give_pin(dialog, the_pin);
        QTRY_VERIFY_WITH_TIMEOUT(console.supervisor().unlocked(), check_ms);
    }

    // However the lock comes, every guarded window closes with it, and the
    // next entry asks again.
    void every_guarded_window_closes_on_lock_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("way");
        for (const char* entry : {"COM", "Device Configuration", "Wifi Configuration", "Export", "Open Log"}) {
            // The second way locks through the change dialog: a wrong current PIN given there ends
            // the unlocked time.
            for (const char* way : {"Lock", "wrong current PIN"}) {
                QTest::addRow("%s, %s", entry, way) << QString(entry) << QString(way);
            }
        }
    }

    void every_guarded_window_closes_on_lock()
    {
        QFETCH(QString, entry);
        QFETCH(QString, way);
        WorkingFolder folder;
        folder.add_pictures();
        write_roles(folder, hash_);
        Console console(english_texts(), 1366);
        console.window().show();
        menu_entry(console, entry.toStdString())->trigger();
        give_pin(pin_dialog(), the_pin);
        // No Opened is used here: its timer would reject the file dialog of Open Log before the
        // lock could close it.
        QTRY_VERIFY_WITH_TIMEOUT(!windows_open(&console.window()).isEmpty(), check_ms);
        // Taken before the lock is brought on, so the change dialog opened below is not in the
        // list.
        const QList<QPointer<QWidget>> guarded = windows_open(&console.window());

        if (way == "Lock") {
            menu_entry(console, "Lock")->trigger();
        } else {
            // Still open: no PIN asked before the change dialog.
            menu_entry(console, "Supervisor PIN")->trigger();
            QTRY_VERIFY(active_dialog() && active_dialog()->objectName() == "pin_change_dialog");
            QDialog* change = active_dialog();
            fill(change, "current_pin", "wrong-PIN-0000");
            fill(change, "new_pin", "second-PIN-9090");
            fill(change, "new_pin_again", "second-PIN-9090");
            QTest::mouseClick(change->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(pin_status(change), qtext(english_texts().pin_wrong), check_ms);
        }
        QTRY_VERIFY(all_closed(guarded));
        QVERIFY(!console.supervisor().unlocked());
        menu_entry(console, entry.toStdString())->trigger();
        QVERIFY(pin_dialog());
    }
};

// Makes the QApplication that the widgets need. The moc output is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSupervisor)
#include "test_supervisor.moc"
