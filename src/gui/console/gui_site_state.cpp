/*
 * Turns a site state into a colour and a tooltip and posts both to the dashboard view. Both texts
 * are worked out on the reporting thread; only the finished strings cross to the GUI thread.
 * Colour and tooltip ask the same clock_off, so they agree on whether the clock is off.
 */
#include "gui/console/gui_site_state.h"

#include "editions/qt_text.h"

namespace {

// The offset in the largest unit that still counts at least two of it:
// "90 minutes", "36 hours", "365 days".
QString clock_amount(std::chrono::seconds offset, const EditionTexts& texts)
{
    // Whole minutes without the sign, remainder dropped: -5430 s gives 90. From 120 minutes on
    // hours are used, and from 2880 on days, so 2879 minutes still reads as 47 hours.
    const long long minutes = std::chrono::abs(std::chrono::duration_cast<std::chrono::minutes>(offset)).count();
    if (minutes < 2 * 60) {
        return qtext(texts.site_clock_minutes).arg(minutes);
    }
    if (minutes < 2 * 24 * 60) {
        return qtext(texts.site_clock_hours).arg(minutes / 60);
    }
    return qtext(texts.site_clock_days).arg(minutes / (24 * 60));
}

}  // namespace

QString site_tooltip(const SiteState& state, const EditionTexts& texts)
{
    QString tooltip = QString::fromStdString(site_state_text(state));
    if (const auto offset = clock_off(state)) {
        tooltip += QLatin1Char('\n')
                   + qtext(texts.site_clock_off)
                         .arg(clock_amount(*offset, texts),
                              qtext(offset->count() < 0 ? texts.site_clock_behind : texts.site_clock_ahead));
    }
    return tooltip;
}

QString site_colour(const SiteState& state)
{
    // Tested before the clock, so red hides orange; the tooltip still has its clock line.
    if (state.link != SiteState::Link::working || state.refused > 0) {
        return QStringLiteral("red");
    }
    return clock_off(state) ? QStringLiteral("orange") : QStringLiteral("yellow");
}

GuiSiteState::GuiSiteState(QObject* gui_context, DashboardView* view, const EditionTexts& texts)
    : gui_context_(gui_context), view_(view), texts_(texts)
{
}

void GuiSiteState::site_state_changed(const SiteState& state)
{
    // Built before posting, since state is only a reference and the queued lambda may run after
    // this call has returned.
    const QString colour = site_colour(state);
    const QString tooltip = site_tooltip(state, texts_);
    // The pointer is looked at on the GUI thread, where the view is destroyed.
    QMetaObject::invokeMethod(
        gui_context_,
        [view = view_, colour, tooltip] {
            if (view) {
                view->set_site_indicator(colour, tooltip);
            }
        },
        Qt::QueuedConnection);
}
