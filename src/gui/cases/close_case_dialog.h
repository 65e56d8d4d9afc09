#pragma once

#include <string>

#include <QDialog>

#include "cases/case_rules.h"
#include "editions/edition_texts.h"

class CaseBook;
class QLabel;
class QLineEdit;

// "Sent home", "Referred" and "Left" ask once: "Close this case as <the
// button's label>?", "Yes" or "No", with an optional comment, so that a
// mis-tap closes nothing.
class CloseCaseDialog : public QDialog {
    Q_OBJECT
public:
    CloseCaseDialog(CaseBook& book, std::string case_id, CaseOutcome outcome, std::string_view label,
                    const EditionTexts& texts, QWidget* parent);

private:
    void close_case();

    CaseBook& book_;
    const std::string case_id_;
    const CaseOutcome outcome_;
    const EditionTexts& texts_;
    QLineEdit* comment_;
    QLabel* status_;
};
