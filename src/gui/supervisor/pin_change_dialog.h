#pragma once

#include <filesystem>

class QWidget;
class Supervisor;

// Changes the supervisor's PIN: the current PIN first, then the new one
// twice. The new PIN has at least 6 characters; its
// hash is made, and the current PIN checked, off the GUI thread. A wrong
// current PIN counts as any wrong PIN. Closes once the new hash is kept.
QWidget* open_pin_change_dialog(Supervisor& supervisor, QWidget* main_window);

// Says how an administrator sets the PIN (none is set yet) or changes it
// (it is the machine-wide file's): things the console cannot do safely.
QWidget* show_pin_setup_note(Supervisor& supervisor, bool machine_wide, const std::filesystem::path& machine_file,
                             QWidget* main_window);
