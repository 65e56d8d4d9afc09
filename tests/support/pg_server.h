#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of Debian's postgresql-15 for one test program or
// bench run. Its superuser postgres logs in without a password; every other
// role needs its password.
// On Linux: a cluster made by initdb in a temporary folder, reached only
// through a unix socket in that folder, run as the postgres system user
// when started by root.
// Under Wine, where initdb and pg_ctl cannot run: the Linux server that
// ./test windows started on 127.0.0.1, its port in KELVARO_TEST_PG_PORT,
// emptied of the previous program's databases and roles; stopping,
// starting and pausing a backend are asked of the script through the
// request file KELVARO_TEST_PG_CONTROL.
class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    void start();
    // A fast shutdown: sessions end, the cluster stays.
    void stop();
    // Stops or resumes one backend process (SIGSTOP, SIGCONT): a link whose
    // server no longer answers though its socket stays open.
    void pause_backend(const std::string& pid, bool paused);

    // A connection string for the database as the user.
    std::string connection_string(const std::string& database, const std::string& user) const;

    // Linux only: TCP too, on 127.0.0.1 at a free port, with TLS from the
    // certificate and key given (PEM files), plain text allowed as well; a
    // restart.
    void serve_tcp(const QString& certificate, const QString& key);
    // Over TCP to host (a name or an address) at that port, as the user.
    std::string tcp_connection_string(const std::string& host, const std::string& database,
                                      const std::string& user) const;

    // As the superuser; values bound as $1, $2, ... Returns the rows, each
    // row's cells joined by '|'. Throws std::runtime_error.
    std::vector<std::string> query(const std::string& database, const std::string& sql,
                                   const std::vector<std::string>& values = {}) const;
    // The SQL file in the database, as the superuser, as psql -f would run
    // it; throws when it fails.
    void run_script(const std::string& database, const std::string& file) const;
    void create_database(const std::string& database) const;

private:
    QString folder() const { return folder_.path(); }

    QTemporaryDir folder_;
    std::string host_;  // "host=..." and, over TCP, " port=..."
    bool running_ = false;
    QString tcp_options_;  // the server's options for TCP, when it serves it
    int tcp_port_ = 0;
};
