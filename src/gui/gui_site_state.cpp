#include "gui/gui_site_state.h"

GuiSiteState::GuiSiteState(QObject* gui_context, DashboardView* view)
    : gui_context_(gui_context), view_(view)
{
}

void GuiSiteState::site_state_changed(const SiteState& state)
{
    // The pointer is looked at on the GUI thread, where the view is destroyed.
    QMetaObject::invokeMethod(
        gui_context_,
        [view = view_, state] {
            if (view) {
                view->set_site_indicator(
                    state.link == SiteState::Link::working ? "yellow" : "red",
                    QString::number(state.waiting));
            }
        },
        Qt::QueuedConnection);
}
