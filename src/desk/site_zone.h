#pragma once

#include <filesystem>

#include <QTimeZone>

#include "site/site_config.h"

// The time zone the site's days are cut in, for the week's report: [site]
// zone= of kelvaro.ini, an IANA name such as "Europe/Madrid", so that a
// report scheduled on a server kept in UTC cuts the site's own days; this
// PC's zone when not set. Throws SiteConfigError, naming the file and the
// key, when the name is one the system does not know.
QTimeZone read_site_zone(const std::filesystem::path& file = site_config_file_name);
