/*
 * Runs a throwaway PostgreSQL cluster by calling command-line tools as child processes, all but
 * the destructor's last stop through run(), which turns a failure into an exception. The
 * constructor makes the cluster, replaces its login rules and starts it. start() builds the
 * server's options anew from the folder and tcp_options_, so serve_tcp fills these in and
 * restarts. running_ changes only after a start or stop has succeeded and tells the destructor
 * whether a server is left to end.
 */
#include "pg_server.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    // The "--" keeps runuser from taking the command's own options, such as -D, as its own.
    return QStringList{"runuser", "-u", "postgres", "--"} + command;
}

// Does nothing unless root, as the files then already belong to the user the server runs as.
// Changes the owner of the path itself, not of what a folder holds.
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
    // False too when the program could not be started, or still runs after two minutes.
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

// A port no one listens on now, as the system hands one out.
int free_port()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets bind choose one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool found = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                       && getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (probe >= 0) {
        close(probe);
    }
    if (!found) {
        throw std::runtime_error("no free TCP port");
    }
    return ntohs(address.sin_port);
}

}  // namespace

PgServer::PgServer()
{
    if (!folder_.isValid()) {
        throw std::runtime_error("no temporary folder for the server");
    }
    host_ = "host=" + folder().toStdString();
    // Before initdb, which as the postgres user must create data inside this folder.
    hand_to_server_user(folder());
    run(as_server_user({bin + "initdb", "-D", folder() + "/data", "-U", "postgres", "-A", "trust",
                        "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}));
    QFile hba(folder() + "/data/pg_hba.conf");
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write pg_hba.conf");
    }
    // The first line that matches decides: with the two swapped, postgres would be asked for a
    // password it does not have.
    hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
    hba.close();
    start();
}

PgServer::~PgServer()
{
    if (running_) {
        // An immediate stop skips the orderly shutdown, since the data goes with folder_ right
        // after this body. Not through run(), whose exception must not leave a destructor.
        const QStringList command = pg_ctl(folder(), {"-m", "immediate", "-w", "stop"});
        QProcess::execute(command.first(), command.mid(1));
    }
}

void PgServer::start()
{
    // Unless asked for, no TCP at all: the socket in the folder is the only way in.
    const QString tcp = tcp_options_.isEmpty() ? QStringLiteral(" -c listen_addresses=''") : tcp_options_;
    // Everything after -o is one string, so both forms of tcp begin with a space to stand apart
    // from the folder. With -w, pg_ctl returns once the server takes connections.
    run(pg_ctl(folder(), {"-l", folder() + "/server.log", "-w", "-o", "-k " + folder() + tcp, "start"}));
    running_ = true;
}

void PgServer::stop()
{
    run(pg_ctl(folder(), {"-m", "fast", "-w", "stop"}));
    running_ = false;
}

void PgServer::pause_backend(const std::string& pid, bool paused)
{
    // Resume a paused backend before stop(): a stopped process does not act on the shutdown
    // signal, and pg_ctl would wait for it in vain.
    run({"kill", paused ? "-STOP" : "-CONT", QString::fromStdString(pid)});
}

void PgServer::run_script(const std::string& database, const std::string& file) const
{
    // Without ON_ERROR_STOP psql goes on after a failed statement and exits with 0, which run()
    // takes for success.
    run({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d",
         QString::fromStdString(connection_string(database, "postgres")), "-f",
         QString::fromStdString(file)});
}


void PgServer::serve_tcp(const QString& certificate, const QString& key)
{
    // The server reads its key only when it alone may.
    for (const auto& [from, to] : {std::pair{certificate, QStringLiteral("/server.crt")},
                                   std::pair{key, QStringLiteral("/server.key")}}) {
        // QFile::copy does not overwrite, so a second call needs the old file gone.
        QFile::remove(folder() + to);
        if (!QFile::copy(from, folder() + to)) {
            throw std::runtime_error("cannot copy " + from.toStdString());
        }
        hand_to_server_user(folder() + to);
        chmod((folder() + to).toLocal8Bit().constData(), 0600);
    }
    QFile hba(folder() + "/data/pg_hba.conf");
    // Appended, so the rules for the socket stay. Over TCP only the new line matches, and postgres
    // needs a password there too.
    if (!hba.open(QIODevice::Append)) {
        throw std::runtime_error("cannot write pg_hba.conf");
    }
    hba.write("host all all 127.0.0.1/32 scram-sha-256\n");
    hba.close();
    tcp_port_ = free_port();
    // Port 40001 and folder /tmp/x give "-p 40001" and "ssl_cert_file=/tmp/x/server.crt"; the
    // second arg fills both %2.
    tcp_options_ = QStringLiteral(" -c listen_addresses=127.0.0.1 -p %1 -c ssl=on -c ssl_cert_file=%2/server.crt "
                                  "-c ssl_key_file=%2/server.key")
                       .arg(tcp_port_)
                       .arg(folder());
    // The socket's name carries the port.
    host_ = "host=" + folder().toStdString() + " port=" + std::to_string(tcp_port_);
    stop();
    start();
}

std::string PgServer::tcp_connection_string(const std::string& host, const std::string& database,
                                            const std::string& user) const
{
    // The port is 0 until serve_tcp has run.
    return "host=" + host + " port=" + std::to_string(tcp_port_) + " dbname=" + database + " user=" + user;
}
