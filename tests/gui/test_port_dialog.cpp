#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "link/program_state.h"
#include "fake_scanner.h"
#include "link/auto_connect.h"
#include "link/device_link.h"
#include "gui/dialog_refs.h"
#include "gui/link_signals.h"
#include "gui/port_dialog.h"
#include "link/port_watcher.h"

using namespace std::chrono_literals;

namespace {

// Keeps what the reader shows on the C indicator, from whichever thread.
class ComIndicator : public Dashboard {
public:
    std::vector<std::string> colours()
    {
        std::lock_guard lock(mutex_);
        return colours_;
    }
    std::string last_colour()
    {
        std::lock_guard lock(mutex_);
        return colours_.empty() ? std::string() : colours_.back();
    }

    void set_com_indicator(const std::string& colour) override
    {
        std::lock_guard lock(mutex_);
        colours_.push_back(colour);
    }
    void show_latest(const std::string&, const std::string&) override {}
    void show_class_count(ReadingStatus, int) override {}
    void show_totals(int) override {}
    void add_live_row(const std::array<std::string, 7>&, ReadingStatus) override {}
    void set_wifi_indicator(const std::string&) override {}
    void show_mac(const std::string&) override {}
    void show_unit_caption(const std::string&) override {}

private:
    std::mutex mutex_;
    std::vector<std::string> colours_;
};

// What the menu entry works with: the state, a real link and the main window.
// Windows names: on this system none of them opens, so every list starts empty.
struct Console {
    explicit Console(OsKind os = OsKind::windows) : watcher(os) {}

    QTemporaryDir folder;
    ProgramState state{english_texts()};
    ComIndicator dashboard;
    DialogRefs refs;
    LinkSignals link_signals;
    DeviceLink link{link_context(state, dashboard, link_signals)};
    PortWatcher watcher;
    AutoConnect connector{link, watcher, folder.filePath("kelvaro.ini")};
    QWidget main_window;

    QWidget* open_dialog(OsKind os = OsKind::windows)
    {
        return open_port_dialog(&main_window, state, connector, refs, link_signals, os);
    }
};

QComboBox* port_list(QWidget* dialog)
{
    return dialog->findChild<QComboBox*>();
}

QPushButton* ok_button(QWidget* dialog)
{
    return dialog->findChild<QPushButton*>();
}

QWidget* widget_at(QWidget* dialog, int row, int column)
{
    QLayoutItem* item = static_cast<QGridLayout*>(dialog->layout())->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

QLabel* connection_label(QWidget* dialog)
{
    return qobject_cast<QLabel*>(widget_at(dialog, 3, 1));
}

// The operator picks the name from the open drop-down list; it is added
// first when the list does not offer it.
void choose(QComboBox* list, const QString& name)
{
    if (list->findText(name) < 0)
        list->addItem(name);
    list->showPopup();
    QAbstractItemView* entries = list->view();
    QTRY_VERIFY(entries->isVisible());
    const QRect entry = entries->visualRect(list->model()->index(list->findText(name), 0));
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entry.center());
}

// Types into the list's field, presses Return and moves on to OK.
void type_name(QWidget* dialog, const QString& text)
{
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QLineEdit* field = port_list(dialog)->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    ok_button(dialog)->setFocus();
}

void close_dialog(QWidget* dialog)
{
    QPointer<QWidget> closing(dialog);
    dialog->close();
    QTRY_VERIFY(closing.isNull());
}

}  // namespace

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
    void ok_without_choice_starts_on_com0();
    void portcon_follows_the_copy_opened_last();
    void ok_in_a_later_copy_connects_to_the_earlier_choice();
    void open_list_follows_ports_keeping_the_choice();
};

void TestPortDialog::builds_the_dialog()
{
    Console console;
    QWidget* dialog = console.open_dialog();

    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->parentWidget(), &console.main_window);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->pos(), QPoint(500, 200));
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
    QCOMPARE(console.refs.portcon.data(), connection);
}

