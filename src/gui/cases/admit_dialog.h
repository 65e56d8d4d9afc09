#pragma once

#include <string>

#include <QDialog>

#include "cases/case_book.h"
#include "editions/edition_texts.h"

class CaseBook;
class QLabel;
class QLineEdit;
class QPushButton;
class Supervisor;
enum class PinAnswer;

// "Admit…": the supervisor's PIN, asked every time even while the entries
// are unlocked, and a reason of at least 3 characters, both required, with
// an optional comment. The PIN is checked off the GUI thread and counted
// like any other; a lock closes the dialog.
class AdmitDialog : public QDialog {
    Q_OBJECT
public:
    AdmitDialog(CaseBook& book, Supervisor& supervisor, std::string case_id, QWidget* parent);

private:
    void try_admit();
    void answered(PinAnswer answer, AdmitVerdict verdict, const std::string& failure);

    CaseBook& book_;
    Supervisor& supervisor_;
    const std::string case_id_;
    const EditionTexts& texts_;
    QLineEdit* pin_;
    QLineEdit* reason_;
    QLineEdit* comment_;
    QLabel* status_;
    QPushButton* admit_;
};
