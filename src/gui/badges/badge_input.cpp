#include "gui/badges/badge_input.h"

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

using namespace std::chrono_literals;

// Held keys wait this long for the next one: the reader's longest gap and
// a margin for the GUI thread.
constexpr auto quiet_wait = BadgeDetector::max_gap + 20ms;
// A wait that ends this much later than asked means the GUI thread was
// busy: keys typed meanwhile may still be queued.
constexpr auto late = 20ms;

BadgeDetector::Key kind_of(const QKeyEvent& key)
{
    using Key = BadgeDetector::Key;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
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
    if (text.isEmpty() || chord
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
        return Key::other;
    }
    return key.isAutoRepeat() ? Key::repeated : Key::printable;
}

bool in_masked_field()
{
    const auto* field = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
    return field != nullptr && field->echoMode() != QLineEdit::Normal;
}

QWidget* widget_of(const QWindow* window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const QWidget* each) { return each->windowHandle() == window; });
    return found == windows.end() ? nullptr : *found;
}

}  // namespace

BadgeInput::BadgeInput(QObject* parent, std::function<bool()> taking)
    : QObject(parent), taking_(std::move(taking))
{
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    quiet_.setInterval(quiet_wait);
    connect(&quiet_, &QTimer::timeout, this, &BadgeInput::give_up_when_quiet);
    // The application sees each key first at the window it goes to, before
    // the window's focus widget or its focus chain does.
    QApplication::instance()->installEventFilter(this);
}

BadgeInput::~BadgeInput()
{
    QApplication::instance()->removeEventFilter(this);
}

bool BadgeInput::looking() const
{
    return taking_() || in_masked_field();
}

bool BadgeInput::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || event == letting_go_
        || !watched->isWindowType()) {
        return false;
    }
    auto* window = static_cast<QWindow*>(watched);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::KeyRelease) {
        if (end_taken_ != 0 && key.key() == end_taken_ && !key.isAutoRepeat()) {
            end_taken_ = 0;
            return true;
        }
        if (detector_.holding()) {
            hold(window, key);
            return true;
        }
        return false;
    }
    end_taken_ = 0;
    return key_pressed(window, key);
}

bool BadgeInput::key_pressed(QWindow* window, const QKeyEvent& key)
{
    if (!looking()) {
        detector_.give_up();
        let_held_go();
        return false;
    }
    const BadgeDetector::Step step = detector_.key_pressed(
        kind_of(key), key.text().toStdString(), BadgeDetector::Time(static_cast<long long>(key.timestamp())));
    if (step.release_held) {
        let_held_go();
    }
    using Then = BadgeDetector::Step::Then;
    switch (step.key) {
    case Then::pass:
        return false;
    case Then::hold:
        hold(window, key);
        quiet_since_.start();
        quiet_.start();
        return true;
    case Then::badge:
        held_.clear();
        quiet_.stop();
        end_taken_ = key.key();
        // Never typed into a masked field; taken for the person wherever a
        // directory is there.
        if (taking_()) {
            emit badge_read(QString::fromStdString(step.badge), widget_of(window));
        }
        return true;
    }
    return false;
}

void BadgeInput::hold(QWindow* window, const QKeyEvent& key)
{
    held_.push_back({window, std::unique_ptr<QKeyEvent>(key.clone())});
}

void BadgeInput::give_up_when_quiet()
{
    // Late: the GUI thread was busy, and the next key of a badge, typed in
    // time, may be queued behind this wait. It is read first, with its time.
    if (quiet_since_.elapsed() > (quiet_wait + late).count()) {
        quiet_since_.start();
        quiet_.start();
        return;
    }
    detector_.give_up();
    let_held_go();
}

void BadgeInput::let_held_go()
{
    quiet_.stop();
    std::vector<Held> held;
    held.swap(held_);
    for (Held& each : held) {
        if (!each.window) {
            continue;
        }
        const QEvent* outer = letting_go_;
        letting_go_ = each.key.get();
        QCoreApplication::sendEvent(each.window, each.key.get());
        letting_go_ = outer;
    }
}
