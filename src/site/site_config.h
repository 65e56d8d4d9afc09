#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// The site this console forwards its readings to, from the [site] section of
// kelvaro.ini in the working folder:
//   database=<a libpq connection string>
//   console=<this console's name>   (the host name when left out)
//   history=<a libpq connection string>   (optional: the whole site's reader)
//   heartbeat_seconds=<how often the console's status row is written; 10 when left out>
//   desk=<a libpq connection string>   (the security desk's login, for the site view)
// and of [desk]:
//   name=<the security desk's own name>   ("desk on <host name>" when left out)
// A [site] with history= or desk= alone, as on a manager's or the desk's
// PC, forwards nothing.

inline constexpr const char* site_config_file_name = "kelvaro.ini";

struct SiteConfig {
    std::string database;
    std::string console;
    std::chrono::seconds heartbeat_period{10};
};

// The file cannot be read, or its [site] section is unusable; what() is one
// line naming the file and the key, never the connection string's values.
class SiteConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing when the file or its [site] section is missing, or when [site]
// names only the whole site's reader or the desk.
std::optional<SiteConfig> read_site_config(const std::filesystem::path& file = site_config_file_name);

// The whole site's reader login for History, [site] history=: a login of
// its own, which only reads, so that the gates' logins need not. Empty when
// not set. Throws SiteConfigError as check_connection_string does.
std::string read_site_history(const std::filesystem::path& file = site_config_file_name);

// [site] heartbeat_seconds=, from 1 to 3600; 10 when missing or anything
// else, so that a mistyped value never stops the forwarding (the desk reads
// each console's period from its status row, so it follows either way).
std::chrono::seconds read_heartbeat_period(const std::filesystem::path& file = site_config_file_name);

// The security desk's login, [site] desk=; empty when not set. Throws
// SiteConfigError as check_connection_string does.
std::string read_site_desk(const std::filesystem::path& file = site_config_file_name);

// The name a desk's acknowledgements and reports go under in the audit
// trail: [desk] name=, else "desk on <host name>", else "desk"; never a
// console's. The window and --site-report sign alike.
std::string read_desk_name(const std::filesystem::path& file = site_config_file_name);

// At start, once per setting: the line weak_tls_warning gives, on standard
// error. key: the setting's name in [site].
void say_weak_tls(const std::string& connection, const std::string& key);

// Throws SiteConfigError when libpq cannot parse the connection string, or
// when it carries a password: passwords stay in libpq's own places
// (~/.pgpass, a service file, PGPASSWORD), never in this file. key names the
// setting in the message.
void check_connection_string(const std::string& connection, const std::string& key = "database");
