#pragma once

#include "editions/edition_texts.h"

// The program: builds the console in the working directory, runs the event
// loop and ends the process when the main window closes. Returns only when
// start-up fails, after one line on standard error naming the file and why.
int run_console(const EditionTexts& texts, int argc, char** argv);

class Console;

// Shows the main window and runs the event loop; once the window is closed,
// destroys it and ends the process with every thread in it.
[[noreturn]] void run_until_exit(Console& console);
