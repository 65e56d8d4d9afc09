#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of Debian's postgresql-15 for one test program or
// bench run: a cluster made by initdb in a temporary folder, reached only
// through a unix socket in that folder, run as the postgres system user
// when started by root. Its superuser postgres logs in without a password;
// every other role needs its password.
class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    void start();
    // A fast shutdown: sessions end, the cluster stays.
    void stop();

    // A connection string for the database as the user, through the socket.
    std::string connection_string(const std::string& database, const std::string& user) const;

    // As the superuser; values bound as $1, $2, ... Returns the rows, each
    // row's cells joined by '|'. Throws std::runtime_error.
    std::vector<std::string> query(const std::string& database, const std::string& sql,
                                   const std::vector<std::string>& values = {}) const;
    // psql -f file in the database, as the superuser; throws when it fails.
    void run_script(const std::string& database, const std::string& file) const;
    void create_database(const std::string& database) const;

private:
    QString folder() const { return folder_.path(); }
    QStringList pg_ctl(const QStringList& arguments) const;
    void run(const QStringList& command) const;

    QTemporaryDir folder_;
    bool running_ = false;
};
