#pragma once

#include <QObject>
#include <QPointer>

#include "readings/dashboard.h"
#include "gui/console/dashboard_view.h"
#include "gui/console/high_alarm.h"

// Dashboard for readers: each operation is carried out on the GUI thread
// while the caller waits. Once the view is gone, updates are dropped. A HIGH
// reading added to the table starts the alarm, when there is one; the caller
// does not wait for the alarm to end.
class GuiDashboard : public Dashboard {
public:
    // gui_context lives on the GUI thread until the process ends.
    GuiDashboard(QObject* gui_context, DashboardView* view, HighAlarm* alarm = nullptr);

    void show_latest(const std::string& text, const std::string& colour) override;
    void show_class_count(ReadingStatus status, int count) override;
    void show_totals(int total) override;
    void add_live_row(const VisibleCells& cells, ReadingStatus status) override;
    void set_com_indicator(const std::string& colour) override;
    void set_wifi_indicator(const std::string& colour) override;
    void show_mac(const std::string& text) override;
    void show_unit_caption(const std::string& unit_text) override;
    void show_reading(const ShownReading& reading) override;

private:
    template <typename Change>
    void on_view(Change change);
    void add_row(DashboardView& view, const VisibleCells& cells, ReadingStatus status,
                 const std::string& reading_id = {});

    QObject* gui_context_;
    QPointer<DashboardView> view_;
    QPointer<HighAlarm> alarm_;
};
