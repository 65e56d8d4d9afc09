// The console as it really ends, through the process's hard exit: however
// the run ends, its status row at the site says it stopped, so that the desk
// shows it stopped at once rather than lost a minute later; and a site that
// no longer answers holds the exit no longer than about two seconds.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <signal.h>

#include "console_rig.h"
#include "working_folder.h"

namespace {

// Exit through the menu (signal 0), or the system's request to end.
void request_exit(QProcess& console, int signal_number)
{
    if (signal_number == 0) {
        console.write("exit\n");
    } else {
        ::kill(static_cast<pid_t>(console.processId()), signal_number);
    }
}

}  // namespace

class SiteExitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { server_ = start_site_server(); }

    void stop_reaches_the_site_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("Exit entry") << 0;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void stop_reaches_the_site()
    {
        QFETCH(int, signal_number);
        const std::string database = new_site_database(*server_, "exit");
        WorkingFolder folder;
        QProcess console;
        QVERIFY(start_console(console, folder, database));
        QTRY_COMPARE_WITH_TIMEOUT(status(database), std::string("running"), arrival_ms);

        request_exit(console, signal_number);
        QVERIFY(console.waitForFinished(5000));

        QCOMPARE(console.exitCode(), 0);
        QCOMPARE(status(database), std::string("stopped"));
    }

    // Its backends stopped, the server holds the connections open but never
    // answers: the exit goes on within the bound, the stop given up (or sent
    // on a new connection, when it cut a heartbeat short).
    void unanswering_site_holds_the_exit_briefly()
    {
        const std::string database = new_site_database(*server_, "exit");
        WorkingFolder folder;
        QProcess console;
        QVERIFY(start_console(console, folder, database));
        QTRY_COMPARE_WITH_TIMEOUT(status(database), std::string("running"), arrival_ms);
        const std::vector<std::string> backends = server_->query(
            "postgres", "SELECT pid FROM pg_stat_activity WHERE datname = $1 AND usename = $2",
            {database, login});
        QVERIFY(!backends.empty());
        for (const std::string& pid : backends) {
            server_->pause_backend(pid, true);
        }

        QElapsedTimer since_request;
        since_request.start();
        request_exit(console, SIGTERM);
        const bool finished = console.waitForFinished(10000);
        const qint64 took = since_request.elapsed();
        for (const std::string& pid : backends) {
            server_->pause_backend(pid, false);
        }

        QVERIFY(finished);
        QCOMPARE(console.exitCode(), 0);
        QVERIFY2(took < 3500, qPrintable(QString::number(took)));
    }

private:
    // The exit probe in the folder, its site the database, ready for its exit request.
    bool start_console(QProcess& console, const WorkingFolder& folder, const std::string& database) const
    {
        folder.add_pictures();
        folder.write_file("kelvaro.ini", QByteArray::fromStdString("[site]\ndatabase="
                                                                   + server_->connection_string(database, login)
                                                                   + "\nconsole=gate-1\n"));
        console.setWorkingDirectory(folder.path());
        console.start(QCoreApplication::applicationDirPath() + "/exit_probe", {"menu"});
        return console.waitForReadyRead(15000);
    }

    // gate-1's row: "running", "stopped", or empty while there is none.
    std::string status(const std::string& database) const
    {
        try {
            const std::vector<std::string> rows = server_->query(
                database, "SELECT CASE WHEN stopped_at IS NULL THEN 'running' ELSE 'stopped' END "
                          "FROM console_status WHERE console = 'gate-1'");
            return rows.empty() ? std::string() : rows[0];
        } catch (const std::runtime_error&) {
            return {};  // the table is not there yet
        }
    }

    std::unique_ptr<PgServer> server_;
};

QTEST_GUILESS_MAIN(SiteExitTest)
#include "test_site_exit.moc"
