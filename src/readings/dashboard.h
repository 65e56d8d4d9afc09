#pragma once

#include <array>
#include <string>

#include "readings/reading_record.h"
#include "readings/reading_status.h"

// The display operations the reader and the classifier use. Callable from any
// thread; an implementation carries each one out on the GUI thread, in call
// order, and returns once it is done.
class Dashboard {
public:
    virtual ~Dashboard() = default;

    virtual void show_latest(const std::string& text, const std::string& colour) = 0;
    virtual void show_class_count(ReadingStatus status, int count) = 0;
    virtual void show_totals(int total) = 0;
    virtual void add_live_row(const VisibleCells& cells, ReadingStatus status) = 0;
    virtual void set_com_indicator(const std::string& colour) = 0;
    virtual void set_wifi_indicator(const std::string& colour) = 0;
    virtual void show_mac(const std::string& text) = 0;
    virtual void show_unit_caption(const std::string& unit_text) = 0;
};
