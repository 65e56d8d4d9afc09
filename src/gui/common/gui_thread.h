#pragma once

#include <functional>

class QObject;

// Runs the function on the thread of context (the GUI thread) and returns once
// it has run, so a reader's display changes happen in its order. Called on
// that thread already, it runs at once. The GUI thread must never wait for a
// reader, or both would wait forever.
void run_on_gui(QObject* context, const std::function<void()>& function);
