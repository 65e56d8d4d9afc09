#pragma once

#include <filesystem>

// The site's benchmarks, against a PostgreSQL server of their own in root:
// lag with 20 consoles forwarding, catch-up of 100,000 waiting readings, and
// the burst with a site configured against the burst without one.
void site_benchmarks(const std::filesystem::path& root, const std::filesystem::path& pictures,
                     const std::filesystem::path& empty_store);
