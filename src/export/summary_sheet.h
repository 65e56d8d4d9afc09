#pragma once

#include <xlsxwriter.h>

#include "editions/edition_texts.h"
#include "readings/hour_buckets.h"

// Adds the summary sheet after the sheets already there: the hour and the
// readings of each class in that hour, one row per hour 0 to 23 under a bold
// header, and a stacked column chart of them in the class colours. Throws
// ExportError when the writer refuses.
void add_summary_sheet(lxw_workbook* workbook, const HourlyCounts& counts, const EditionTexts& texts);
