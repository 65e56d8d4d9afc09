/*
 * Runs each SQL statement over its own short-lived libpq connection as the postgres user and
 * returns the rows as text, throwing std::runtime_error when connecting or executing fails.
 */
#include "pg_server.h"

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>


std::string PgServer::connection_string(const std::string& database, const std::string& user) const
{
    return host_ + " dbname=" + database + " user=" + user;
}

std::vector<std::string> PgServer::query(const std::string& database, const std::string& sql,
                                         const std::vector<std::string>& values) const
{
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(
        PQconnectdb(connection_string(database, "postgres").c_str()), PQfinish);
    // PQconnectdb hands back an object even on failure, so the error text is read from it before
    // unwinding calls PQfinish.
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(PQerrorMessage(connection.get()));
    }
    // These pointers borrow from values, which outlives the call.
    std::vector<const char*> texts;
    for (const std::string& value : values) {
        texts.push_back(value.c_str());
    }
    // Null types leave the server to infer them; the last 0 requests text results, which the loop
    // below needs.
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
            // Columns 1 and x give "1|x"; SQL NULL looks like an empty string.
            line += (column == 0 ? "" : "|") + std::string(PQgetvalue(result.get(), row, column));
        }
        rows.push_back(line);
    }
    return rows;
}

// The name is concatenated because parameters cannot stand for identifiers.
void PgServer::create_database(const std::string& database) const
{
    // Names are the tests' own, letters and underscores only.
    query("postgres", "CREATE DATABASE " + database);
}
