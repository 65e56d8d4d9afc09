#pragma once

#include <QObject>
#include <QPointer>

#include "gui/dashboard_view.h"
#include "site/site_state.h"

// The site's state on the dashboard's S indicator: yellow while forwarding
// works, red while the server cannot be reached; its tooltip is the number
// of readings waiting. The forwarder's reports are posted to the GUI thread
// without waiting for it, so the forwarder can always be stopped from there.
class GuiSiteState : public SiteStateListener {
public:
    // gui_context lives on the GUI thread until the process ends.
    GuiSiteState(QObject* gui_context, DashboardView* view);

    void site_state_changed(const SiteState& state) override;

private:
    QObject* gui_context_;
    QPointer<DashboardView> view_;
};
