#pragma once

#include <QDate>
#include <QDialog>

#include "editions/edition_texts.h"

class QDateEdit;
class QLabel;

// Asks for the week of a report: any day picks its week, Monday to Sunday,
// shown as the ISO week and its two ends. Last week to begin with.
class WeekDialog : public QDialog {
public:
    WeekDialog(const EditionTexts& texts, QWidget* parent);

    QDate monday() const;
    void choose(QDate day);

private:
    void show_week();

    const EditionTexts& texts_;
    QDateEdit* day_;
    QLabel* week_;
};
