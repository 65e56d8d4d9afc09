/*
 * Turns the settings of the ini file into checked values, every reader opening the file afresh, so
 * that calls share no state. read_site_config decides whether this console forwards: nullopt means
 * it does not, an exception means that the settings cannot be used. It returns the database string
 * as written, while the history and desk logins go through site_login, which hands them to
 * check_connection_string first. The desk's name and the heartbeat period fall back to a usual
 * value instead of failing.
 */
#include "site/site_config.h"

#include <libpq-fe.h>

#include <QSettings>
#include <QVariant>

#include <cstring>
#include <iostream>
#include <memory>

#include "readings/ini_values.h"
#include "site/connection_options.h"
#include "site/host_name.h"

namespace {

// A connection string may hold commas.
std::string site_text(const QSettings& ini, const QString& key)
{
    return ini_text(ini, key).toStdString();
}

// Lets the unique_ptr in check_connection_string release libpq's array on every way out, the
// throwing ones included.
struct OptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

// Read through QSettings, as the rest of kelvaro.ini is, so that the file has
// one reader and one writer.
std::optional<SiteConfig> read_site_config(const std::filesystem::path& file)
{
    std::error_code error;
    // Given an error_code, exists returns false instead of throwing when the path cannot be
    // examined, so such a file counts as missing.
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        throw SiteConfigError(file.string() + ": cannot be read as an ini file");
    }
    if (!ini.childGroups().contains(QStringLiteral("site"))) {
        return std::nullopt;
    }
    const std::string database = site_text(ini, QStringLiteral("site/database"));
    // Has to come before the plain empty check: a section with only history= gives nullopt here,
    // while one with only console= goes on and throws.
    if (database.empty() && (!site_text(ini, QStringLiteral("site/history")).empty()
                             || !site_text(ini, QStringLiteral("site/desk")).empty())) {
        return std::nullopt;
    }
    if (database.empty()) {
        throw SiteConfigError(file.string() + ": [site] has no database=");
    }
    const std::string named = site_text(ini, QStringLiteral("site/console"));
    // The system is asked only when console= is empty, and its answer may be empty too, hence the
    // second check.
    std::string console = named.empty() ? host_name() : named;
    if (console.empty()) {
        throw SiteConfigError(file.string() + ": [site] needs console=, the host name is unknown");
    }
    return SiteConfig{database, console, read_heartbeat_period(file)};
}

namespace {

// A checked connection string of [site]; empty when not set.
std::string site_login(const std::filesystem::path& file, const std::string& key)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return {};
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    // The bare key serves twice: "history" reads site/history here and names the setting in the
    // error message.
    const std::string connection = site_text(ini, QString::fromStdString("site/" + key));
    if (!connection.empty()) {
        check_connection_string(connection, key);
    }
    return connection;
}

}  // namespace

std::string read_site_history(const std::filesystem::path& file)
{
    return site_login(file, "history");
}

std::string read_site_desk(const std::filesystem::path& file)
{
    return site_login(file, "desk");
}

std::string read_desk_name(const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
        // Trimmed before the test, so a name made of blanks counts as not set.
        const std::string named = ini_text(ini, QStringLiteral("desk/name")).trimmed().toStdString();
        if (!named.empty()) {
            return named;
        }
    }
    // Never [site] console=: on a PC that is a gate too, that is the gate's
    // name, under which the server refuses the desk's audit rows.
    const std::string host = host_name();
    return host.empty() ? std::string("desk") : "desk on " + host;
}

std::chrono::seconds read_heartbeat_period(const std::filesystem::path& file)
{
    constexpr std::chrono::seconds usual{10};
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return usual;
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    const std::string text = site_text(ini, QStringLiteral("site/heartbeat_seconds"));
    if (text.empty()) {
        return usual;
    }
    bool number = false;
    // toInt leaves number false for text such as "10s" or a value too large for an int, while 0
    // and 3601 parse but miss the range; all of them end as 10 seconds.
    const int seconds = QString::fromStdString(text).toInt(&number);
    return number && seconds >= 1 && seconds <= 3600 ? std::chrono::seconds(seconds) : usual;
}

void say_weak_tls(const std::string& connection, const std::string& key)
{
    if (const std::optional<std::string> warning = weak_tls_warning(connection, "[site] " + key + "=")) {
        std::cerr << *warning + "\n" << std::flush;
    }
}

void check_connection_string(const std::string& connection, const std::string& key)
{
    // Stays null when the parse succeeds; PQfreemem accepts null, so the release below needs no
    // test.
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFreer> options(
        PQconninfoParse(connection.c_str(), &message));
    // libpq's own message may quote a piece of the string, which could be a
    // password written there by mistake: it is dropped unread.
    PQfreemem(message);
    if (!options) {
        throw SiteConfigError(std::string(site_config_file_name)
                              + ": [site] " + key + "= is not a valid libpq connection string");
    }
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr
            && option->val[0] != '\0') {
            throw SiteConfigError(std::string(site_config_file_name)
                                  + ": [site] " + key
                                  + "= holds a password; put it in ~/.pgpass, a service file or "
                                    "PGPASSWORD instead");
        }
    }
}
