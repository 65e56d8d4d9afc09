#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "gui/scanner/port_dialog.h"
#include "link/auto_connect.h"
#include "link/device_link.h"
#include "link/port_watcher.h"
#include "link/program_state.h"
#include "readings/dashboard.h"

// Keeps what the reader shows on the C indicator, from whichever thread.
class ComIndicator : public Dashboard {
public:
    std::vector<std::string> colours()
    {
        std::lock_guard lock(mutex_);
        return colours_;
    }
    std::string last_colour()
    {
        std::lock_guard lock(mutex_);
        return colours_.empty() ? std::string() : colours_.back();
    }

    void set_com_indicator(const std::string& colour) override
    {
        std::lock_guard lock(mutex_);
        colours_.push_back(colour);
    }
    void show_latest(const std::string&, const std::string&) override {}
    void show_class_count(ReadingStatus, int) override {}
    void show_totals(int) override {}
    void add_live_row(const std::array<std::string, 7>&, ReadingStatus) override {}
    void set_wifi_indicator(const std::string&) override {}
    void show_mac(const std::string&) override {}
    void show_unit_caption(const std::string&) override {}

private:
    std::mutex mutex_;
    std::vector<std::string> colours_;
};

// What the menu entry works with: the state, a real link and the main window.
// Windows' registered ports by default: elsewhere there are none, so every
// list starts empty.
struct Console {
    explicit Console(PortPlaces places = {.os = OsKind::windows}, const QString& settings = {})
        : settings_file(settings.isEmpty() ? folder.filePath("kelvaro.ini") : settings), watcher(std::move(places))
    {
    }

    QTemporaryDir folder;
    QString settings_file;
    ProgramState state{english_texts()};
    ComIndicator dashboard;
    DialogRefs refs;
    LinkSignals link_signals;
    DeviceLink link{link_context(state, dashboard, link_signals)};
    PortWatcher watcher;
    AutoConnect connector{link, watcher, settings_file};
    QWidget main_window;

    QWidget* open_dialog() { return open_port_dialog(&main_window, state, connector, refs, link_signals); }
};

