#pragma once

#include "editions/edition_texts.h"

// --site-report last-week|YYYY-Www: the site's week workbook, written with
// the desk's login ([site] desk=), without a window or a scanner, for the
// system's scheduler to run. The workbook's name goes to standard output;
// a failure is one line on standard error. Returns the exit status: 0
// written, 1 failed, 2 a wrong argument or no desk= set.
int run_site_report(const EditionTexts& texts, int argc, char** argv);
