#pragma once

class QWidget;
class Supervisor;

// Sets or changes the supervisor's PIN: the current PIN first, when one is
// set, then the new one twice. The new PIN has at least 4 characters; its
// hash is made, and the current PIN checked, off the GUI thread. A wrong
// current PIN counts as any wrong PIN. Closes once the new hash is kept.
QWidget* open_pin_change_dialog(Supervisor& supervisor, QWidget* main_window);
