#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "link/program_state.h"

// What the configuration dialogs work with, without a link: commands stay in
// the pending slot.
struct DialogHost {
    ProgramState state{english_texts()};
    DialogRefs refs;
    LinkSignals link_signals;
    QWidget main_window;

    // The slot's command as bytes, left waiting; empty while nothing waits to go out.
    QByteArray queued()
    {
        const std::optional<Command> command = state.pending.take();
        if (!command) {
            return {};
        }
        state.pending.put_back(*command);
        return QByteArray::fromHex(QByteArray::fromStdString(command->hex_text));
    }
};

template <typename Widget>
Widget* child_with_text(QWidget* window, const QString& text)
{
    for (Widget* child : window->findChildren<Widget*>()) {
        if (child->text() == text) {
            return child;
        }
    }
    return nullptr;
}

inline void press(QWidget* window, const QString& text)
{
    QAbstractButton* button = child_with_text<QAbstractButton>(window, text);
    QVERIFY2(button, qPrintable("no button " + text));
    button->click();
}

// Answers every information box that comes up while the action runs, noting
// its title and text and calling seen() before dismissing it.
inline QStringList boxes_during(const std::function<void()>& action,
                                const std::function<void()>& seen = [] {})
{
    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() + "|" + box->text();
            seen();
            box->accept();
        }
    });
    answer.start(10);
    action();
    return boxes;
}
