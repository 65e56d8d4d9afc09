// A serial line whose writes fail from a chosen one on: the reader must end
// with a red C at every place it writes, as it does after a failed read.
#include <QtTest>

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "link/program_state.h"
#include "link/reader_loop.h"
#include "reader_rig.h"

namespace {

class FailingWriteLine : public SerialLine {
public:
    FailingWriteLine(int failing_write, std::deque<std::string> lines)
        : failing_write_(failing_write), lines_(std::move(lines))
    {
    }

    bool write(std::string_view) override { return ++writes_ < failing_write_; }

    // Reads past the script would block on a real port; here they fail the
    // test by failing the line, which also turns C red but logs the read.
    LineRead read_line() override
    {
        if (lines_.empty()) {
            reads_past_script = true;
            return {LineRead::Status::failed, {}};
        }
        std::string line = lines_.front();
        lines_.pop_front();
        return {LineRead::Status::line, line};
    }

    void discard_input() override {}

    bool reads_past_script = false;

private:
    int failing_write_;
    int writes_ = 0;
    std::deque<std::string> lines_;
};

}  // namespace

class TestReaderWriteFailure : public QObject {
    Q_OBJECT

private slots:
    void failed_write_turns_c_red_data()
    {
        QTest::addColumn<int>("failing_write");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("read request at the start") << 1 << QByteArray();
        QTest::newRow("read request after a write acknowledgement")
            << 2 << frame_line("55AA060200");
        QTest::newRow("RM after a configuration frame") << 2 << frame_line("55AA090101017C01");
    }

    void failed_write_turns_c_red()
    {
        QFETCH(int, failing_write);
        QFETCH(QByteArray, lines);
        Log log;
        ProgramState state{english_texts()};
        RecordingDashboard dashboard{log};
        RecordingEvents events{log};
        LinkContext context = link_context(state, dashboard, events);
        std::deque<std::string> script;
        if (!lines.isEmpty()) {
            script.push_back(lines.toStdString());
        }
        FailingWriteLine line(failing_write, script);

        const std::atomic<bool> no_stop{false};
        run_connection(line, context, no_stop);

        QVERIFY(!line.reads_past_script);
        QCOMPARE(log.entries().last(), QStringLiteral("com:red"));
        QCOMPARE(log.entries().count("com:red"), 1);
    }
};

QTEST_GUILESS_MAIN(TestReaderWriteFailure)
#include "test_reader_write_failure.moc"
