/*
 * Drives the port dialog with real mouse and key events and checks what reaches the rest of the
 * console: the chosen port name, the open link, the connection label and the settings file. A test
 * sets up its fake scanners and folders first and its Console after them, then opens the dialog,
 * chooses or types a name and presses OK. Helpers find the widgets by type or by grid cell, so a
 * changed layout shows up here first. Ports are probed and read outside the GUI thread, so those
 * results are awaited with QTRY macros, while plain comparisons mark what must hold at once.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "port_dialog_console.h"
#include "fake_scanner.h"
#include "link/auto_connect.h"
#include "link/device_link.h"
#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "gui/scanner/port_dialog.h"
#include "link/link_settings.h"
#include "link/port_watcher.h"
#include "link/protocol.h"

using namespace std::chrono_literals;

namespace {

// Folders standing in for /dev and /dev/serial/by-id, so that no root is needed.
struct PortFolders {
    // Both folders are deleted with the struct, so a test declares it before its Console, which is
    // then destroyed first.
    QTemporaryDir devices;
    QTemporaryDir stable;

    // The kind of system is fixed here, so the device-path rules apply whatever platform runs the
    // test.
    PortPlaces places() const
    {
        return {OsKind::linux_or_cygwin, devices.path().toStdString(), stable.path().toStdString()};
    }
    std::string device(const char* name) const { return devices.filePath(name).toStdString(); }
    // A stable name leading to a device of the devices folder, as udev makes them: relative.
    std::string link(const char* name, const char* device_name) const
    {
        const QString path = stable.filePath(name);
        // QFile::link does not replace an existing name, so the old link goes first. This lets a
        // second call point the same stable name at another device.
        QFile::remove(path);
        // The stored target is relative to the stable folder, for example "../<devices
        // folder>/ttyFAKEone".
        QFile::link(QDir(stable.path()).relativeFilePath(devices.filePath(device_name)), path);
        return path.toStdString();
    }
};

// Null when the dialog has no list, which the unsupported-platform test relies on.
QComboBox* port_list(QWidget* dialog)
{
    return dialog->findChild<QComboBox*>();
}

// Takes the first push button found, so it holds only while OK is the dialog's one push button.
QPushButton* ok_button(QWidget* dialog)
{
    return dialog->findChild<QPushButton*>();
}

// The cast is unchecked: the dialog must have a grid layout. An empty cell gives null instead of a
// crash.
QWidget* widget_at(QWidget* dialog, int row, int column)
{
    QLayoutItem* item = static_cast<QGridLayout*>(dialog->layout())->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

QLabel* connection_label(QWidget* dialog)
{
    // Null when cell (3, 1) is empty or holds something other than a label.
    return qobject_cast<QLabel*>(widget_at(dialog, 3, 1));
}

// The operator picks the name from the open drop-down list; it is added
// first when the list does not offer it.
void choose(QComboBox* list, const QString& name)
{
    // findText matches the whole text and its case by default, so "COM" would not count as "COM7".
    if (list->findText(name) < 0)
        list->addItem(name, name);
    list->showPopup();
    QAbstractItemView* entries = list->view();
    // The entry's rectangle is of use only once the popup is laid out. A failure here returns from
    // this helper alone; the calling test runs on, already marked as failed.
    QTRY_VERIFY(entries->isVisible());
    const QRect entry = entries->visualRect(list->model()->index(list->findText(name), 0));
    // Item views take mouse events on their viewport, and visualRect gives viewport coordinates,
    // so the two fit together.
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entry.center());
}

// Types into the list's field, presses Return and moves on to OK.
void type_name(QWidget* dialog, const QString& text)
{
    dialog->activateWindow();
    // Keyboard focus takes effect only in an active window, so this wait comes before setFocus.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QLineEdit* field = port_list(dialog)->lineEdit();
    field->setFocus();
    // The keys add to what already stands in the field; a caller that wants the text alone clears
    // it first.
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    // A line edit ends its editing on Return and on losing the focus, so both ways of committing a
    // text have run before the caller looks.
    ok_button(dialog)->setFocus();
}

// The reader waits for the GUI thread before it writes: look while events run.
bool wrote(FakeScanner& scanner, std::string_view bytes)
{
    // A match anywhere in the bytes received so far counts, so earlier traffic must be cleared
    // when only new bytes matter.
    return scanner.received().find(bytes) != std::string::npos;
}

void close_dialog(QWidget* dialog)
{
    // QPointer turns null when the dialog is destroyed, not when it is hidden, so this waits for
    // the deletion that follows the close.
    QPointer<QWidget> closing(dialog);
    dialog->close();
    QTRY_VERIFY(closing.isNull());
}

}  // namespace

// Each private slot is one test with its own Console, so nothing carries over between them. A slot
// ending in _data supplies the rows for the test of the same name, which then runs once per row.
class TestPortDialog : public QObject {
    Q_OBJECT

private slots:
    void builds_the_dialog();
    void lists_the_ports_that_open();
    void unsupported_platform_leaves_only_the_label();
    void elements_keep_their_size_centred_in_their_cells();
    void choice_sets_the_whole_name_data();
    void choice_sets_the_whole_name();
    void typed_text_chooses_nothing_data();
    void typed_text_chooses_nothing();
    void ok_without_choice_does_nothing();
    void stable_name_is_listed_remembered_and_reopened();
    void held_port_is_listed_as_connected();
    void portcon_follows_the_copy_opened_last();
    void ok_in_a_later_copy_connects_to_the_earlier_choice();
    void open_list_follows_ports_keeping_the_choice();
    void opens_showing_the_remembered_port_in_use();
    void typed_name_is_taken_or_refused_data();
    void typed_name_is_taken_or_refused();
};

void TestPortDialog::builds_the_dialog()
{
    Console console;
    QWidget* dialog = console.open_dialog();

    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->parentWidget(), &console.main_window);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->pos(), QPoint(500, 200));
    // Equal minimum and maximum sizes mean that the operator cannot resize the window.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());

    auto* caption = qobject_cast<QLabel*>(widget_at(dialog, 0, 0));
    QVERIFY(caption);
    QCOMPARE(caption->text(), "COM PORT ");
    QCOMPARE(widget_at(dialog, 0, 1), port_list(dialog));
    QVERIFY(port_list(dialog)->currentText().isEmpty());
    QCOMPARE(widget_at(dialog, 3, 0), ok_button(dialog));
    QCOMPARE(ok_button(dialog)->text(), "OK");

    QLabel* connection = connection_label(dialog);
    QVERIFY(connection);
    QCOMPARE(connection->text(), "Not connected");
    QCOMPARE(connection->font().family(), "Arial");
    QCOMPARE(connection->font().pointSize(), 10);
    QVERIFY(connection->font().bold());
    // portcon must be this very label, since later changes of the connection text are made through
    // it.
    QCOMPARE(console.refs.portcon.data(), connection);
}

void TestPortDialog::lists_the_ports_that_open()
{
    // QSKIP leaves the function, so without root nothing below is checked and the test counts as
    // skipped.
    if (geteuid() != 0)
        QSKIP("needs root to give the fake ports names in /dev");
    // The process number keeps parallel runs apart: process 4321 gets "/dev/ttyFAKE4321free".
    const std::string free_name = "/dev/ttyFAKE" + std::to_string(getpid()) + "free";
    const std::string busy_name = "/dev/ttyFAKE" + std::to_string(getpid()) + "busy";
    FakeScanner free_port;
    free_port.publish_link(free_name);
    FakeScanner busy_port;
    busy_port.publish_link(busy_name);
    QSerialPort holder(QString::fromStdString(busy_name));
    // QSerialPort opens with exclusive access, so the console's probe of this port has to fail
    // while the holder lives.
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    Console console({.os = OsKind::linux_or_cygwin});

    QComboBox* list = port_list(console.open_dialog());

    // Waiting for the free port proves that a listing has arrived; only then does the absence of
    // the busy one mean anything.
    QTRY_VERIFY(list->findText(QString::fromStdString(free_name)) >= 0);
    QCOMPARE(list->findText(QString::fromStdString(busy_name)), -1);
    QVERIFY(list->currentText().isEmpty());
    QCOMPARE(console.state.port_name, "");
}

void TestPortDialog::elements_keep_their_size_centred_in_their_cells()
{
    Console console;
    QWidget* dialog = console.open_dialog();
    // Cell and widget geometry are final only after the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* grid = static_cast<QGridLayout*>(dialog->layout());

    for (auto [row, column] : {std::pair{0, 0}, {0, 1}, {3, 0}, {3, 1}}) {
        QWidget* element = widget_at(dialog, row, column);
        const QRect cell = grid->cellRect(row, column);
        // A widget stretched to fill its cell would be larger than its size hint.
        QCOMPARE(element->size(), element->sizeHint());
        // Centres are whole pixels, so one pixel of rounding is allowed. A 50 wide element in a
        // 101 wide cell starts at 25 and has its centre at 49, against 50 for the cell.
        QVERIFY2(qAbs(element->geometry().center().x() - cell.center().x()) <= 1,
                 qPrintable(QString("row %1 column %2").arg(row).arg(column)));
    }
}

void TestPortDialog::unsupported_platform_leaves_only_the_label()
{
    Console console({.os = OsKind::other});
    QWidget* dialog = console.open_dialog();

    QVERIFY(dialog->isVisible());
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0]->text(), "COM PORT ");
    QVERIFY(!port_list(dialog));
    QVERIFY(!ok_button(dialog));
    // No connection label is built here, so portcon stays null and its users must allow for that.
    QVERIFY(console.refs.portcon.isNull());
}

void TestPortDialog::choice_sets_the_whole_name_data()
{
    // Names of different lengths show up a cut: one kept to four characters would pass for COM7
    // but fail for COM123 and the path.
    QTest::addColumn<QString>("name");
    QTest::newRow("COM7") << "COM7";
    QTest::newRow("three-digit number") << "COM123";
    QTest::newRow("device path") << "/dev/pts/7";
}

void TestPortDialog::choice_sets_the_whole_name()
{
    QFETCH(QString, name);
    Console console;
    QWidget* dialog = console.open_dialog();

    choose(port_list(dialog), name);

    // OK has not been pressed: the choice by itself must already set port_name.
    QCOMPARE(QString::fromStdString(console.state.port_name), name);
    QCOMPARE(port_list(dialog)->currentText(), name);
}

void TestPortDialog::typed_text_chooses_nothing_data()
{
    QTest::addColumn<QString>("earlier_choice");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("port_name");
    QTest::newRow("an entry's name, nothing chosen yet") << "" << "COM5" << "";
    // Here COM7 is chosen, COM5 is typed over it, and port_name must still be COM7.
    QTest::newRow("an entry's name after a choice") << "COM7" << "COM5" << "COM7";
    QTest::newRow("a name the list lacks") << "COM7" << "COM9" << "COM7";
}

void TestPortDialog::typed_text_chooses_nothing()
{
    QFETCH(QString, earlier_choice);
    QFETCH(QString, typed);
    QFETCH(QString, port_name);
    Console console;
    QWidget* dialog = console.open_dialog();
    // As a list built with these entries: none of them chosen.
    for (const QString name : {"COM5", "COM7"})
        port_list(dialog)->addItem(name, name);
    // A combo box without placeholder text makes the first item added to an empty list current by
    // itself; this undoes it.
    port_list(dialog)->setCurrentIndex(-1);
    if (!earlier_choice.isEmpty())
        choose(port_list(dialog), earlier_choice);
    // Without this the typed name would join the chosen one, as in "COM7COM5".
    port_list(dialog)->clearEditText();

    // By default an editable QComboBox answers Return by choosing the matching entry or inserting
    // a new one; neither may change port_name here.
    type_name(dialog, typed);

    QCOMPARE(port_list(dialog)->currentText(), typed);
    QCOMPARE(QString::fromStdString(console.state.port_name), port_name);
}

// Nothing is remembered, and once the dialog is closed no port is probed.
void TestPortDialog::ok_without_choice_does_nothing()
{
    Console console;
    QWidget* dialog = console.open_dialog();

    QTest::mouseClick(ok_button(dialog), Qt::LeftButton);
    close_dialog(dialog);
    // Lets a probe already under way at the close finish, so that its listing is not counted
    // below.
    QTest::qWait(2 * PortWatcher::interval_ms);
    QSignalSpy listings(&console.watcher, &PortWatcher::ports_listed);
    // Three intervals without a listing show that the watcher rests while no dialog is open,
    // rather than being between two rounds.
    QTest::qWait(3 * PortWatcher::interval_ms);

    QCOMPARE(listings.size(), 0);
    QVERIFY(!QFile::exists(console.settings_file));
    QVERIFY(console.link.held_ports().empty());
    QVERIFY(console.dashboard.colours().empty());
}

void TestPortDialog::portcon_follows_the_copy_opened_last()
{
    Console console;
    QWidget* first = console.open_dialog();
    QWidget* second = console.open_dialog();
    QCOMPARE(console.refs.portcon.data(), connection_label(second));

    // The older copy must not clear portcon as it goes, because portcon now belongs to the newer
    // one.
    close_dialog(first);
    QCOMPARE(console.refs.portcon.data(), connection_label(second));

    close_dialog(second);
    QVERIFY(console.refs.portcon.isNull());
}

void TestPortDialog::ok_in_a_later_copy_connects_to_the_earlier_choice()
{
    // Declared before the console, so the port outlives the reader that uses it.
    FakeScanner scanner;
    Console console;
    QWidget* first = console.open_dialog();
    choose(port_list(first), QString::fromStdString(scanner.path()));
    QWidget* second = console.open_dialog();
    // The second copy starts with an empty field, but the name chosen in the first is still in the
    // console's shared state, and OK connects to that.
    QVERIFY(port_list(second)->currentText().isEmpty());

    QTest::mouseClick(ok_button(second), Qt::LeftButton);

    QTRY_COMPARE(connection_label(second)->text(), "Connected");
    // Only the label that portcon points to is updated, so the first copy keeps its old text.
    QCOMPARE(connection_label(first)->text(), "Not connected");
    QVERIFY(scanner.wait_for("\x55\xAA\x05\x01\x05", 2s));

    // The link fails; the label keeps its text, and the reader is gone
    // before the console is.
    scanner.hang_up();
    QTRY_COMPARE(console.dashboard.last_colour(), "red");
    QCOMPARE(connection_label(second)->text(), "Connected");
}

// Ports plugged in and pulled out while the dialog is open show in its list
// within 2 s; the operator's choice stays chosen while it is listed, and the
// port OK opens never changes by itself.
void TestPortDialog::open_list_follows_ports_keeping_the_choice()
{
    if (geteuid() != 0)
        QSKIP("needs root to give the fake ports names in /dev");
    const QString chosen_name = QString("/dev/ttyFAKE%1chosen").arg(getpid());
    const QString other_name = QString("/dev/ttyFAKE%1other").arg(getpid());
    Console console({.os = OsKind::linux_or_cygwin});
    QComboBox* list = port_list(console.open_dialog());
    const auto listed = [list](const QString& name) { return list->findText(name) >= 0; };
    QVERIFY(!listed(chosen_name));

    FakeScanner chosen;
    chosen.publish_link(chosen_name.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(listed(chosen_name), 2000);
    choose(list, chosen_name);

    FakeScanner other;
    other.publish_link(other_name.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(listed(other_name), 2000);
    QCOMPARE(list->currentText(), chosen_name);
    // The index is compared with the entry's present row, not a fixed number, because a refreshed
    // list may move it.
    QCOMPARE(list->currentIndex(), list->findText(chosen_name));

    other.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!listed(other_name), 2000);
    QCOMPARE(list->currentIndex(), list->findText(chosen_name));

    chosen.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!listed(chosen_name), 2000);
    QCOMPARE(list->currentIndex(), -1);
    // The list and port_name part ways here: the entry is gone and nothing is selected, yet the
    // name stays for the next OK.
    QCOMPARE(console.state.port_name, chosen_name.toStdString());
}

// Two adapters whose tty names swap at a restart: the one chosen by its stable
// name is the one opened again.
void TestPortDialog::stable_name_is_listed_remembered_and_reopened()
{
    PortFolders folders;
    FakeScanner first;
    first.publish_link(folders.device("ttyFAKEone"));
    FakeScanner second;
    second.publish_link(folders.device("ttyFAKEtwo"));
    // Adapter_A leads to the first scanner and Adapter_B to the second; the links are swapped
    // further down.
    const std::string stable = folders.link("usb-Adapter_A-if00-port0", "ttyFAKEone");
    folders.link("usb-Adapter_B-if00-port0", "ttyFAKEtwo");
    const QString settings = folders.devices.filePath("kelvaro.ini");
    {
        // The inner block ends this console, and with it its hold on the port, before the second
        // one starts on the same settings.
        Console console(folders.places(), settings);
        QWidget* dialog = console.open_dialog();
        // An entry with a stable name reads "<stable name>  (<device name>)", with two blanks
        // between.
        const QString shown = QString::fromStdString(stable + "  (" + folders.device("ttyFAKEone") + ")");
        // No port was probed on this thread: the list fills once the watcher's probes end.
        QCOMPARE(port_list(dialog)->count(), 0);
        QTRY_VERIFY2(port_list(dialog)->findText(shown) >= 0, qPrintable(shown));
        // One device gives one entry: under its stable name it is not listed again by its tty
        // name.
        QCOMPARE(port_list(dialog)->findText(QString::fromStdString(folders.device("ttyFAKEone"))), -1);
        choose(port_list(dialog), shown);
        QTest::mouseClick(ok_button(dialog), Qt::LeftButton);
        QTRY_VERIFY(wrote(first, READ_REQUEST));
        // Only the stable name is saved, without the device in brackets, since the device may
        // differ at the next start.
        QCOMPARE(read_link_settings(settings).port, stable);
    }

    // Adapter_A now leads to ttyFAKEtwo, so the remembered name must reach the second scanner.
    folders.link("usb-Adapter_A-if00-port0", "ttyFAKEtwo");
    folders.link("usb-Adapter_B-if00-port0", "ttyFAKEone");
    // The first scanner was read before the restart; clearing makes the final check cover the
    // restarted console alone.
    first.clear_received();
    // No dialog is opened from here on: the console connects to the remembered port by itself.
    Console restarted(folders.places(), settings);
    QTRY_VERIFY_WITH_TIMEOUT(wrote(second, READ_REQUEST), 3000);
    // Gives a mistaken connection or probe time to send something before the first scanner is
    // found silent.
    QTest::qWait(2 * PortWatcher::interval_ms);
    QCOMPARE(first.received(), std::string());
}

// Once the console holds the port it no longer opens for a probe; it is
// listed all the same, and OK on it keeps the one reader and says so.
void TestPortDialog::held_port_is_listed_as_connected()
{
    PortFolders folders;
    FakeScanner scanner;
    const std::string device = folders.device("ttyFAKEheld");
    scanner.publish_link(device);
    Console console(folders.places());
    QWidget* first = console.open_dialog();
    choose(port_list(first), QString::fromStdString(device));
    QTest::mouseClick(ok_button(first), Qt::LeftButton);
    QTRY_VERIFY(wrote(scanner, READ_REQUEST));
    QVERIFY(console.link.connected_to(device));
    close_dialog(first);

    QWidget* second = console.open_dialog();
    const QString held = QString::fromStdString(device) + " (connected)";
    // Compared at once, without a wait: the held port must be in the list as the dialog opens,
    // before any probe has ended.
    QCOMPARE(port_list(second)->findText(held), 0);
    // Several rounds of probing pass, and none of them may drop the port although it cannot be
    // opened again.
    QTest::qWait(3 * PortWatcher::interval_ms);
    QCOMPARE(port_list(second)->findText(held), 0);
    choose(port_list(second), held);
    QTest::mouseClick(ok_button(second), Qt::LeftButton);

    QCOMPARE(connection_label(second)->text(), "Connected");
    // One name, and without " (connected)": the suffix is for display and must not end up in the
    // port that OK opens.
    QCOMPARE(console.link.held_ports(), std::vector<std::string>{device});
}

// The console on its remembered port, as after a start: the dialog shows
// that port, connected, not an empty field and "Not connected".
void TestPortDialog::opens_showing_the_remembered_port_in_use()
{
    PortFolders folders;
    FakeScanner scanner;
    const std::string device = folders.device("ttyFAKEremembered");
    scanner.publish_link(device);
    const QString settings = folders.devices.filePath("kelvaro.ini");
    // Written before the console is built, which reads it to find the port to open.
    remember_port(settings, device);
    Console console(folders.places(), settings);
    QTRY_VERIFY_WITH_TIMEOUT(console.link.connected_to(device), 5000);

    QWidget* dialog = console.open_dialog();

    QCOMPARE(port_list(dialog)->currentText(), QString::fromStdString(device) + " (connected)");
    QCOMPARE(connection_label(dialog)->text(), "Connected");
    QTest::mouseClick(ok_button(dialog), Qt::LeftButton);
    // OK on the port already in use must not open it a second time.
    QCOMPARE(console.link.held_ports(), std::vector<std::string>{device});
    QCOMPARE(connection_label(dialog)->text(), "Connected");
}

void TestPortDialog::typed_name_is_taken_or_refused_data()
{
    // Placeholders are used because the rows are built before the fake port and the folders exist.
    QTest::addColumn<QString>("typed");  // {pty}: the fake's own path; {devices}: the devices folder
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("opened");  // empty: refused
    QTest::newRow("device path") << "{pty}" << false << "{pty}";
    QTest::newRow("device path, blanks around") << "  {pty} " << false << "{pty}";
    // A name without a folder is looked up in the devices folder, and the full path is what gets
    // opened and remembered.
    QTest::newRow("bare name in the devices folder") << "ttyFAKEtyped" << false << "{devices}/ttyFAKEtyped";
    QTest::newRow("no such device") << "/dev/ttyNOSUCH0" << false << "";
    QTest::newRow("bare name of nothing") << "ttyNOSUCH0" << false << "";
    QTest::newRow("a file, not a device") << "{devices}/notes.txt" << false << "";
    QTest::newRow("COM port Windows has not registered") << "COM7" << true << "";
}

// Typed into the field, then OK: a port is opened and remembered; a name of
// no port is refused with the reason in the connection label, and nothing
// changes.
void TestPortDialog::typed_name_is_taken_or_refused()
{
    QFETCH(QString, typed);
    QFETCH(bool, windows);
    QFETCH(QString, opened);
    PortFolders folders;
    FakeScanner scanner;
    scanner.publish_link(folders.device("ttyFAKEtyped"));
    QFile notes(folders.devices.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // Takes its text by value, since replace changes the string in place.
    const auto filled = [&](QString text) {
        return text.replace("{pty}", QString::fromStdString(scanner.path())).replace("{devices}", folders.devices.path());
    };
    // On the Windows row the folders are left out, so COM7 has to be judged by what is registered,
    // not by its form.
    Console console(windows ? PortPlaces{.os = OsKind::windows} : folders.places());
    QWidget* dialog = console.open_dialog();

    type_name(dialog, filled(typed));
    QTest::mouseClick(ok_button(dialog), Qt::LeftButton);

    if (opened.isEmpty()) {
        // The refusal quotes the name without the blanks around it.
        QCOMPARE(connection_label(dialog)->text(), "No such port: " + filled(typed).trimmed());
        QCOMPARE(console.state.port_name, std::string());
        QVERIFY(console.link.held_ports().empty());
        QVERIFY(!QFile::exists(console.settings_file));
        return;
    }
    // port_name is set within the click, while the request and the label come later and are
    // awaited.
    QCOMPARE(QString::fromStdString(console.state.port_name), filled(opened));
    QTRY_VERIFY(wrote(scanner, READ_REQUEST));
    QTRY_COMPARE(connection_label(dialog)->text(), "Connected");
    QCOMPARE(QString::fromStdString(read_link_settings(console.settings_file).port), filled(opened));
}

// The class with Q_OBJECT is defined in this .cpp, so its generated .moc has to be included after
// it.
QTEST_MAIN(TestPortDialog)
#include "test_port_dialog.moc"
