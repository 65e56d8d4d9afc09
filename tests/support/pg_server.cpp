#include "pg_server.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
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

}  // namespace

PgServer::PgServer()
{
    if (!folder_.isValid()) {
        throw std::runtime_error("no temporary folder for the server");
    }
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
        const QStringList command = pg_ctl({"-m", "immediate", "-w", "stop"});
        QProcess::execute(command.first(), command.mid(1));
    }
}

QStringList PgServer::pg_ctl(const QStringList& arguments) const
{
    return as_server_user(QStringList{bin + "pg_ctl", "-D", folder() + "/data"} + arguments);
}

void PgServer::run(const QStringList& command) const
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

void PgServer::start()
{
    // No TCP at all: the socket in the folder is the only way in.
    run(pg_ctl({"-l", folder() + "/server.log", "-w", "-o",
                "-k " + folder() + " -c listen_addresses=''", "start"}));
    running_ = true;
}

void PgServer::stop()
{
    run(pg_ctl({"-m", "fast", "-w", "stop"}));
    running_ = false;
}

std::string PgServer::connection_string(const std::string& database, const std::string& user) const
{
    return "host=" + folder().toStdString() + " dbname=" + database + " user=" + user;
}

std::vector<std::string> PgServer::query(const std::string& database, const std::string& sql,
                                         const std::vector<std::string>& values) const
{
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(
        PQconnectdb(connection_string(database, "postgres").c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(PQerrorMessage(connection.get()));
    }
    std::vector<const char*> texts;
    for (const std::string& value : values) {
        texts.push_back(value.c_str());
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(connection.get(), sql.c_str(), static_cast<int>(texts.size()), nullptr,
                     texts.data(), nullptr, nullptr, 0),
        PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    }
    std::vector<std::string> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::string line;
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            line += (column == 0 ? "" : "|") + std::string(PQgetvalue(result.get(), row, column));
        }
        rows.push_back(line);
    }
    return rows;
}

void PgServer::run_script(const std::string& database, const std::string& file) const
{
    run({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d",
         QString::fromStdString(connection_string(database, "postgres")), "-f",
         QString::fromStdString(file)});
}

void PgServer::create_database(const std::string& database) const
{
    // Names are the tests' own, letters and underscores only.
    query("postgres", "CREATE DATABASE " + database);
}
