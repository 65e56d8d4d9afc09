#pragma once

#include <optional>

// What the platform needs before the console is built. On Linux the
// launcher script chooses the working folder and handles --autostart, so
// this does nothing. On Windows there is no launcher: the program itself
// takes "--autostart on|off" (a shortcut in the user's Startup folder) and
// works in %LOCALAPPDATA%\Kelvaro, where it copies its pictures once.
// Call it once the application object exists. Returns an exit status when
// the program should end at once.
std::optional<int> prepare_user_setup();
