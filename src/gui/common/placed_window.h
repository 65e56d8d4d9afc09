#pragma once

#include <string_view>

#include <QPoint>
#include <QSize>

class QLabel;
class QWidget;

// Makes a window of the main window's one of its dialogs: destroyed when
// closed, so the references to its elements go null, and at a fixed screen
// position. A titled one also has a fixed size; an untitled one takes the
// size its layout fixes.
void set_up_dialog_window(QWidget& window, QPoint position);
void set_up_dialog_window(QWidget& window, std::string_view title, QSize size, QPoint position);

// A dialog window owned by the main window, of fixed size at a fixed screen
// position.
QWidget* new_placed_window(QWidget* main_window, std::string_view title, int width, int height,
                           int x, int y);

// Puts an element's top-left corner at fractions of its window's width and
// height, at its natural size unless it was given one.
void place(QWidget* element, double x, double y);

// The width of so many characters in the element's font.
int characters_wide(const QWidget* element, int characters);

// A status field: a label of a fixed size on a white background.
QLabel* add_status_field(QWidget* window, std::string_view text, QSize size, double x, double y);
