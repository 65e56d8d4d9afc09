/*
 * Watches the application's key presses, sorts those of the main window by kind and hands them to
 * the detector with the current time. When a run completes it emits badge_read.
 */
#include "gui/badge_input.h"

#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

BadgeDetector::Key kind_of(const QKeyEvent& key)
{
    using Key = BadgeDetector::Key;
    // A key held down repeats as fast as a reader types.
    if (key.isAutoRepeat()) {
        return Key::other;
    }
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        // Shift+Tab arrives as Key_Backtab, so it does not count as an end key.
        return Key::end;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return Key::modifier;
    default:
        break;
    }
    const QString text = key.text();
    const bool chord = (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    // The empty check is needed because all_of is true for empty text.
    if (text.isEmpty() || chord
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
        return Key::other;
    }
    return Key::printable;
}

}  // namespace

BadgeInput::BadgeInput(QWidget* main_window, std::function<bool()> taking)
    : QObject(main_window), window_(main_window), taking_(std::move(taking))
{
    // The application sees each key press once, at the window it goes to,
    // before the window's focus widget or its focus chain does.
    QApplication::instance()->installEventFilter(this);
}

BadgeInput::~BadgeInput()
{
    QApplication::instance()->removeEventFilter(this);
}

bool BadgeInput::eventFilter(QObject* watched, QEvent* event)
{
    // While taking_ says no, the detector hears of no keys. A run begun before that is dropped by
    // its gap check once 40 ms have passed.
    if (event->type() != QEvent::KeyPress || !window_ || watched != window_->windowHandle()
        || !window_->isActiveWindow() || !taking_()) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const std::optional<std::string> badge =
        detector_.key_pressed(kind_of(key), key.text().toStdString(), std::chrono::steady_clock::now());
    if (!badge) {
        return false;
    }
    emit badge_read(QString::fromStdString(*badge));
    // Stops the end key here, so that Enter does not also press a button, nor Tab move the focus.
    return true;
}
