#pragma once

#include <functional>
#include <map>
#include <string>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "cases/case_book.h"
#include "gui/cases/thermometer_dialog.h"

class CaseRow;
class QLabel;
class QVBoxLayout;
class Supervisor;

// The "Open cases" window: non-modal, beside the dashboard in the room the
// console gives it, one row per open case of this console, oldest first. It
// shows itself when a new case comes (a HIGH) and at start while cases are
// open; closing it only hides it. A closed case's row leaves it, and every
// row says its state again as the countdown passes. GUI thread only.
class OpenCasesWindow : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<CaseTime()>;

    // scale: the console's unit and HIGH threshold when the thermometer is
    // typed. room: where it goes, frame included, in global coordinates,
    // each time it shows itself. clock: now, for the countdown; the
    // system's by default.
    OpenCasesWindow(CaseBook& book, Supervisor& supervisor, std::function<CaseScale()> scale, QWidget* main_window,
                    std::function<QRect()> room, Clock clock = {});
    // Reads the cases again; shows the window when one came that was not
    // there before, or when show_if_any and some are open. A store that
    // cannot be read keeps the rows as they were, with one line on log.
    void refresh(bool show_if_any = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void place_in(const QRect& room);
    CaseRow* add_row(const OpenCase& shown);
    void open_dialog(QDialog* dialog);
    void retest(const std::string& case_id, bool arm);

    CaseBook& book_;
    Supervisor& supervisor_;
    const EditionTexts& texts_;
    std::function<CaseScale()> scale_;
    std::function<QRect()> room_;
    Clock clock_;
    QVBoxLayout* rows_;
    // The rows by case, in their order.
    std::map<std::string, QPointer<CaseRow>> shown_;
    // The countdown: states change with the time, not only with the store.
    QTimer tick_;
};
