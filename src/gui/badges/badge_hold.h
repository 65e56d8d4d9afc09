#pragma once

#include <chrono>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "gui/console/dashboard_view.h"
#include "people/people_directory.h"
#include "readings/current_person.h"

// What a badge does: the person it names (or, unknown, its text as the
// employee id) becomes the current person for the next reading recorded
// within the hold, and is shown beside the identity captions; after that
// reading, or once the hold runs out, both return to the placeholders. A
// second badge replaces the first. The display always shows what the
// current person holds when it is drawn, whichever thread changed it.
class BadgeHold : public QObject {
    Q_OBJECT
public:
    // gui_context lives on the GUI thread until the process ends; person
    // outlives every reader.
    BadgeHold(QObject* gui_context, CurrentPerson& person, const PeopleDirectory& directory,
              std::chrono::seconds hold, DashboardView* view);

    // GUI thread.
    void take_badge(const QString& badge);

private:
    CurrentPerson& person_;
    const PeopleDirectory& directory_;
    const std::chrono::seconds hold_;
    QTimer expiry_;
};