void TestPortDialog::lists_the_ports_that_open()
{
    if (geteuid() != 0)
        QSKIP("needs root to give the fake ports names in /dev");
    const std::string free_name = "/dev/ttyFAKE" + std::to_string(getpid()) + "free";
    const std::string busy_name = "/dev/ttyFAKE" + std::to_string(getpid()) + "busy";
    FakeScanner free_port;
    free_port.publish_link(free_name);
    FakeScanner busy_port;
    busy_port.publish_link(busy_name);
    QSerialPort holder(QString::fromStdString(busy_name));
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    Console console;

    QComboBox* list = port_list(console.open_dialog(OsKind::linux_or_cygwin));

    QVERIFY(list->findText(QString::fromStdString(free_name)) >= 0);
    QCOMPARE(list->findText(QString::fromStdString(busy_name)), -1);
    QVERIFY(list->currentText().isEmpty());
    QCOMPARE(console.state.port_name, "COM0");
}

void TestPortDialog::elements_keep_their_size_centred_in_their_cells()
{
    Console console;
    QWidget* dialog = console.open_dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* grid = static_cast<QGridLayout*>(dialog->layout());

    for (auto [row, column] : {std::pair{0, 0}, {0, 1}, {3, 0}, {3, 1}}) {
        QWidget* element = widget_at(dialog, row, column);
        const QRect cell = grid->cellRect(row, column);
        QCOMPARE(element->size(), element->sizeHint());
        QVERIFY2(qAbs(element->geometry().center().x() - cell.center().x()) <= 1,
                 qPrintable(QString("row %1 column %2").arg(row).arg(column)));
    }
}

void TestPortDialog::unsupported_platform_leaves_only_the_label()
{
    Console console;
    QWidget* dialog = console.open_dialog(OsKind::other);

    QVERIFY(dialog->isVisible());
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0]->text(), "COM PORT ");
    QVERIFY(!port_list(dialog));
    QVERIFY(!ok_button(dialog));
    QVERIFY(console.refs.portcon.isNull());
}

void TestPortDialog::choice_sets_the_whole_name_data()
{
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

    QCOMPARE(QString::fromStdString(console.state.port_name), name);
    QCOMPARE(port_list(dialog)->currentText(), name);
}

void TestPortDialog::typed_text_chooses_nothing_data()
{
    QTest::addColumn<QString>("earlier_choice");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("port_name");
    QTest::newRow("an entry's name, nothing chosen yet") << "" << "COM5" << "COM0";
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
    port_list(dialog)->addItems({"COM5", "COM7"});
    port_list(dialog)->setCurrentIndex(-1);
    if (!earlier_choice.isEmpty())
        choose(port_list(dialog), earlier_choice);
    port_list(dialog)->clearEditText();

    type_name(dialog, typed);

    QCOMPARE(port_list(dialog)->currentText(), typed);
    QCOMPARE(QString::fromStdString(console.state.port_name), port_name);
}

void TestPortDialog::ok_without_choice_starts_on_com0()
{
    Console console;
    QWidget* dialog = console.open_dialog();

    QTest::mouseClick(ok_button(dialog), Qt::LeftButton);
    QTest::qWait(300);

    QCOMPARE(console.state.port_name, "COM0");
    QCOMPARE(connection_label(dialog)->text(), "Not connected");
    QVERIFY(console.dashboard.colours().empty());
}

void TestPortDialog::portcon_follows_the_copy_opened_last()
{
    Console console;
    QWidget* first = console.open_dialog();
    QWidget* second = console.open_dialog();
    QCOMPARE(console.refs.portcon.data(), connection_label(second));

    close_dialog(first);
    QCOMPARE(console.refs.portcon.data(), connection_label(second));

    close_dialog(second);
    QVERIFY(console.refs.portcon.isNull());
}

void TestPortDialog::ok_in_a_later_copy_connects_to_the_earlier_choice()
{
    FakeScanner scanner;
    Console console;
    QWidget* first = console.open_dialog();
    choose(port_list(first), QString::fromStdString(scanner.path()));
    QWidget* second = console.open_dialog();
    QVERIFY(port_list(second)->currentText().isEmpty());
    type_name(second, "COM9");

    QTest::mouseClick(ok_button(second), Qt::LeftButton);

    QTRY_COMPARE(connection_label(second)->text(), "Connected");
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
    Console console(OsKind::linux_or_cygwin);
    QComboBox* list = port_list(console.open_dialog(OsKind::linux_or_cygwin));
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
    QCOMPARE(list->currentIndex(), list->findText(chosen_name));

    other.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!listed(other_name), 2000);
    QCOMPARE(list->currentIndex(), list->findText(chosen_name));

    chosen.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!listed(chosen_name), 2000);
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(console.state.port_name, chosen_name.toStdString());
}

QTEST_MAIN(TestPortDialog)
#include "test_port_dialog.moc"
