#pragma once

// A secured site with three console logins and the desk's, and what the
// desk tests ask of it as one login or another.
#include <QtTest>

#include <libpq-fe.h>

#include "site/console_rig.h"
#include "desk/desk_feed.h"
#include "readings/local_clock.h"

inline const std::string desk_login = "desk";

// The shipped schema and roles; gate_a, gate_b and gate_c forward for
// gate-1, gate-2 and gate-3; desk is the security desk.
inline std::string new_desk_site(PgServer& server)
{
    const std::string database = new_site_database(server, "desk");
    secure_site(server, database);
    server.query("postgres",
                 "DO $$ BEGIN "
                 "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'gate_c') THEN "
                 "CREATE ROLE gate_c LOGIN PASSWORD '" + login_password + "' IN ROLE kelvaro_console; "
                 "CREATE ROLE " + desk_login + " LOGIN PASSWORD '" + login_password + "' IN ROLE kelvaro_site_desk; "
                 "END IF; END $$");
    server.query(database, "INSERT INTO console_logins VALUES ('gate_c', 'gate-3')");
    return database;
}

// A console forwarding as its login, its heartbeat every heartbeat_s seconds.
inline std::unique_ptr<Console> site_console(PgServer& server, const std::string& database, const std::string& user,
                                             const std::string& name, int heartbeat_s = 1)
{
    const std::string connection = server.connection_string(database, user);
    auto console = std::make_unique<Console>(name, connection);
    console->write_ini("[site]\ndatabase=" + connection + "\nconsole=" + name
                       + "\nheartbeat_seconds=" + std::to_string(heartbeat_s) + "\n");
    return console;
}

// A reading taken now, as the console records it.
inline ReadingRecord reading_now(const std::string& temp, const std::string& status, const std::string& color,
                                 const std::string& name = "NAME")
{
    const ClockReading now = read_local_clock();
    return {"B1002", name, "CONTACT", temp, status, now.time_text, now.date_text, color};
}

inline std::string tile_of(const DeskFeed& feed, const std::string& console)
{
    for (const TileState& tile : feed.tiles()) {
        if (tile.console == console) {
            return tile_sentence(tile, english_texts());
        }
    }
    return "no tile";
}

// One statement as a login: whether the server took it, and its rows, each
// row's cells joined by '|'.
struct AsLogin {
    bool ok = false;
    std::string sqlstate;
    std::vector<std::string> rows;
};
inline AsLogin as_login(PgServer& server, const std::string& database, const std::string& user,
                        const std::string& sql)
{
    AsLogin outcome;
    PGconn* connection = PQconnectdb(server.connection_string(database, user).c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    outcome.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE)) {
        outcome.sqlstate = state;
    }
    for (int row = 0; outcome.ok && row < PQntuples(result); ++row) {
        std::string cells;
        for (int column = 0; column < PQnfields(result); ++column) {
            cells += (column > 0 ? "|" : "") + std::string(PQgetvalue(result, row, column));
        }
        outcome.rows.push_back(cells);
    }
    PQclear(result);
    PQfinish(connection);
    return outcome;
}
