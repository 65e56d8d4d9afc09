#pragma once

#include <string>

#include "site/site_server.h"

// The site's notification channels. A payload names a console or an alarm,
// never a temperature, a name or a badge: any login may LISTEN on any
// channel, and row-level security does not filter payloads. A listener
// takes a notification as a hint to query, never as data.
inline constexpr const char* readings_channel = "kelvaro_readings";  // console name
inline constexpr const char* status_channel = "kelvaro_status";      // console name
inline constexpr const char* acks_channel = "kelvaro_acks";          // alarm key

// Sends one notification in a statement of its own, after the change it
// tells of has committed: a full notification queue then fails this
// statement alone, never the change. Such a refusal is dropped (listeners
// catch up by query); a broken link throws SiteServerError.
void notify_site(PGconn* connection, const char* channel, const std::string& payload,
                 const StopRequested& stop);
