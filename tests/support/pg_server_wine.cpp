/*
 * Works on one long-lived server shared by successive test programs, so the constructor clears it
 * instead of making a cluster. Starting, stopping and pausing go through ask_script, which hands
 * over a request file and waits for it to vanish; SQL goes straight to the server over libpq.
 * running_ tells the destructor whether this program left the server stopped and must ask for it
 * again.
 */
#include "pg_server.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString control_file()
{
    const QString file = qEnvironmentVariable("KELVARO_TEST_PG_CONTROL");
    if (file.isEmpty()) {
        throw std::runtime_error("KELVARO_TEST_PG_CONTROL is not set");
    }
    return file;
}

// One request to the script, which removes the file once it is done, or
// leaves file.failed beside it.
void ask_script(const QString& request)
{
    const QString file = control_file();
    // A mark left by an earlier request would otherwise be read as this one's failure.
    QFile::remove(file + ".failed");
    // Written under another name and renamed when complete, so the script never reads half a
    // request. The rename fails while an earlier request still lies there.
    QFile pending(file + ".new");
    if (!pending.open(QIODevice::WriteOnly | QIODevice::Truncate) || pending.write(request.toUtf8() + "\n") < 0) {
        throw std::runtime_error("cannot write " + file.toStdString());
    }
    pending.close();
    if (!QFile::rename(pending.fileName(), file)) {
        throw std::runtime_error("cannot hand over " + file.toStdString());
    }
    QElapsedTimer waited;
    waited.start();
    while (QFile::exists(file) && waited.elapsed() < 120000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (QFile::exists(file) || QFile::exists(file + ".failed")) {
        throw std::runtime_error("the script did not do: " + request.toStdString());
    }
}

// The file with every "\ir other.sql" line replaced by that file, as psql
// includes it.
QByteArray script_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    QByteArray text;
    // "\ir roles.sql" captures roles.sql; the closing \s* takes the line feed that readLine keeps.
    // The name is looked up beside the including file, at every depth.
    static const QRegularExpression include(QStringLiteral("^\\\\ir\\s+(\\S+)\\s*$"));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QRegularExpressionMatch match = include.match(QString::fromUtf8(line));
        text += match.hasMatch() ? script_text(QFileInfo(path).dir().filePath(match.captured(1))) : line;
    }
    // Keeps the last line of an included file apart from the line after the include, even when
    // that file ends without a line feed.
    return text + "\n";
}

}  // namespace

PgServer::PgServer()
{
    const QString port = qEnvironmentVariable("KELVARO_TEST_PG_PORT");
    if (port.isEmpty()) {
        throw std::runtime_error("KELVARO_TEST_PG_PORT is not set: ./test windows starts the server");
    }
    // The script's server has no certificate: plain text, on the loopback only.
    host_ = "host=127.0.0.1 port=" + port.toStdString() + " sslmode=disable";
    running_ = true;
    // As fresh as a new cluster: the previous program's databases and roles go.
    for (const std::string& database :
         query("postgres", "SELECT datname FROM pg_database WHERE NOT datistemplate AND datname <> 'postgres'")) {
        // Databases go before roles, as a role cannot be dropped while it owns anything in one.
        // FORCE ends sessions still open there.
        query("postgres", "DROP DATABASE \"" + database + "\" WITH (FORCE)");
    }
    for (const std::string& role :
         query("postgres", "SELECT rolname FROM pg_roles WHERE rolname <> 'postgres' AND rolname NOT LIKE 'pg\\_%'")) {
        // DROP ROLE refuses while the role still owns objects or holds grants, here those in the
        // postgres database.
        query("postgres", "DROP OWNED BY \"" + role + "\"");
        query("postgres", "DROP ROLE \"" + role + "\"");
    }
}

PgServer::~PgServer()
{
    if (!running_) {
        try {
            start();
        } catch (const std::exception&) {
            // The next program finds it stopped and fails there, saying so.
        }
    }
}

void PgServer::start()
{
    ask_script("start");
    running_ = true;
}

void PgServer::stop()
{
    ask_script("stop");
    running_ = false;
}

void PgServer::pause_backend(const std::string& pid, bool paused)
{
    // For example "pause 4711".
    ask_script(QString(paused ? "pause " : "resume ") + QString::fromStdString(pid));
}

void PgServer::run_script(const std::string& database, const std::string& file) const
{
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(
        PQconnectdb(connection_string(database, "postgres").c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(PQerrorMessage(connection.get()));
    }
    const QByteArray text = script_text(QString::fromStdString(file));
    // PQexec runs the whole text as one transaction unless the file has its own BEGIN and COMMIT,
    // so an error undoes the statements before it, and CREATE DATABASE cannot stand among others.
    // The result is that of the last statement run; a file without any statement counts as failed.
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), text.constData()),
                                                              PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw std::runtime_error(file + ": " + PQresultErrorMessage(result.get()));
    }
}
