/*
 * Drives the device and WiFi configuration windows over a DeviceLink to a fake scanner and checks
 * what the widgets show once the answers are back. Bytes the fake receives go to FakeDevice, and
 * serve_until() sends its replies when they fall due. The fake answers only while serve_until()
 * runs, so a test presses a button and then waits through that method. Each test or data row has
 * its own Bench, which cleanup() destroys after the reader thread has ended.
 */
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "dialog_fixture.h"
#include "quiet_dashboard.h"
#include "gui/scanner/device_config_dialog.h"
#include "gui/scanner/wifi_config_dialog.h"
#include "fake_device.h"
#include "fake_scanner.h"
#include "link/device_link.h"
#include "readings/store.h"
#include "working_folder.h"

namespace {

// Limits each single wait, not a whole test.
constexpr int timeout_ms = 5000;

// A console link to the answering fake scanner. The GUI thread plays the
// scanner's side between its own events.
struct Bench : DialogHost {
    WorkingFolder folder;
    FakeScanner fake;
    FakeDevice device;
    QuietDashboard dashboard;
    // Declared last, so the link is built after the dashboard it is given and destroyed before it.
    // The state and link_signals belong to the base and outlive both.
    DeviceLink link{link_context(state, dashboard, link_signals)};

    Bench()
    {
        database_creation();
        // The callback holds this, so a Bench must stay at one address. It only passes bytes in;
        // replies are collected later through take_due().
        fake.on_receive([this](std::string_view chunk) { device.receive(chunk, FakeDevice::Clock::now()); });
    }

    // Serves the console until done() holds or the time is up.
    bool serve_until(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                fake.listen(std::chrono::milliseconds(5));
                const std::string due = device.take_due(FakeDevice::Clock::now());
                // done() is asked only after the due bytes went out. A failed send counts as not
                // done, and the wait goes on until the time is up.
                return (due.empty() || fake.send(due)) && done();
            },
            timeout_ms);
    }

    bool connect_link()
    {
        link.start(fake.path());
        // Looks at the stored unit only, which says nothing about the widgets; tests that need
        // those wait for them separately.
        return serve_until([this] { return state.settings.snapshot().unit == "00"; });
    }
};

// A reader can only be seen to end by its thread going away. Readers are the
// only QThreads here; Qt's pooled threads come and go on their own.
int reader_threads()
{
    int readers = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Qt names a thread after its class if it has no object name, so a reader appears as
        // QThread. Giving it a name would hide it from this count.
        QFile name("/proc/self/task/" + task + "/comm");
        // A thread can end between the listing and the open; the failed open then adds 0. The trim
        // removes the newline that ends comm.
        readers += name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "QThread";
    }
    return readers;
}

QStringList ticked(QWidget* dialog)
{
    QStringList on;
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        if (box->isChecked()) {
            on << box->text();
        }
    }
    return on;
}

// Standard output and standard error, file descriptors included, go to a file while it lives.
class CapturedOutput {
public:
    CapturedOutput()
    {
        // The file has to be open before handle() can give a descriptor. The flush then sends text
        // buffered so far to the real output, not into the capture.
        file_.open();
        flush();
        saved_out_ = ::dup(STDOUT_FILENO);
        saved_err_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDOUT_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    // A failing QVERIFY returns from the test early, and the descriptors still have to be put
    // back.
    ~CapturedOutput() { restore(); }

    QByteArray text()
    {
        // Ends the capture: later output goes to the real descriptors and is not in the result.
        restore();
        // A second QFile reads from the start, whereas file_ shares its position with the
        // redirected descriptors, which have moved it to the end.
        QFile written(file_.fileName());
        written.open(QIODevice::ReadOnly);
        return written.readAll();
    }

private:
    static void flush()
    {
        std::cout.flush();
        std::cerr.flush();
        // A null argument flushes all open C output streams.
        std::fflush(nullptr);
    }
    void restore()
    {
        // text() restores and the destructor calls this again; the second call must not use the
        // closed descriptors.
        if (saved_out_ < 0) {
            return;
        }
        // Has to come before the descriptors change back, or captured text still in a buffer would
        // reach the real output and be missing from the file.
        flush();
        ::dup2(saved_out_, STDOUT_FILENO);
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_out_);
        ::close(saved_err_);
        saved_out_ = saved_err_ = -1;
    }

    QTemporaryFile file_;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// The contents of every file below a folder.
QList<QByteArray> files_under(const QString& folder)
{
    QList<QByteArray> contents;
    // Hidden files are skipped by the iterator unless asked for.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            contents << file.readAll();
        }
    }
    return contents;
}

}  // namespace

class TestDialogsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test and each data row.
    void init();
    void cleanup();

    void read_reply_ticks_the_boxes_and_fills_the_alarm();
    void write_shows_the_result_and_reads_back_data();
    void write_shows_the_result_and_reads_back();
    void scan_fills_the_list_and_scrolls_to_its_end();
    void set_url_shows_success_then_post();
    void credentials_reach_no_output();

private:
    std::unique_ptr<Bench> b;
};

void TestDialogsEndToEnd::init()
{
    b = std::make_unique<Bench>();
}

// The reader must be gone before the state it works on.
void TestDialogsEndToEnd::cleanup()
{
    // The reader is expected to end once the other side hangs up, so this precedes the wait. The
    // wait keeps processing events and passes at once if no reader is running.
    b->fake.hang_up();
    QTRY_COMPARE_WITH_TIMEOUT(reader_threads(), 0, timeout_ms);
    b.reset();
}

