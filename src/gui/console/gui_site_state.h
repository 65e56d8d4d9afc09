#pragma once

#include <QObject>
#include <QPointer>

#include "editions/edition_texts.h"
#include "gui/console/dashboard_view.h"
#include "site/site_state.h"

// The S indicator's tooltip: the number of readings waiting, or what keeps
// them, then, when this PC's clock is more than clock_tolerance off the
// server's, a line that says by how much in the edition's words.
QString site_tooltip(const SiteState& state, const EditionTexts& texts);
// Its colour: red while readings do not reach the site or some were
// refused; else orange (amber) while this PC's clock is off; else yellow.
QString site_colour(const SiteState& state);

// The site's state on the dashboard's S indicator, in site_colour with
// site_tooltip. The forwarder's reports are posted to the GUI thread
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
