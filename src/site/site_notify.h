#pragma once

// The site's notification channels, notified by the site's own triggers in
// the transaction that writes a row (site_schema.sql, site_status.sql), so
// that no writer can commit a change and leave it unannounced. A payload
// names a console or an alarm, never a temperature, a name or a badge: any
// login may LISTEN on any channel, and row-level security does not filter
// payloads. A listener takes a notification as a hint to query, never as
// data.
inline constexpr const char* readings_channel = "kelvaro_readings";  // console name
inline constexpr const char* status_channel = "kelvaro_status";      // console name
inline constexpr const char* acks_channel = "kelvaro_acks";          // alarm key
