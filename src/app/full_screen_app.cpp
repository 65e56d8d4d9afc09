#include "app/full_screen_app.h"

#include <QShortcut>
#include <QWidget>

FullScreenApp::FullScreenApp(QWidget& window) : QObject(&window), window_(window)
{
    // Window context: the key works wherever the focus is in the main window,
    // and not in the dialogs, which are windows of their own.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window_, nullptr, nullptr,
                                 Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &FullScreenApp::toggle_geom);
}

void FullScreenApp::toggle_geom()
{
    count_ += 1;
    const bool decorations_off = count_ == 1;
    if (count_ == 2) {
        count_ = 0;
    }
    const QRect geometry = window_.geometry();
    const bool visible = window_.isVisible();
    // Changing window flags hides the window; show it again where it was.
    window_.setWindowFlag(Qt::FramelessWindowHint, decorations_off);
    window_.setGeometry(geometry);
    if (visible) {
        window_.show();
    }
}
