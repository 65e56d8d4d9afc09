#pragma once

#include <string_view>

#include <QSize>

class QLabel;
class QWidget;

// A dialog window owned by the main window, of fixed size at a fixed screen
// position. Closing it destroys it, so the references to its elements go null.
QWidget* new_placed_window(QWidget* main_window, std::string_view title, int width, int height,
                           int x, int y);

// Puts an element's top-left corner at fractions of its window's width and
// height, at its natural size unless it was given one.
void place(QWidget* element, double x, double y);

// The width of so many characters in the element's font.
int characters_wide(const QWidget* element, int characters);

// A status field: a label of a fixed size on a white background.
QLabel* add_status_field(QWidget* window, std::string_view text, QSize size, double x, double y);
