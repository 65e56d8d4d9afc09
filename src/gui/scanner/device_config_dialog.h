#pragma once

class LinkSignals;
class QWidget;
struct DialogRefs;
struct ProgramState;

// Builds and shows one more copy of the device configuration dialog, owned by
// the main window. Opening turns every check state off; from then on e1, rdcs
// and wdcs refer to this copy, and the buttons of every copy act on them.
// Every copy's boxes follow the check states.
QWidget* open_device_configuration(QWidget* main_window, ProgramState& state, DialogRefs& refs,
                                   LinkSignals& link_signals);
