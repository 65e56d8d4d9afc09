#pragma once

#include <functional>

#include <QWidget>

#include "editions/edition_texts.h"
#include "link/port_candidates.h"

class AutoConnect;
struct DialogRefs;
struct ProgramState;

// Builds and shows one port dialog (comsetting), owned by the main window.
// Choosing a port sets state.port_name; OK remembers it and starts the link
// on it. The list follows the connector's port watcher while the dialog is open.
QWidget* comsetting(QWidget* main_window, ProgramState& state, AutoConnect& connector,
                    DialogRefs& refs, OsKind os = current_os());
