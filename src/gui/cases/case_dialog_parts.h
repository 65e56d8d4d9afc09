#pragma once

#include <string>
#include <string_view>

#include <QDialog>

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialogs of a case share: each is a small non-modal box over its
// row, deleted when closed (and with its row when the case leaves), opened
// with open(), never exec(), as a lock or the window closing may end it.
QFormLayout* set_up_case_dialog(QDialog& dialog, std::string_view title, const char* name);
// The optional comment every outcome takes.
QLineEdit* add_comment_field(QDialog& dialog, QFormLayout& form, std::string_view label);
// The line saying why the last try came to nothing.
QLabel* add_status_line(QDialog& dialog, QFormLayout& form);
// The box with the dialog's buttons: accept first, then reject, if any.
QDialogButtonBox* add_buttons(QDialog& dialog, QFormLayout& form, std::string_view accept, const char* accept_name,
                              std::string_view reject = {}, const char* reject_name = nullptr);
