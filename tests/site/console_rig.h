#pragma once

// A console's working folder, store, kelvaro.ini and site, as the site tests
// drive them, and the states its forwarder reports.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "pg_server.h"
#include "readings/store.h"
#include "site/site_start.h"

inline const std::string login = "gate";
inline const std::string login_password = "gate-secret-7Qx";
inline const std::string date = "15-12-2026";
constexpr int arrival_ms = 30000;

// The tests' own server, with the login gate whose password every
// connection of a test gives.
inline std::unique_ptr<PgServer> start_site_server()
{
    auto server = std::make_unique<PgServer>();
    server->query("postgres", "CREATE ROLE " + login + " LOGIN PASSWORD '" + login_password + "'");
    qputenv("PGPASSWORD", QByteArray::fromStdString(login_password));
    return server;
}

// A new database for the next case, owned by gate.
inline std::string new_site_database(PgServer& server, const std::string& prefix)
{
    static int databases = 0;
    const std::string name = prefix + "_" + std::to_string(++databases);
    server.query("postgres", "CREATE DATABASE " + name + " OWNER " + login);
    return name;
}

// Console logins gate_a (for gate-1) and gate_b (for gate-2), and the
// site reader manager, all with gate's password.
inline void make_site_logins(PgServer& server, const std::string& database)
{
    server.query("postgres",
                 "DO $$ BEGIN "
                 "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'gate_a') THEN "
                 "CREATE ROLE gate_a LOGIN PASSWORD '" + login_password + "' IN ROLE kelvaro_console; "
                 "CREATE ROLE gate_b LOGIN PASSWORD '" + login_password + "' IN ROLE kelvaro_console; "
                 "CREATE ROLE manager LOGIN PASSWORD '" + login_password + "' IN ROLE kelvaro_site_reader; "
                 "END IF; END $$");
    server.query(database, "INSERT INTO console_logins VALUES ('gate_a', 'gate-1'), ('gate_b', 'gate-2')");
}

// The shipped schema and roles, as an administrator sets them up, with the
// logins above.
inline void secure_site(PgServer& server, const std::string& database)
{
    const std::string packaging = std::string(PACKAGING_DIR) + "/site/";
    server.run_script(database, packaging + "site_schema.sql");
    server.run_script(database, packaging + "site_role.sql");
    make_site_logins(server, database);
}

inline ReadingRecord reading(const std::string& time, const std::string& temp = "36.5°C")
{
    return {"GUEST", "NAME", "CONTACT", temp, "NORMAL", time, date, "#58ff42"};
}

inline std::string joined(const ReadingRecord& r)
{
    return r.employee_id + "|" + r.name + "|" + r.contact + "|" + r.temp + "|" + r.status + "|"
           + r.time + "|" + r.date + "|" + r.color;
}

// Every state the forwarder reported, for waiting on one.
class StateLog : public SiteStateListener {
public:
    void site_state_changed(const SiteState& state) override
    {
        const std::lock_guard lock(mutex_);
        states_.push_back(state);
        changed_.notify_all();
    }

    bool wait_for(const std::function<bool(const SiteState&)>& wanted, int ms = arrival_ms)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return std::any_of(states_.begin(), states_.end(), wanted);
        });
    }

    void clear()
    {
        const std::lock_guard lock(mutex_);
        states_.clear();
    }

    bool ever(SiteState::Link link)
    {
        const std::lock_guard lock(mutex_);
        return std::any_of(states_.begin(), states_.end(),
                           [link](const SiteState& s) { return s.link == link; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SiteState> states_;
};

inline bool idle(const SiteState& state)
{
    return state.link == SiteState::Link::working && state.waiting == 0;
}

inline bool unreachable(const SiteState& state)
{
    return state.link == SiteState::Link::unreachable;
}

// Runs the store's operations in a folder: they name the file relative to
// the working folder, as the console does.
class InFolder {
public:
    explicit InFolder(const QString& folder) : previous_(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~InFolder() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// One console's working folder, store and kelvaro.ini; its site started on demand.
class Console {
public:
    Console(const std::string& name, const std::string& database)
    {
        write_ini("[site]\ndatabase=" + database + "\nconsole=" + name + "\n");
        const InFolder here(path());
        database_creation();
        write_ahead_journal_setting();
    }

    QString path() const { return folder_.path(); }

    void write_ini(const std::string& text) const
    {
        QFile ini(folder_.filePath("kelvaro.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.data(), static_cast<qint64>(text.size()));
    }

    // As the console starts: the store prepared first.
    bool start()
    {
        const InFolder here(path());
        database_creation();
        states.clear();
        site_ = start_site(&states);
        return site_ != nullptr;
    }
    void stop() { site_.reset(); }
    // Null until started.
    Site* site() const { return site_.get(); }

    void record(const ReadingRecord& row) const
    {
        const InFolder here(path());
        insertion(row);
    }
    void edit(const std::string& id, const std::string& name, const std::string& contact,
              const std::string& time) const
    {
        const InFolder here(path());
        update_identity(id, name, contact, date, time);
    }
    std::vector<ReadingRecord> rows() const
    {
        const InFolder here(path());
        return rows_of_day(date);
    }
    int outbox_size() const { return static_cast<int>(local_count("SELECT count(*) FROM site_outbox")); }
    long local_count(const char* sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(folder_.filePath(database_file_name).toLocal8Bit().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        long count = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    // Another program's statements on the store, as a database browser's.
    bool local_sql(const char* sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(store_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const bool done = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    }
    // Every reading of the store: identity -> console|texts, as site_by_id gives them.
    std::map<std::string, std::string> readings_by_id(const std::string& console) const
    {
        std::map<std::string, std::string> readings;
        sqlite3* db = nullptr;
        sqlite3_open_v2(store_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT READING_ID, EMPLOYEE_ID, NAME, CONTACT, TEMP, STATUS, TIME, DATE, "
                           "COLOR FROM device_data",
                           -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string texts = console;
            for (int column = 1; column <= 8; ++column) {
                const auto* text = sqlite3_column_text(statement, column);
                texts += "|" + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            readings[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] = texts;
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return readings;
    }
    // The store's files as another folder holds them, the log beside it included.
    void copy_store_from(const QString& folder) const
    {
        for (const QString suffix : {"", "-wal", "-shm"}) {
            const QString name = QString::fromLatin1(database_file_name) + suffix;
            QFile::remove(folder_.filePath(name));
            if (QFile::exists(folder + "/" + name)) {
                QVERIFY(QFile::copy(folder + "/" + name, folder_.filePath(name)));
            }
        }
    }
    std::string store_path() const { return folder_.filePath(database_file_name).toStdString(); }

    StateLog states;

private:
    QTemporaryDir folder_;
    std::unique_ptr<Site> site_;
};
