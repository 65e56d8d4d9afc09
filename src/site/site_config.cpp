#include "site/site_config.h"

#include <ini.h>
#include <libpq-fe.h>

#include <cstring>
#include <memory>

#include "site/host_name.h"

namespace {

struct SiteKeys {
    bool seen = false;
    std::optional<std::string> database;
    std::optional<std::string> console;
};

int keep_site_key(void* user, const char* section, const char* name, const char* value)
{
    auto& keys = *static_cast<SiteKeys*>(user);
    if (std::strcmp(section, "site") != 0) {
        return 1;
    }
    keys.seen = true;
    if (std::strcmp(name, "database") == 0) {
        keys.database = value;
    } else if (std::strcmp(name, "console") == 0) {
        keys.console = value;
    }
    return 1;
}

struct OptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

std::optional<SiteConfig> read_site_config(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    SiteKeys keys;
    const int result = ini_parse(file.string().c_str(), keep_site_key, &keys);
    if (result < 0) {
        throw SiteConfigError(file.string() + ": cannot be read");
    }
    if (result > 0) {
        throw SiteConfigError(file.string() + ": line " + std::to_string(result) + " is not a key=value line");
    }
    if (!keys.seen) {
        return std::nullopt;
    }
    if (!keys.database || keys.database->empty()) {
        throw SiteConfigError(file.string() + ": [site] has no database=");
    }
    std::string console = keys.console && !keys.console->empty() ? *keys.console : host_name();
    if (console.empty()) {
        throw SiteConfigError(file.string() + ": [site] needs console=, the host name is unknown");
    }
    return SiteConfig{*keys.database, console};
}

void check_connection_string(const std::string& database)
{
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFreer> options(
        PQconninfoParse(database.c_str(), &message));
    // libpq's own message may quote a piece of the string, which could be a
    // password written there by mistake: it is dropped unread.
    PQfreemem(message);
    if (!options) {
        throw SiteConfigError(std::string(site_config_file_name)
                              + ": [site] database= is not a valid libpq connection string");
    }
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr
            && option->val[0] != '\0') {
            throw SiteConfigError(std::string(site_config_file_name)
                                  + ": [site] database= holds a password; put it in ~/.pgpass, "
                                    "a service file or PGPASSWORD instead");
        }
    }
}
