#include "app/screen_width.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QGuiApplication>
#include <QScreen>
#endif

int screen_width()
{
#ifdef _WIN32
    return GetSystemMetrics(SM_CXSCREEN);
#else
    return QGuiApplication::primaryScreen()->geometry().width();
#endif
}
