/*
 * Reads a libpq connection string together with libpq's environment variables, to learn which
 * servers it names and to prepare the keyword and value arrays for connecting. hosts_of is the
 * common ground: connection_hosts publishes its list, names_to_look_up picks the names that need
 * resolving, and ConnectionKeywords writes the resolved addresses back as matching host, hostaddr
 * and port lists. weak_tls_warning judges the same hosts and the same default sslmode, so it
 * speaks of what the constructor sets up. Where a service is named, hosts and sslmode are left to
 * libpq.
 */
#include "site/connection_options.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct OptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFreer>;

// Null when the string cannot be parsed, which callers check before use. PQconninfoParse reports
// what the string itself gives, without defaults or environment; setting adds the environment.
Options parsed(const std::string& connection)
{
    char* message = nullptr;
    Options options(PQconninfoParse(connection.c_str(), &message));
    // Its message may quote a password written there by mistake.
    PQfreemem(message);
    return options;
}

// The string's value for keyword, else libpq's variable for it, as libpq
// takes them.
std::string setting(const Options& options, const char* keyword, const char* variable)
{
    // The array ends with an entry whose keyword is null. An empty value counts as not given and
    // falls through to the variable.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, keyword) == 0 && option->val != nullptr && option->val[0] != '\0') {
            return option->val;
        }
    }
    const char* from_environment = std::getenv(variable);
    return from_environment != nullptr ? from_environment : "";
}

// Keeps empty entries, since host, hostaddr and port are matched by position: "a,,b" gives three
// entries and "a," gives two. An empty list gives none.
std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> entries;
    if (list.empty()) {
        return entries;
    }
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type comma = list.find(',', from);
        entries.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) {
            return entries;
        }
        from = comma + 1;
    }
}

std::string joined(const std::vector<std::string>& entries)
{
    std::string list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list += (i > 0 ? "," : "") + entries[i];
    }
    return list;
}

// As libpq tells a socket's folder from a server's name: an absolute path
// (with a drive letter on Windows), or Linux's abstract namespace.
bool socket_path(const std::string& host)
{
    if (host.empty()) {
        return false;
    }
    // A letter, a colon and a slash are all needed, so "C:/run" is a folder and "C:" is not. The
    // cast is there because isalpha is undefined for negative char values.
    const bool drive = host.size() > 2 && std::isalpha(static_cast<unsigned char>(host[0])) && host[1] == ':'
                       && (host[2] == '\\' || host[2] == '/');
    return host[0] == '/' || host[0] == '\\' || host[0] == '@' || drive;
}

// Lists may differ in length; a position past the end reads as empty.
std::string entry(const std::vector<std::string>& list, std::size_t i)
{
    return i < list.size() ? list[i] : std::string();
}

std::vector<ConnectionHost> hosts_of(const Options& options)
{
    // The service's own file may name the hosts and is not read here, so the answer is no host
    // rather than a wrong one.
    if (!setting(options, "service", "PGSERVICE").empty()) {
        return {};
    }
    const std::vector<std::string> hosts = split(setting(options, "host", "PGHOST"));
    const std::vector<std::string> addresses = split(setting(options, "hostaddr", "PGHOSTADDR"));
    const std::vector<std::string> ports = split(setting(options, "port", "PGPORT"));
    // At least 1, so a string naming no server still yields one entry, the default local one.
    const std::size_t count = std::max<std::size_t>({hosts.size(), addresses.size(), 1});
    std::vector<ConnectionHost> found;
    for (std::size_t i = 0; i < count; ++i) {
        // A single port serves all hosts: "host=a,b port=5433" gives 5433 to both. Several ports
        // are paired with the hosts by position.
        ConnectionHost host{entry(hosts, i), entry(addresses, i), ports.size() == 1 ? ports[0] : entry(ports, i)};
        // With neither, libpq's default: a local server.
        host.socket = host.hostaddr.empty() && (host.host.empty() || socket_path(host.host));
        found.push_back(std::move(host));
    }
    return found;
}

}  // namespace

std::vector<ConnectionHost> connection_hosts(const std::string& connection)
{
    const Options options = parsed(connection);
    return options ? hosts_of(options) : std::vector<ConnectionHost>{};
}

