/*
 * Answers each Dashboard call with an empty body, so that code which needs a dashboard can run in
 * a test without a window.
 */
#pragma once

#include <string>

#include "readings/dashboard.h"

// A dashboard for tests that watch something else: it shows nothing.
class QuietDashboard : public Dashboard {
public:
    // No call touches any state, so none needs a lock, whichever thread it comes from.
    void show_latest(const std::string&, const std::string&) override {}
    void show_class_count(ReadingStatus, int) override {}
    void show_totals(int) override {}
    void add_live_row(const VisibleCells&, ReadingStatus) override {}
    void set_com_indicator(const std::string&) override {}
    void set_wifi_indicator(const std::string&) override {}
    void show_mac(const std::string&) override {}
    void show_unit_caption(const std::string&) override {}
};
