#include "app/screen_width.h"

#include <QGuiApplication>
#include <QScreen>

int screen_width()
{
    // In Qt's device-independent pixels on every system: the operating
    // system's own figure counts physical pixels on a scaled display, and the
    // columns would then overflow the window.
    return QGuiApplication::primaryScreen()->geometry().width();
}
