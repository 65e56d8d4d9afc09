#pragma once

#include "editions/edition_texts.h"

// --site-view: the security desk's window instead of a gate's console. It
// reads [site] desk= in kelvaro.ini, opens no serial port and needs no
// scanner. Without a usable desk= it says so in one line on standard error
// and returns 2; otherwise it runs until the window is closed and ends the
// process.
int run_site_view(const EditionTexts& texts, int argc, char** argv);
