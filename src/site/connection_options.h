#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// What a libpq connection string of kelvaro.ini leads to, read without
// connecting, and what the site's connections add to it: TLS that checks the
// server's certificate and name, unless the string (or PGSSLMODE) sets its
// own sslmode; and, for a link that must not wait on the resolver, the
// addresses looked up beforehand, the names kept for the certificate's check.

// One entry of the string's host list.
struct ConnectionHost {
    std::string host;      // a name, an address, a socket's folder, or empty
    std::string hostaddr;  // as given; empty when libpq would look the name up
    std::string port;      // empty: libpq's default
    bool socket = false;   // a Unix socket (or libpq's default, a local one): no TLS, no lookup
};

// Its hosts in order, from PGHOST, PGHOSTADDR and PGPORT where the string
// names none. Empty when the string cannot be parsed or names a service,
// whose file libpq reads itself.
std::vector<ConnectionHost> connection_hosts(const std::string& connection);

// The names libpq would look up itself: the TCP hosts given no address.
std::vector<std::string> names_to_look_up(const std::vector<ConnectionHost>& hosts);

// Each name's addresses, as looked up.
using LookedUp = std::map<std::string, std::vector<std::string>>;

// The keywords and values for PQconnectStartParams with expand_dbname 1.
// With looked_up, every host named there connects to its addresses (one entry
// each, so that libpq still tries them in turn), and one whose name found no
// address is left out.
class ConnectionKeywords {
public:
    ConnectionKeywords(const std::string& connection, const char* application,
                       const LookedUp* looked_up = nullptr);
    ConnectionKeywords(const ConnectionKeywords&) = delete;
    ConnectionKeywords& operator=(const ConnectionKeywords&) = delete;

    const char* const* keywords() const { return keyword_texts_.data(); }
    const char* const* values() const { return value_texts_.data(); }

private:
    void add(std::string keyword, std::string value);

    std::vector<std::string> keywords_;
    std::vector<std::string> values_;
    std::vector<const char*> keyword_texts_;
    std::vector<const char*> value_texts_;
};

// The sslmode a connection gets when its string and PGSSLMODE set none.
inline constexpr const char* default_sslmode = "verify-full";

// One line for standard error when the string reaches its server over TCP
// with an sslmode weaker than verify-ca (its own, or PGSSLMODE); nothing
// otherwise. key: the setting, as in "[site] desk=".
std::optional<std::string> weak_tls_warning(const std::string& connection, const std::string& key);
