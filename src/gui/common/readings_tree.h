#pragma once

#include <array>
#include <string_view>

#include "readings/reading_record.h"

class QTreeWidget;

// A list of readings with one fixed-width, centred column per visible cell,
// in the stored order: never sorted, no tree decorations, headings that
// neither move nor sort, one row selected at a time.
void set_up_readings_tree(QTreeWidget& tree,
                          const std::array<std::string_view, visible_column_count>& headings,
                          int column_width);
