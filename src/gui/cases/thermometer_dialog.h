#pragma once

#include <string>

#include <QDialog>

#include "editions/edition_texts.h"

class CaseBook;
class QLabel;
class QLineEdit;

// The console's unit as the thermometer is typed in, and the HIGH threshold
// it is held to, in tenths of that unit.
struct CaseScale {
    bool celsius = true;
    std::string unit_text;  // "°C"
    int threshold_tenths = 380;
};

// "Thermometer…": one field for the clinical thermometer's figure and
// "Record". Below the threshold the case closes, at or above it is
// confirmed; the figure stays with the case, never among the readings.
class ThermometerDialog : public QDialog {
    Q_OBJECT
public:
    ThermometerDialog(CaseBook& book, std::string case_id, CaseScale scale, const EditionTexts& texts,
                      QWidget* parent);

private:
    void record();

    CaseBook& book_;
    const std::string case_id_;
    const CaseScale scale_;
    const EditionTexts& texts_;
    QLineEdit* figure_;
    QLabel* status_;
};
