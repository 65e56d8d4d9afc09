#include "pg_server.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

#include <QFile>
#include <QProcess>

namespace {

const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// initdb refuses to run as root; Debian's package made this user for it.
QStringList as_server_user(const QStringList& command)
{
    if (geteuid() != 0) {
        return command;
    }
    return QStringList{"runuser", "-u", "postgres", "--"} + command;
}

void hand_to_server_user(const QString& path)
{
    if (geteuid() != 0) {
        return;
    }
    const passwd* user = getpwnam("postgres");
    if (user == nullptr || chown(path.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path.toStdString() + " to the postgres user");
    }
}

void run(const QStringList& command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        throw std::runtime_error(command.join(' ').toStdString() + " failed: "
                                 + process.readAll().toStdString());
    }
}

QStringList pg_ctl(const QString& folder, const QStringList& arguments)
{
    return as_server_user(QStringList{bin + "pg_ctl", "-D", folder + "/data"} + arguments);
}

}  // namespace

PgServer::PgServer()
{
    if (!folder_.isValid()) {
        throw std::runtime_error("no temporary folder for the server");
    }
    host_ = "host=" + folder().toStdString();
    hand_to_server_user(folder());
    run(as_server_user({bin + "initdb", "-D", folder() + "/data", "-U", "postgres", "-A", "trust",
                        "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}));
    QFile hba(folder() + "/data/pg_hba.conf");
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write pg_hba.conf");
    }
    hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
    hba.close();
    start();
}

PgServer::~PgServer()
{
    if (running_) {
        const QStringList command = pg_ctl(folder(), {"-m", "immediate", "-w", "stop"});
        QProcess::execute(command.first(), command.mid(1));
    }
}

void PgServer::start()
{
    // No TCP at all: the socket in the folder is the only way in.
    run(pg_ctl(folder(), {"-l", folder() + "/server.log", "-w", "-o",
                "-k " + folder() + " -c listen_addresses=''", "start"}));
    running_ = true;
}

void PgServer::stop()
{
    run(pg_ctl(folder(), {"-m", "fast", "-w", "stop"}));
    running_ = false;
}

void PgServer::pause_backend(const std::string& pid, bool paused)
{
    run({"kill", paused ? "-STOP" : "-CONT", QString::fromStdString(pid)});
}

void PgServer::run_script(const std::string& database, const std::string& file) const
{
    run({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d",
         QString::fromStdString(connection_string(database, "postgres")), "-f",
         QString::fromStdString(file)});
}

