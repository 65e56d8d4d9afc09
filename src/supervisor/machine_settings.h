#pragma once

#include <filesystem>
#include <string>

// The machine-wide kelvaro.ini, whose [roles] only an administrator can
// change: /etc/kelvaro/kelvaro.ini, or %ProgramData%\Kelvaro\kelvaro.ini as
// the all-users install creates it. Asked of the system, never of the
// environment, which the kiosk's own user sets.
std::filesystem::path machine_settings_file();

// Empty when the file is out of the kiosk's user's reach; else one line
// saying who else can change it and how to mend that.
std::string machine_settings_exposure(const std::filesystem::path& file);
