#include "gui/badges/badge_hold.h"

BadgeHold::BadgeHold(QObject* gui_context, CurrentPerson& person, const PeopleDirectory& directory,
                     std::chrono::seconds hold, DashboardView* view)
    : QObject(view), person_(person), directory_(directory), hold_(hold)
{
    // Changes come from the GUI thread (a badge, the hold's end) and from
    // readers (a reading took the person): the view is looked at, and the
    // person read, on the GUI thread, where the view is destroyed.
    person_.on_change([gui_context, view = QPointer<DashboardView>(view), &person] {
        QMetaObject::invokeMethod(
            gui_context,
            [view, &person] {
                if (view) {
                    view->show_person(person.held(CurrentPerson::Clock::now()));
                }
            },
            Qt::QueuedConnection);
    });
    expiry_.setSingleShot(true);
    // Qt lets a long coarse wait end up to a second early; a precise one
    // does not, and one that still ends before the hold waits again.
    expiry_.setTimerType(Qt::PreciseTimer);
    connect(&expiry_, &QTimer::timeout, this, [this] {
        const auto now = CurrentPerson::Clock::now();
        person_.expire(now);
        if (person_.held(now)) {
            expiry_.start(std::chrono::milliseconds(50));
        }
    });
}

void BadgeHold::take_badge(const QString& badge)
{
    const auto now = CurrentPerson::Clock::now();
    person_.hold(person_of_badge(directory_, badge.toStdString(), person_.placeholders()), now + hold_);
    // A moment late, so that the hold has run out when it fires.
    expiry_.start(hold_ + std::chrono::milliseconds(10));
}
