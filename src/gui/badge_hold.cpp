#include "gui/badge_hold.h"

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
    connect(&expiry_, &QTimer::timeout, this, [this] { person_.expire(CurrentPerson::Clock::now()); });
}

void BadgeHold::take_badge(const QString& badge)
{
    const auto now = CurrentPerson::Clock::now();
    person_.hold(person_of_badge(directory_, badge.toStdString(), person_.placeholders()), now + hold_);
    // A moment late, so that the hold has surely run out when it fires.
    expiry_.start(hold_ + std::chrono::milliseconds(10));
}
