#pragma once

#include <string>

#include <QWidget>

#include "cases/case_book.h"

class QLabel;
class QPushButton;

// One open case in the Open cases window: its sentence (also the row's
// accessible description) and its buttons, each asking the window for what
// it does.
class CaseRow : public QWidget {
    Q_OBJECT
public:
    CaseRow(const OpenCase& shown, const EditionTexts& texts, QWidget* parent);

    const std::string& case_id() const { return case_id_; }
    // The case as it stands now; texts change only when they differ.
    void show_case(const OpenCase& shown);

signals:
    void retest_now();
    void cancel_retest();
    void thermometer();
    void close_as(CaseOutcome outcome, const QString& label);
    void admit();

private:
    QPushButton* add_button(std::string_view label, const char* name);

    const std::string case_id_;
    QLabel* sentence_;
    QPushButton* retest_now_;
    QPushButton* cancel_;
    QPushButton* thermometer_;
};
