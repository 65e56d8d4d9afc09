#pragma once

// Steps on the supervisor's PIN dialog and the Settings menu, shared by the
// tests of the lock and of the audit trail.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <string>
#include <string_view>

#include "app/console.h"
#include "editions/qt_text.h"

// PIN 7305's hash at interactive costs, as stored before new hashes grew
// stronger: still taken, and a quarter of a new hash's work at each of the
// many checks. Cut by its last 5 characters it still decodes as a shorter
// hash, as a damaged line may; cut by 2 it decodes as nothing.
inline const std::string stored_pin_hash = "$argon2id$v=19$m=65536,t=2,p=1$cqxi0TLMZvB755ziWPc7ww$DYQeEYYto4T0elqoMKKQhdfLtSw7v5AgnFlGUAg7FFQ";

inline QAction* menu_entry(Console& console, std::string_view text)
{
    for (QAction* entry : console.window().menuBar()->actions()[0]->menu()->actions()) {
        if (entry->text() == qtext(text)) {
            return entry;
        }
    }
    return nullptr;
}

inline QDialog* pin_dialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "pin_dialog" && widget->isVisible()) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

inline QString pin_status(QWidget* dialog)
{
    return dialog->findChild<QLabel*>("pin_status")->text();
}

// Types the PIN and presses OK.
inline void give_pin(QWidget* dialog, const std::string& pin)
{
    dialog->findChild<QLineEdit*>("pin_entry")->setText(QString::fromStdString(pin));
    auto* ok = dialog->findChild<QPushButton*>("pin_ok");
    QTest::mouseClick(ok, Qt::LeftButton);
}
