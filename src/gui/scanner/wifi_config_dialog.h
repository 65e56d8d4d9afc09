#pragma once

class LinkSignals;
class QWidget;
struct DialogRefs;
struct ProgramState;

// Builds and shows one more copy of the Wi-Fi configuration dialog, owned by
// the main window. From then on wscr, ssid, pw, url and the three status
// fields refer to this copy, and the buttons of every copy act on them; once
// this copy is closed, the buttons do nothing.
QWidget* open_wifi_configuration(QWidget* main_window, ProgramState& state, DialogRefs& refs,
                                 LinkSignals& link_signals);
