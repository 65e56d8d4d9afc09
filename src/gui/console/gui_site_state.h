#pragma once

#include <QObject>
#include <QPointer>

#include "editions/edition_texts.h"
#include "gui/console/dashboard_view.h"
#include "site/site_state.h"

// The S indicator's tooltip: the number of readings waiting, or what keeps
// them, then, when this PC's clock is more than a day off the server's, a
// line that says so in the edition's words.
QString site_tooltip(const SiteState& state, const EditionTexts& texts);

// The site's state on the dashboard's S indicator: yellow while forwarding
// works, red while the server cannot be reached, with site_tooltip. The forwarder's reports are posted to the GUI thread
// without waiting for it, so the forwarder can always be stopped from there.
class GuiSiteState : public SiteStateListener {
public:
    // gui_context lives on the GUI thread until the process ends.
    GuiSiteState(QObject* gui_context, DashboardView* view, const EditionTexts& texts);

    void site_state_changed(const SiteState& state) override;

private:
    QObject* gui_context_;
    QPointer<DashboardView> view_;
    const EditionTexts& texts_;
};
