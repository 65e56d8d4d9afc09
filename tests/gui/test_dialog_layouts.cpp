// Every element of the four dialog windows where its window's placement
// table puts it, on a 1366 x 768 screen: corners at fractions of the window's
// inside size, sizes natural, in characters or in pixels.
#include <algorithm>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

#include "gui/console/record_edit_dialog.h"
#include "readings/unstored_readings.h"
#include "dialog_fixture.h"
#include "gui/scanner/device_config_dialog.h"
#include "gui/scanner/wifi_config_dialog.h"
#include "gui/history/history_window.h"

namespace {

// How an element's size is given.
enum class Size {
    natural,     // the toolkit's own size for its content
    characters,  // a width in characters of its font, the natural height
    pixels,      // a width and height in pixels
    text_width,  // as wide as its text with 8 pixels either side, the natural height
};

struct Expected {
    QString type;  // class of the element
    QString text;
    double x;
    double y;
    Size size;
    int width = 0;   // characters or pixels
    int height = 0;  // pixels
};

// Direct child widgets in the order they were made, which is also their stacking order.
QList<QWidget*> elements(QWidget* window)
{
    QList<QWidget*> found;
    for (QObject* child : window->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
            found << widget;
        }
    }
    return found;
}

QString text_of(QWidget* element)
{
    if (auto* button = qobject_cast<QAbstractButton*>(element)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(element)) {
        return label->text();
    }
    return {};
}

int char_width(const QWidget* element) { return element->fontMetrics().horizontalAdvance('0'); }

QRect expected_rect(QWidget* element, const Expected& e, QSize window)
{
    const QPoint corner(static_cast<int>(std::lround(e.x * window.width())),
                        static_cast<int>(std::lround(e.y * window.height())));
    const QSize natural = element->sizeHint();
    switch (e.size) {
    case Size::natural: return {corner, natural};
    case Size::characters: return {corner, QSize(e.width * char_width(element), natural.height())};
    case Size::pixels: return {corner, QSize(e.width, e.height)};
    case Size::text_width:
        return {corner,
                QSize(element->fontMetrics().horizontalAdvance(text_of(element)) + 16, natural.height())};
    }
    return {};
}

// Fractions are of the window's size, or of laid_out, the part of the window
// they were given for.
void check_elements(QWidget* window, const QList<Expected>& table, QSize laid_out = {})
{
    const QList<QWidget*> built = elements(window);
    QCOMPARE(built.size(), table.size());
    for (int i = 0; i < table.size(); ++i) {
        const Expected& e = table[i];
        QWidget* element = built[i];
        const QString where = QString("element %1 (%2 \"%3\")").arg(i + 1).arg(e.type, e.text);
        QVERIFY2(element->inherits(e.type.toLatin1()), qPrintable(where));
        QVERIFY2(text_of(element) == e.text, qPrintable(where + " reads " + text_of(element)));
        const QRect expected = expected_rect(element, e, laid_out.isValid() ? laid_out : window->size());
        QVERIFY2(element->geometry() == expected,
                 qPrintable(QString("%1 at %2,%3 %4x%5, expected %6,%7 %8x%9")
                                .arg(where)
                                .arg(element->x()).arg(element->y())
                                .arg(element->width()).arg(element->height())
                                .arg(expected.x()).arg(expected.y())
                                .arg(expected.width()).arg(expected.height())));
    }
}

void check_window(QWidget* window, QRect placed)
{
    QCOMPARE(window->pos(), placed.topLeft());
    QCOMPARE(window->size(), placed.size());
    QCOMPARE(window->minimumSize(), window->maximumSize());
}

}  // namespace

