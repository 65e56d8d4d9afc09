#pragma once

// The primary screen's width in the pixels widgets are laid out in.
// Needs a running QGuiApplication.
int screen_width();