// Each name once, in the order first met: a, b, a gives a, b. A host that comes with its hostaddr
// needs no lookup.
std::vector<std::string> names_to_look_up(const std::vector<ConnectionHost>& hosts)
{
    std::vector<std::string> names;
    for (const ConnectionHost& host : hosts) {
        if (!host.socket && host.hostaddr.empty()
            && std::find(names.begin(), names.end(), host.host) == names.end()) {
            names.push_back(host.host);
        }
    }
    return names;
}

// The order of the add calls matters: where a keyword occurs twice, libpq takes the later one,
// with dbname's string expanded at its own place. Without looked_up the string's hosts stay as
// they are.
ConnectionKeywords::ConnectionKeywords(const std::string& connection, const char* application,
                                       const LookedUp* looked_up)
{
    const Options options = parsed(connection);
    const bool service = options && !setting(options, "service", "PGSERVICE").empty();
    add("fallback_application_name", application);
    // Before dbname, which is expanded as a connection string: its own sslmode wins.
    if (options && !service && setting(options, "sslmode", "PGSSLMODE").empty()) {
        add("sslmode", default_sslmode);
    }
    add("dbname", connection);
    if (looked_up != nullptr && options && !service) {
        // After dbname, so that they replace the string's own lists.
        std::vector<std::string> hosts;
        std::vector<std::string> addresses;
        std::vector<std::string> ports;
        // Adds to the three lists together, so that position i means the same server in each. A
        // host "a" with port 5433 and two addresses becomes host "a,a", two hostaddr entries and
        // port "5433,5433".
        const auto take = [&](const ConnectionHost& host, const std::string& address) {
            hosts.push_back(host.host);
            addresses.push_back(address);
            ports.push_back(host.port);
        };
        for (const ConnectionHost& host : hosts_of(options)) {
            if (host.socket || !host.hostaddr.empty()) {
                // Nothing to resolve, but still added, as the new lists take the place of the old
                // ones whole. A socket's hostaddr is empty and holds its position.
                take(host, host.hostaddr);
                continue;
            }
            const auto found = looked_up->find(host.host);
            // A name without an entry is left out of all three lists, which keeps the others
            // paired.
            if (found != looked_up->end()) {
                for (const std::string& address : found->second) {
                    take(host, address);
                }
            }
        }
        add("host", joined(hosts));
        add("hostaddr", joined(addresses));
        add("port", joined(ports));
    }
    // libpq reads the arrays up to a null keyword. This must follow the last add, which rebuilds
    // both arrays and would drop the null.
    keyword_texts_.push_back(nullptr);
    value_texts_.push_back(nullptr);
}

// A growing vector moves its strings, and a short string keeps its characters inside itself, so
// pointers taken earlier may no longer hold. All are taken anew on each call.
void ConnectionKeywords::add(std::string keyword, std::string value)
{
    keywords_.push_back(std::move(keyword));
    values_.push_back(std::move(value));
    // The texts point into the strings once all are in.
    keyword_texts_.clear();
    value_texts_.clear();
    for (std::size_t i = 0; i < keywords_.size(); ++i) {
        keyword_texts_.push_back(keywords_[i].c_str());
        value_texts_.push_back(values_[i].c_str());
    }
}

std::optional<std::string> weak_tls_warning(const std::string& connection, const std::string& key)
{
    const Options options = parsed(connection);
    if (!options) {
        return std::nullopt;
    }
    const std::vector<ConnectionHost> hosts = hosts_of(options);
    // One host reached over TCP is enough, even among sockets; libpq ignores sslmode on a Unix
    // socket.
    const bool over_tcp = std::any_of(hosts.begin(), hosts.end(), [](const ConnectionHost& host) { return !host.socket; });
    const std::string given = setting(options, "sslmode", "PGSSLMODE");
    // The same fallback as in the constructor, so a string without sslmode is judged by the mode
    // it will be given.
    const std::string mode = given.empty() ? default_sslmode : given;
    if (!over_tcp || mode == "verify-ca" || mode == "verify-full") {
        return std::nullopt;
    }
    return "Kelvaro: site: " + key + " has sslmode=" + mode
           + ", weaker than verify-full: the server's certificate and name go unchecked, so a machine on the "
             "network posing as the server may take the login's password and the data";
}
