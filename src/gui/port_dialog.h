#pragma once

#include <functional>

#include <QWidget>

#include "editions/edition_texts.h"
#include "link/port_candidates.h"

class DeviceLink;
struct DialogRefs;
struct ProgramState;

// Builds and shows one port dialog (comsetting), owned by the main window.
// Choosing a port sets state.port_name; OK starts the link on it.
QWidget* comsetting(QWidget* main_window, ProgramState& state, DeviceLink& link,
                    DialogRefs& refs, OsKind os = current_os());
