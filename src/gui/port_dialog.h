#pragma once

#include <functional>

#include <QWidget>

#include "editions/edition_texts.h"
#include "link/port_candidates.h"

class DeviceLink;
class LinkSignals;
struct DialogRefs;
struct ProgramState;

// Builds and shows one port dialog, owned by the main window. Choosing a
// port sets state.port_name; OK starts the link on it. Its connection label
// shows the reader's connection while it is the copy opened last.
QWidget* open_port_dialog(QWidget* main_window, ProgramState& state, DeviceLink& link,
                          DialogRefs& refs, const LinkSignals& link_signals, OsKind os = current_os());
