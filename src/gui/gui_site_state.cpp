#include "gui/gui_site_state.h"

GuiSiteState::GuiSiteState(QObject* gui_context, DashboardView* view)
    : gui_context_(gui_context), view_(view)
{
}

void GuiSiteState::site_state_changed(const SiteState& state)
{
    const bool well = state.link == SiteState::Link::working && state.refused == 0;
    const QString tooltip = QString::fromStdString(site_state_text(state));
    // The pointer is looked at on the GUI thread, where the view is destroyed.
    QMetaObject::invokeMethod(
        gui_context_,
        [view = view_, well, tooltip] {
            if (view) {
                view->set_site_indicator(well ? "yellow" : "red", tooltip);
            }
        },
        Qt::QueuedConnection);
}
