#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// The site this console forwards its readings to, from the [site] section of
// kelvaro.ini in the working folder:
//   database=<a libpq connection string>
//   console=<this console's name>   (the host name when left out)

inline constexpr const char* site_config_file_name = "kelvaro.ini";

struct SiteConfig {
    std::string database;
    std::string console;
};

// The file cannot be read, or its [site] section is unusable; what() is one
// line naming the file and the key, never the connection string's values.
class SiteConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing when the file or its [site] section is missing.
std::optional<SiteConfig> read_site_config(const std::filesystem::path& file = site_config_file_name);

// Throws SiteConfigError when libpq cannot parse the connection string, or
// when it carries a password: passwords stay in libpq's own places
// (~/.pgpass, a service file, PGPASSWORD), never in this file.
void check_connection_string(const std::string& database);
