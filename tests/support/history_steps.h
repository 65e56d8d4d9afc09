#pragma once

// Steps on a History window shared by the tests that export through one.
#include <algorithm>

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "gui/history/history_window.h"

inline QPushButton* button(QWidget* window, const QString& text)
{
    for (auto* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// An export runs beside the event loop: true once it has ended, by closing
// its window or by giving the window its buttons back.
inline bool export_ended(const QPointer<HistoryWindow>& window, int timeout_ms = 60000)
{
    return QTest::qWaitFor(
        [&] {
            if (!window) {
                return true;
            }
            const auto buttons = window->findChildren<QPushButton*>();
            return std::all_of(buttons.begin(), buttons.end(),
                               [](const QPushButton* b) { return b->isEnabled(); });
        },
        timeout_ms);
}
