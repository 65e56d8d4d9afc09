/*
 * Shows one open case as a bold sentence above a line of buttons. The constructor makes the
 * widgets once and ends with show_case, which sets whatever depends on the case's state and is
 * called again on the same row as the case changes. The row alters no case itself: each click
 * leaves as a signal, and close_as carries the outcome and the label with it.
 */
#include "gui/cases/case_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editions/qt_text.h"

CaseRow::CaseRow(const OpenCase& shown, const EditionTexts& texts, QWidget* parent)
    : QWidget(parent), case_id_(shown.kept.case_id)
{
    setObjectName("case_row");
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 4, 4, 4);
    sentence_ = new QLabel(this);
    sentence_->setObjectName("case_sentence");
    QFont font = sentence_->font();
    font.setBold(true);
    sentence_->setFont(font);
    rows->addWidget(sentence_);
    auto* buttons = new QHBoxLayout;
    rows->addLayout(buttons);
    retest_now_ = add_button(texts.case_retest_now, "retest_now");
    cancel_ = add_button(texts.case_cancel_retest, "cancel_retest");
    thermometer_ = add_button(texts.case_thermometer, "thermometer");
    connect(retest_now_, &QPushButton::clicked, this, &CaseRow::retest_now);
    connect(cancel_, &QPushButton::clicked, this, &CaseRow::cancel_retest);
    connect(thermometer_, &QPushButton::clicked, this, &CaseRow::thermometer);
    const struct {
        std::string_view label;
        const char* name;
        CaseOutcome outcome;
    } closings[] = {{texts.case_sent_home, "sent_home", CaseOutcome::sent_home},
                    {texts.case_referred, "referred", CaseOutcome::referred},
                    {texts.case_left, "left", CaseOutcome::left_before_retest}};
    for (const auto& closing : closings) {
        QPushButton* button = add_button(closing.label, closing.name);
        connect(button, &QPushButton::clicked, this,
                [this, outcome = closing.outcome, label = qtext(closing.label)] { emit close_as(outcome, label); });
    }
    connect(add_button(texts.case_admit, "admit"), &QPushButton::clicked, this, &CaseRow::admit);
    // "Retest now" and "Cancel" keep their room when hidden, so that no
    // button moves under a finger about to tap it.
    for (QPushButton* button : {retest_now_, cancel_}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    // Children are found in the order they were made, so the buttons stand from "retest_now" to
    // "admit". A button made after this loop would not be in the layout.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    show_case(shown);
}

// The row becomes the button's parent here, which is how the constructor's last loop finds it; the
// caller connects the click.
QPushButton* CaseRow::add_button(std::string_view label, const char* name)
{
    auto* button = new QPushButton(qtext(label), this);
    button->setObjectName(name);
    // Enter in a dialog never reaches a row's button.
    button->setAutoDefault(false);
    return button;
}

void CaseRow::show_case(const OpenCase& shown)
{
    const QString sentence = QString::fromStdString(shown.sentence);
    // The window's refresh comes here every second, so an equal sentence is skipped to spare
    // screen readers a change event each time.
    if (sentence_->text() != sentence) {
        sentence_->setText(sentence);
        setAccessibleDescription(sentence);
    }
    const bool armed = shown.state == CaseState::retest_next_reading;
    // A retest taken already (confirmed) leaves nothing to arm.
    const bool retested = !shown.kept.retest_reading_id.empty();
    // At most one of the two shows: armed gives Cancel; not armed with an empty retest id gives
    // Retest now; not armed with a retest id gives neither.
    retest_now_->setVisible(!armed && !retested);
    cancel_->setVisible(armed);
}