void TestDialogsEndToEnd::read_reply_ticks_the_boxes_and_fills_the_alarm()
{
    QWidget* dialog = open_device_configuration(&b->main_window, b->state, b->refs, b->link_signals);
    // Text already in the entry shows that the reply replaces it.
    b->refs.e1->setText("typed");
    QVERIFY(b->connect_link());

    QVERIFY(b->serve_until([&] { return b->refs.e1->text() == "37.5"; }));
    QCOMPARE(b->refs.rdcs->text(), "Success");
    QCOMPARE(ticked(dialog), (QStringList{"Celsius", "Body"}));
    QCOMPARE(b->state.settings.snapshot().mode, "01");
}

void TestDialogsEndToEnd::write_shows_the_result_and_reads_back_data()
{
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("read_back");
    QTest::newRow("accepted") << "38.5" << "Success" << "38.5";
    // The refused 150 is not kept, so the read-back shows the earlier 37.5.
    QTest::newRow("refused") << "150" << "Fail" << "37.5";
}

void TestDialogsEndToEnd::write_shows_the_result_and_reads_back()
{
    QFETCH(QString, alarm);
    QFETCH(QString, result);
    QFETCH(QString, read_back);
    QWidget* dialog = open_device_configuration(&b->main_window, b->state, b->refs, b->link_signals);
    QVERIFY(b->connect_link());
    // The result label starts empty, so without this wait the check for an empty label after the
    // press could pass before anything had happened. It also keeps the first reply from
    // overwriting the alarm set next.
    QVERIFY(b->serve_until([&] { return b->refs.rdcs->text() == "Success"; }));
    b->refs.e1->setText(alarm);

    press(dialog, "Write Configuration");
    QVERIFY(b->serve_until([&] { return b->refs.rdcs->text().isEmpty(); }));
    // The frame was queued by the press, so clearing is too late to change it. In the accepted row
    // the typed and returned texts are both 38.5; only an emptied entry shows that the text came
    // back from the scanner.
    b->refs.e1->clear();

    QVERIFY(b->serve_until([&] { return b->refs.e1->text() == read_back; }));
    QCOMPARE(b->refs.wdcs->text(), result);
    QCOMPARE(b->refs.rdcs->text(), "Success");
    QCOMPARE(ticked(dialog), (QStringList{"Celsius", "Body"}));
}

void TestDialogsEndToEnd::scan_fills_the_list_and_scrolls_to_its_end()
{
    QWidget* dialog = open_wifi_configuration(&b->main_window, b->state, b->refs, b->link_signals);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(b->connect_link());

    QScrollBar* bar = b->refs.wscr->verticalScrollBar();

    press(dialog, "Scan WiFi");
    // The maximum must be above 0 because in a list that does not overflow value and maximum are
    // both 0, and the bar would count as being at its end.
    QVERIFY(b->serve_until([&] {
        return b->refs.wscr->toPlainText().contains("8 Visitors") && bar->maximum() > 0 &&
               bar->value() == bar->maximum();
    }));

    const QStringList lines = b->refs.wscr->toPlainText().split('\n');
    QCOMPARE(lines.first(), "wifi Scanning......");
    QVERIFY(lines.at(1).startsWith("8 networks found"));
    QVERIFY(lines.contains("1 Clinic-Guest (-48 dBm)"));
    QVERIFY(lines.contains("8 Visitors (-88 dBm)"));
}

void TestDialogsEndToEnd::set_url_shows_success_then_post()
{
    QWidget* dialog = open_wifi_configuration(&b->main_window, b->state, b->refs, b->link_signals);
    QVERIFY(b->connect_link());
    b->refs.url->setText("http://records.local/post");

    press(dialog, "Set URL");
    QVERIFY(b->serve_until([&] { return b->refs.set_url_status->text() == "Success"; }));
    // Checked as soon as Success shows, which proves that Post arrives as a later, separate step.
    QCOMPARE(b->refs.post_url_status->text(), "");
    QVERIFY(b->serve_until([&] { return b->refs.post_url_status->text() == "Post"; }));
}

// The credentials travel as bytes on the port and nowhere else: not on the
// console's output, not in any file it keeps beside its store.
void TestDialogsEndToEnd::credentials_reach_no_output()
{
    QWidget* dialog = open_wifi_configuration(&b->main_window, b->state, b->refs, b->link_signals);
    b->refs.ssid->setText("SecretNet");
    b->refs.pw->setText("hunter2pw");
    QByteArray output;
    {
        // Starts before the link does, so output made while connecting is covered too.
        CapturedOutput captured;
        QVERIFY(b->connect_link());
        press(dialog, "Set WiFi");
        QVERIFY(b->serve_until([&] { return b->refs.wifi_status->text() == "Connected"; }));
        output = captured.text();
    }

    // Shows that the credentials really were sent; otherwise their absence elsewhere would prove
    // nothing.
    QVERIFY(b->fake.received().find("S:SecretNet,P:hunter2pw|") != std::string::npos);
    const QList<QByteArray> written = files_under(b->folder.path());
    // With no files the loop below would pass without checking anything.
    QVERIFY(!written.isEmpty());
    for (const QByteArray& secret : {QByteArray("SecretNet"), QByteArray("hunter2pw")}) {
        QVERIFY2(!output.contains(secret), output.constData());
        // Also finds the secret written as hex. Both sides are raised to upper case, so 4e and 4E
        // match alike.
        QVERIFY2(!output.toUpper().contains(secret.toHex().toUpper()), output.constData());
        for (const QByteArray& file : written) {
            QVERIFY(!file.contains(secret) && !file.toUpper().contains(secret.toHex().toUpper()));
        }
    }
}

QTEST_MAIN(TestDialogsEndToEnd)
#include "test_dialogs_end_to_end.moc"
