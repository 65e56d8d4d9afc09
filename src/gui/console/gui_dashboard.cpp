/*
 * Passes dashboard updates from calling threads to the view's widgets. Each public operation wraps
 * its change in a lambda and gives it to on_view, which runs it through run_on_gui and skips it
 * once the view's pointer is null. New rows all go through add_row, which also starts or stops the
 * alarm to match the newest row.
 */
#include "gui/console/gui_dashboard.h"

#include "gui/common/gui_thread.h"
#include "editions/qt_text.h"
#include "gui/console/readings_table.h"

GuiDashboard::GuiDashboard(QObject* gui_context, DashboardView* view, HighAlarm* alarm)
    : gui_context_(gui_context), view_(view), alarm_(alarm)
{
}

// The lambdas given here hold references to their callers' arguments, so run_on_gui must not
// return before the change has run; a merely queued call would read dead references.
template <typename Change>
void GuiDashboard::on_view(Change change)
{
    // The pointer is looked at on the GUI thread, where the view is destroyed.
    run_on_gui(gui_context_, [this, &change] {
        if (view_) {
            change(*view_);
        }
    });
}

void GuiDashboard::show_latest(const std::string& text, const std::string& colour)
{
    on_view([&](DashboardView& view) { view.show_latest(qtext(text), qtext(colour)); });
}

void GuiDashboard::show_class_count(ReadingStatus status, int count)
{
    on_view([&](DashboardView& view) { view.show_class_count(status, count); });
}

void GuiDashboard::show_totals(int total)
{
    on_view([&](DashboardView& view) { view.show_totals(total); });
}

// A HIGH reading's row comes with the alarm, whichever way it is shown; any
// other reading ends it, so that it never frames the next person.
void GuiDashboard::add_row(DashboardView& view, const VisibleCells& cells, ReadingStatus status,
                           const std::string& reading_id)
{
    view.table().add_live_row(cells, status, reading_id);
    // Null both when no alarm was given and after the alarm was destroyed; the row is already in
    // the table by then.
    if (!alarm_) {
        return;
    }
    if (status == ReadingStatus::high) {
        alarm_->start();
    } else {
        alarm_->stop();
    }
}

void GuiDashboard::add_live_row(const VisibleCells& cells, ReadingStatus status)
{
    on_view([&](DashboardView& view) { add_row(view, cells, status); });
}

void GuiDashboard::show_reading(const ShownReading& reading)
{
    // One trip to the GUI thread covers the whole reading, so latest value, count, row and total
    // change together.
    on_view([&](DashboardView& view) {
        view.show_latest(qtext(reading.latest), qtext(status_colour(reading.status)));
        view.show_class_count(reading.status, reading.class_count);
        add_row(view, reading.cells, reading.status, reading.reading_id);
        // A reading without a total leaves the shown total as it was.
        if (reading.total) {
            view.show_totals(*reading.total);
        }
    });
}

void GuiDashboard::set_com_indicator(const std::string& colour)
{
    on_view([&](DashboardView& view) { view.set_com_indicator(qtext(colour)); });
}

void GuiDashboard::set_wifi_indicator(const std::string& colour)
{
    on_view([&](DashboardView& view) { view.set_wifi_indicator(qtext(colour)); });
}

void GuiDashboard::show_mac(const std::string& text)
{
    // The scanner's bytes are Latin-1.
    on_view([&](DashboardView& view) { view.show_mac(QString::fromLatin1(text)); });
}

void GuiDashboard::show_unit_caption(const std::string& unit_text)
{
    on_view([&](DashboardView& view) { view.show_unit_caption(qtext(unit_text)); });
}
