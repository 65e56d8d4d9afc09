#pragma once

// The primary screen's width in pixels, as the operating system reports it.
// Needs a running QGuiApplication off Windows.
int screen_width();
