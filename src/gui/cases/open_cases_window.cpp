#include "gui/cases/open_cases_window.h"

#include <iostream>
#include <set>

#include <QCloseEvent>
#include <QDialog>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editions/qt_text.h"
#include "gui/cases/admit_dialog.h"
#include "gui/cases/case_row.h"
#include "gui/cases/close_case_dialog.h"
#include "gui/supervisor/supervisor.h"
#include "readings/sqlite_handles.h"

namespace {

constexpr std::chrono::seconds tick_every{1};

CaseTime system_now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

OpenCasesWindow::OpenCasesWindow(CaseBook& book, Supervisor& supervisor, std::function<CaseScale()> scale,
                                 QWidget* main_window, std::function<QRect()> room, Clock clock)
    : QWidget(main_window, Qt::Window),
      book_(book),
      supervisor_(supervisor),
      texts_(supervisor.texts()),
      scale_(std::move(scale)),
      room_(std::move(room)),
      clock_(clock ? std::move(clock) : Clock(system_now))
{
    setObjectName("open_cases");
    setWindowTitle(qtext(texts_.open_cases_title));
    setAccessibleName(qtext(texts_.open_cases_title));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* inside = new QWidget(scroll);
    rows_ = new QVBoxLayout(inside);
    rows_->addStretch();
    scroll->setWidget(inside);
    tick_.setInterval(tick_every);
    connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
}

void OpenCasesWindow::place_in(const QRect& room)
{
    // move() places the frame; resize() the inside, so the frame's title bar
    // and borders are left out of the room first.
    constexpr QSize frame_allowance{8, 36};
    move(room.topLeft());
    resize(room.size() - frame_allowance);
}

void OpenCasesWindow::refresh(bool show_if_any)
{
    std::vector<OpenCase> open;
    try {
        open = book_.open_cases(clock_());
    } catch (const StoreError& error) {
        std::cerr << std::string("Kelvaro: cases: ") + error.what() + "\n" << std::flush;
        return;
    }
    bool came = false;
    std::set<std::string> still;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const OpenCase& shown = open[i];
        still.insert(shown.kept.case_id);
        QPointer<CaseRow>& row = shown_[shown.kept.case_id];
        if (!row) {
            row = add_row(shown);
            came = true;
        } else {
            row->show_case(shown);
        }
        if (rows_->indexOf(row) != static_cast<int>(i)) {
            rows_->removeWidget(row);
            rows_->insertWidget(static_cast<int>(i), row);
            row->show();
        }
    }
    // A closed case's row leaves, with any dialog open on it; later, as its
    // own button or dialog may be what closed it.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (still.count(it->first) == 0) {
            if (it->second) {
                rows_->removeWidget(it->second);
                it->second->hide();
                it->second->deleteLater();
            }
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    if (open.empty()) {
        tick_.stop();
    } else if (!tick_.isActive()) {
        tick_.start();
    }
    if (came || (show_if_any && !open.empty())) {
        // Where the operator moved it, it stays while shown.
        if (!isVisible()) {
            place_in(room_());
        }
        show();
        raise();
    }
}

CaseRow* OpenCasesWindow::add_row(const OpenCase& shown)
{
    auto* row = new CaseRow(shown, texts_, rows_->parentWidget());
    const std::string id = shown.kept.case_id;
    connect(row, &CaseRow::retest_now, this, [this, id] { retest(id, true); });
    connect(row, &CaseRow::cancel_retest, this, [this, id] { retest(id, false); });
    connect(row, &CaseRow::thermometer, this, [this, id, row] {
        open_dialog(new ThermometerDialog(book_, id, scale_(), texts_, row));
    });
    connect(row, &CaseRow::close_as, this, [this, id, row](CaseOutcome outcome, const QString& label) {
        open_dialog(new CloseCaseDialog(book_, id, outcome, utf8(label), texts_, row));
    });
    connect(row, &CaseRow::admit, this,
            [this, id, row] { open_dialog(new AdmitDialog(book_, supervisor_, id, row)); });
    return row;
}

// Each dialog belongs to its row, so it goes when its case leaves; open(),
// not exec(), as the row may go while it is open.
void OpenCasesWindow::open_dialog(QDialog* dialog)
{
    dialog->open();
}

void OpenCasesWindow::retest(const std::string& case_id, bool arm)
{
    try {
        // False: a reading or another change came first; the refresh it
        // brought shows how the case stands.
        arm ? book_.retest_now(case_id) : book_.cancel_retest(case_id);
    } catch (const StoreError& error) {
        std::cerr << std::string("Kelvaro: cases: ") + error.what() + "\n" << std::flush;
    }
    refresh();
}

// Hidden, not deleted: the next HIGH shows it again. Its dialogs close.
void OpenCasesWindow::closeEvent(QCloseEvent* event)
{
    for (QDialog* dialog : findChildren<QDialog*>()) {
        dialog->reject();
    }
    event->accept();
}
