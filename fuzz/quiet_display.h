/*
 * Stands in for the display in the fuzz targets. The dashboard aborts when handed values outside
 * the display's bounds and counts listed rows; the events do nothing. After each input a target
 * compares that count with the state's own total.
 */
#pragma once

#include <array>
#include <cstdlib>
#include <string>

#include "readings/dashboard.h"
#include "link/link_events.h"

// Shows nothing; checks what the classifier and the reader hand over and
// counts the rows listed.
class QuietDashboard : public Dashboard {
public:
    // Starts at 0 with each input's new dashboard.
    int rows_listed = 0;

    void show_latest(const std::string& text, const std::string& colour) override
    {
        // A temperature text is at most four characters; colours are "#rrggbb".
        check(text.size() <= 4 && colour.size() == 7);
    }
    // A class is shown only once it has a reading, whereas a total may be 0.
    void show_class_count(ReadingStatus, int count) override { check(count > 0); }
    void show_totals(int total) override { check(total >= 0); }
    void add_live_row(const VisibleCells& values, ReadingStatus) override
    {
        // Cells 5 and 6 are time and date, as in "08:00:00" and "01-01-2026".
        check(values[5].size() == 8 && values[6].size() == 10);
        ++rows_listed;
    }
    void set_com_indicator(const std::string&) override {}
    void set_wifi_indicator(const std::string&) override {}
    // Six pairs and five separators make 17 characters.
    void show_mac(const std::string& text) override { check(text.size() <= 17); }
    void show_unit_caption(const std::string&) override {}

private:
    static void check(bool condition)
    {
        // Unlike assert, this also stops builds with NDEBUG.
        if (!condition) {
            std::abort();
        }
    }
};

class QuietEvents : public LinkEvents {
public:
    void port_connected() override {}
    void command_sent() override {}
    void command_failed(CommandKind) override {}
    void check_states_changed() override {}
    void wifi_state(bool) override {}
    void scan_line(const std::string&) override {}
    void scan_failed() override {}
    void scan_complete() override {}
    void write_acknowledged(bool) override {}
    void configuration_answered() override {}
    void alarm_read(std::uint16_t) override {}
    void url_accepted() override {}
    void posted() override {}
    void burst_completed() override {}
};
