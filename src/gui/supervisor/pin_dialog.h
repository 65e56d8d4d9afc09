#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Supervisor;
enum class PinAnswer;

// The small modal dialog that asks for the supervisor's PIN: a masked
// field, OK and Cancel, and a line saying what came of the last try. While
// wrong PINs are refused it counts the seconds down and takes none.
class PinDialog : public QDialog {
    Q_OBJECT
public:
    PinDialog(Supervisor& supervisor, QWidget* parent);

private:
    void try_pin();
    void answered(PinAnswer answer);
    void show_refusal();

    Supervisor& supervisor_;
    QLineEdit* entry_;
    QLabel* status_;
    QPushButton* ok_;
    QTimer* countdown_;
};

// Opens a PinDialog over parent; then runs once the right PIN came.
void ask_for_pin(Supervisor& supervisor, QWidget* parent, const std::function<void()>& then);

// Shared with the PIN change dialog: the line saying why the last try came
// to nothing, and a masked entry.
QLabel* new_pin_status(QWidget* dialog);
QLineEdit* new_pin_entry(QWidget* dialog, const char* name);
