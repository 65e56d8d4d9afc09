#pragma once

#include <QWidget>

#include "editions/edition_texts.h"

class AutoConnect;
class LinkSignals;
struct DialogRefs;
struct ProgramState;

// Builds and shows one port dialog, owned by the main window. It lists the
// ports this console holds, marked as connected, at once, and the ports that
// open, in the places the connector's watcher looks, once the watcher's
// probes (never run on the GUI thread) have ended; opened while the console
// reads a port, it shows that port and "Connected". Choosing a port sets
// state.port_name; OK takes a port's name typed into the field too, or says
// there is no such port, remembers the port and starts the link on it. The
// list follows the watcher while the dialog is open, and the connection
// label shows the reader's connection while it is the copy opened last.
QWidget* open_port_dialog(QWidget* main_window, ProgramState& state, AutoConnect& connector,
                          DialogRefs& refs, const LinkSignals& link_signals);
