#include "gui/console/gui_site_state.h"

#include "editions/qt_text.h"

QString site_tooltip(const SiteState& state, const EditionTexts& texts)
{
    QString tooltip = QString::fromStdString(site_state_text(state));
    if (state.clock_off_days != 0) {
        const long days = state.clock_off_days < 0 ? -state.clock_off_days : state.clock_off_days;
        tooltip += QLatin1Char('\n')
                   + qtext(texts.site_clock_off)
                         .arg(QString::number(days),
                              qtext(state.clock_off_days < 0 ? texts.site_clock_behind : texts.site_clock_ahead));
    }
    return tooltip;
}

GuiSiteState::GuiSiteState(QObject* gui_context, DashboardView* view, const EditionTexts& texts)
    : gui_context_(gui_context), view_(view), texts_(texts)
{
}

void GuiSiteState::site_state_changed(const SiteState& state)
{
    const bool well = state.link == SiteState::Link::working && state.refused == 0;
    const QString tooltip = site_tooltip(state, texts_);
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
