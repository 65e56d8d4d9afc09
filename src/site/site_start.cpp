/*
 * Decides at start-up whether readings are forwarded, and returns the Site with its Forwarder, or
 * null when the configuration cannot be read, is absent, or the set-up throws StoreError or
 * SiteConfigError. Those errors go to standard error through complain.
 */
#include "site/site_start.h"

#include <iostream>

#include "readings/store.h"
#include "site/audit_outbox.h"
#include "site/outbox.h"

namespace {

void complain(const std::string& what)
{
    std::cerr << "Kelvaro: site: " + what + "\n" << std::flush;
}

}  // namespace

std::unique_ptr<Site> start_site(SiteStateListener* listener, std::optional<int> keep_days)
{
    std::optional<SiteConfig> config;
    try {
        config = read_site_config();
    } catch (const SiteConfigError& error) {
        complain(error.what());
        return nullptr;
    }
    const std::filesystem::path database = std::filesystem::absolute(database_file_name);
    if (!config) {
        try {
            outbox_removal(database);
        } catch (const StoreError& error) {
            complain(error.what());
        }
        return nullptr;
    }
    try {
        // Both outboxes come before the connection string check, so a throw from that check leaves
        // them set up.
        outbox_setup(database);
        audit_outbox_setup(database);
        check_connection_string(config->database);
        say_weak_tls(config->database, "database");
        // The forwarder is filled in next; if its constructor throws, the unique_ptr frees this
        // Site.
        auto site = std::make_unique<Site>(Site{*config, nullptr});
        site->forwarder = std::make_unique<Forwarder>(*config, database, keep_days, listener);
        return site;
    } catch (const StoreError& error) {
        complain(std::string("no forwarding: ") + error.what());
    } catch (const SiteConfigError& error) {
        complain(error.what());
    }
    return nullptr;
}
