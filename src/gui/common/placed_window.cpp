/*
 * Helpers that set up dialog windows and place elements in them. The titled setup builds on the
 * untitled one, and new_placed_window() on the titled. Placement is computed once, from the
 * window's size at the call, so that size must be set first.
 */
#include "gui/common/placed_window.h"

#include <QLabel>
#include <QWidget>

#include <cmath>

#include "editions/qt_text.h"

void set_up_dialog_window(QWidget& window, QPoint position)
{
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.move(position);
}

void set_up_dialog_window(QWidget& window, std::string_view title, QSize size, QPoint position)
{
    set_up_dialog_window(window, position);
    window.setWindowTitle(qtext(title));
    window.setFixedSize(size);
}

QWidget* new_placed_window(QWidget* main_window, std::string_view title, int width, int height,
                           int x, int y)
{
    auto* window = new QWidget(main_window, Qt::Window);
    set_up_dialog_window(*window, title, {width, height}, {x, y});
    return window;
}

void place(QWidget* element, double x, double y)
{
    const QWidget* window = element->parentWidget();
    // Qt sets WA_Resized on an explicit resize; without it the element shrinks or grows to its
    // content.
    if (!element->testAttribute(Qt::WA_Resized)) {
        element->adjustSize();
    }
    // Rounded to the nearest pixel: 0.25 of a width of 403 is 100.75, so 101.
    element->move(static_cast<int>(std::lround(x * window->width())),
                  static_cast<int>(std::lround(y * window->height())));
}

int characters_wide(const QWidget* element, int characters)
{
    return characters * element->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

QLabel* add_status_field(QWidget* window, std::string_view text, QSize size, double x, double y)
{
    auto* field = new QLabel(qtext(text), window);
    field->setStyleSheet("background-color: white;");
    // Resized before place(), which would otherwise adjust the size to the text.
    field->resize(size);
    place(field, x, y);
    return field;
}
