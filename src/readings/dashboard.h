#pragma once

#include <array>
#include <optional>
#include <string>

#include "readings/reading_record.h"
#include "readings/reading_status.h"

// What a new reading changes on the screen, all at once.
struct ShownReading {
    std::string latest;  // the large temperature text
    ReadingStatus status;
    int class_count;
    VisibleCells cells;
    std::optional<int> total;  // with the last reading of a burst
    std::string reading_id;    // its row's, so that an edit finds that reading alone
};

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

    // A stored reading: the latest temperature, its class count, its row on
    // top and the totals, in this order. An implementation whose every call
    // waits for another thread makes them in one crossing.
    virtual void show_reading(const ShownReading& reading)
    {
        show_latest(reading.latest, std::string(status_colour(reading.status)));
        show_class_count(reading.status, reading.class_count);
        add_live_row(reading.cells, reading.status);
        if (reading.total) {
            show_totals(*reading.total);
        }
    }
};
