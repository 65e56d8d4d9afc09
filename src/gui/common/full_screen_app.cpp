#include "gui/common/full_screen_app.h"

#include <QShortcut>
#include <QWindow>
#include <QWidget>

FullScreenApp::FullScreenApp(QWidget& window) : QObject(&window), window_(window)
{
    // Window context: the key works wherever the focus is in the main window,
    // and not in the dialogs, which are windows of their own.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window_, nullptr, nullptr,
                                 Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &FullScreenApp::toggle_frame);
}

void FullScreenApp::toggle_frame()
{
    count_ += 1;
    const bool decorations_off = count_ == 1;
    if (count_ == 2) {
        count_ = 0;
    }
    const Qt::WindowFlags flags = decorations_off
                                      ? window_.windowFlags() | Qt::FramelessWindowHint
                                      : window_.windowFlags() & ~Qt::FramelessWindowHint;
    QWindow* native = window_.windowHandle();
    if (!native) {
        window_.setWindowFlags(flags);
        return;
    }
    // Changed on the native window in place: QWidget::setWindowFlags would
    // hide and show it, and the shown window would not get the keyboard
    // back, so the next Escape would go nowhere.
    const QPoint frame_corner = window_.pos();
    window_.overrideWindowFlags(flags);
    native->setFlags(flags);
    window_.move(frame_corner);
}
