#pragma once

#include <functional>

#include <QWidget>

#include "editions/edition_texts.h"
#include "link/port_candidates.h"

class AutoConnect;
class LinkSignals;
struct DialogRefs;
struct ProgramState;

// Builds and shows one port dialog, owned by the main window. Choosing a
// port sets state.port_name; OK remembers it and starts the link on it. The
// list follows the connector's port watcher while the dialog is open, and the
// connection label shows the reader's connection while it is the copy opened
// last.
QWidget* open_port_dialog(QWidget* main_window, ProgramState& state, AutoConnect& connector,
                          DialogRefs& refs, const LinkSignals& link_signals, OsKind os = current_os());