class TestDialogLayouts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    }

    void device_configuration()
    {
        DialogHost host;
        QWidget* window = open_device_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        check_window(window, {500, 200, 250, 300});
        check_elements(window, {
            {"QCheckBox", "Celsius", 0.1, 0.1, Size::natural},
            {"QCheckBox", "Fahrenheit", 0.1, 0.2, Size::natural},
            {"QCheckBox", "Surface", 0.1, 0.3, Size::natural},
            {"QCheckBox", "Body", 0.1, 0.4, Size::natural},
            {"QCheckBox", "Counter", 0.1, 0.5, Size::natural},
            {"QLabel", "Set Alarm Temperature", 0.1, 0.6, Size::natural},
            {"QLineEdit", "", 0.1, 0.7, Size::natural},
            {"QPushButton", "Read Configuration", 0.1, 0.8, Size::natural},
            {"QPushButton", "Write Configuration", 0.1, 0.9, Size::natural},
            {"QPushButton", "clear", 0.67, 0.69, Size::natural},
            {"QLabel", "", 0.67, 0.8, Size::pixels, 80, 20},
            {"QLabel", "", 0.67, 0.9, Size::pixels, 80, 20},
        });
    }

    void wifi_configuration()
    {
        DialogHost host;
        QWidget* window = open_wifi_configuration(&host.main_window, host.state, host.refs, host.link_signals);
        check_window(window, {500, 100, 300, 500});
        // The list's size is checked below, by what its text area holds.
        auto* list = window->findChild<QPlainTextEdit*>();
        check_elements(window, {
            {"QLabel", "WiFi SSID", 0.1, 0.0, Size::characters, 20},
            {"QPlainTextEdit", "", 0.1, 0.05, Size::pixels, list->width(), list->height()},
            {"QPushButton", "Scan WiFi", 0.65, 0.4, Size::natural},
            {"QLabel", "Enter SSID", 0.1, 0.5, Size::characters, 10},
            {"QLineEdit", "", 0.49, 0.5, Size::natural},
            {"QLineEdit", "", 0.49, 0.6, Size::natural},
            {"QLabel", "Enter Password", 0.1, 0.6, Size::characters, 15},
            {"QPushButton", "Set WiFi", 0.65, 0.7, Size::natural},
            {"QLabel", "", 0.35, 0.7, Size::pixels, 80, 22},
            {"QLabel", "Enter URL", 0.1, 0.75, Size::characters, 20},
            {"QPushButton", "Set URL", 0.65, 0.9, Size::natural},
            {"QLineEdit", "", 0.1, 0.8, Size::pixels, 250, 30},
            {"QLabel", " ", 0.35, 0.9, Size::pixels, 60, 22},
            {"QLabel", " ", 0.1, 0.9, Size::pixels, 60, 22},
        });
        // 30 characters by 10 lines of text inside the list's margins.
        const int margins = 2 * static_cast<int>(list->document()->documentMargin());
        QCOMPARE(list->viewport()->width() - margins, 30 * char_width(list));
        QCOMPARE(list->viewport()->height() - margins, 10 * list->fontMetrics().lineSpacing());
        QVERIFY(list->verticalScrollBar()->isVisible());
    }

    // Stacked from the top, each centred with its space on either side kept.
    void record_edit_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::newRow("English") << false;
        QTest::newRow("Spanish") << true;
    }

    void record_edit()
    {
        QFETCH(bool, spanish);
        QWidget main_window;
        QTreeWidget table;
        UnstoredReadings unstored;
        QWidget* window =
            open_record_edit_dialog(&main_window, table, spanish ? spanish_texts() : english_texts(), unstored);
        check_window(window, {500, 200, 300, 300});
        struct Stacked {
            const char* type;
            int side_space;
        };
        const Stacked table_of_elements[] = {{"QLabel", 10},    {"QLineEdit", 10}, {"QLabel", 10},
                                             {"QLineEdit", 20}, {"QLabel", 10},    {"QLineEdit", 20},
                                             {"QPushButton", 10}};
        const QList<QWidget*> built = elements(window);
        QCOMPARE(built.size(), 8);
        int top = 10;
        for (int i = 0; i < 7; ++i) {
            QWidget* element = built[i];
            const QString where = QString("element %1").arg(i + 1);
            QVERIFY2(element->inherits(table_of_elements[i].type), qPrintable(where));
            // An entry is as wide as 20 characters, inside its 4-pixel frame.
            const bool entry = element->inherits("QLineEdit");
            QCOMPARE(element->size(),
                     QSize(entry ? 20 * char_width(element) + 8 : element->sizeHint().width(),
                           element->sizeHint().height()));
            QCOMPARE(element->x(), (300 - element->width()) / 2);
            QVERIFY2(element->x() >= table_of_elements[i].side_space, qPrintable(where));
            QCOMPARE(element->y(), top);
            top += element->height() + 10 + 10;
        }
        QVERIFY(top - 10 <= 300);
        // The eighth says the store is busy: hidden until then, and then below
        // the button, inside the window, nothing above it moved.
        QWidget* busy = built[7];
        QVERIFY(busy->inherits("QLabel") && !busy->isVisible());
        const QRect button = built[6]->geometry();
        busy->show();
        window->layout()->activate();
        QCOMPARE(built[6]->geometry(), button);
        QVERIFY(busy->y() > button.bottom());
        QVERIFY2(busy->geometry().bottom() < 300, qPrintable(QString::number(busy->geometry().bottom())));
        // All of its text inside it, whatever the system's font.
        QVERIFY(busy->width() <= 300);
        QVERIFY(busy->heightForWidth(busy->width()) <= busy->height());
    }

    void history()
    {
        QWidget main_window;
        QWidget* window = ::history(&main_window, english_texts());
        // The chart of the day below the 800 by 300 the rest is laid out in.
        check_window(window, {300, 150, 800, 490});
        auto* table = window->findChild<QTreeWidget*>("treev");
        // Seven columns of 110 pixels in the table's frame, along the bottom
        // edge with 5 pixels below, centred.
        const int table_width = 7 * 110 + 2 * table->frameWidth();
        const int table_x = (800 - table_width) / 2;
        const int table_y = 300 - 5 - table->height();
        QVERIFY(table_y >= 33 + window->findChild<QPushButton*>()->height() + 5);
        // Twelve characters, but with a wide font never under Search, 2 pixels away.
        const auto* date = window->findChild<QDateEdit*>();
        const int date_width = std::min(12 * char_width(date), 664 - 560 - 2);
        check_elements(window, {
            {"QLabel", "Choose Date", 0.7, 0.03, Size::natural},
            {"QDateEdit", "", 0.7, 0.12, Size::pixels, date_width, date->sizeHint().height()},
            {"QPushButton", "Search", 0.83, 0.11, Size::text_width},
            {"QPushButton", "Export", 0.9, 0.11, Size::text_width},
            {"QPushButton", "Export All", 0.02, 0.11, Size::text_width},
            {"QTreeWidget", "", table_x / 800.0, table_y / 300.0, Size::pixels, table_width,
             table->height()},
            {"DayChart", "", table_x / 800.0, 1.0, Size::pixels, table_width, 185},
        }, {800, 300});
    }
};

QTEST_MAIN(TestDialogLayouts)
#include "test_dialog_layouts.moc"
