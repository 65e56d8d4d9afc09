#include "gui/console/dashboard_view.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QResizeEvent>

#include "gui/common/background_picture.h"
#include "editions/qt_text.h"
#include "gui/console/readings_table.h"

namespace {

const QString white = QStringLiteral("white");
const QString black = QStringLiteral("black");

// The font size and the width in characters of each kind of field.
constexpr FieldFont caption_font{10, 12};
constexpr FieldFont count_font{20, 8};
constexpr FieldFont unit_caption_font{10, 20};
constexpr FieldFont latest_font{40, 6};
constexpr FieldFont mac_font{10, 16};
constexpr int person_font_size = 10;
constexpr int person_padding = 4;  // each side of the person's texts
// Between a caption and the person's text beside it.
constexpr int person_gap = 8;

QFont dashboard_font(int point_size)
{
    QFont font(QStringLiteral("Arial"), point_size);
    font.setBold(true);
    return font;
}

QString field_style(const QString& text_colour, const QString& background)
{
    return QStringLiteral("color: %1; background-color: %2;").arg(text_colour, background);
}

// Setting a style sheet polishes the label again, which costs the reader a
// good part of its wait for the GUI thread: done only when it changes.
void restyle(QLabel* label, const QString& style)
{
    if (label->styleSheet() != style) {
        label->setStyleSheet(style);
    }
}

// A caption or value: centred text in a field as wide as the given number of
// characters of its font. Values change their text afterwards, never their
// font or width.
void style_field(QLabel* label, FieldFont field_font, const QString& text_colour, const QString& background)
{
    const QFont font = dashboard_font(field_font.point_size);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * field_font.width_chars + 4);
    label->setStyleSheet(field_style(text_colour, background));
    label->adjustSize();
}

QString colour_of(ReadingStatus status)
{
    return qtext(status_colour(status));
}

}  // namespace

DashboardView::DashboardView(const EditionTexts& texts, QImage background, int screen_width,
                             QWidget* parent)
    : QWidget(parent), texts_(texts)
{
    setObjectName("frame");
    // Requested size; the frame then follows the main window in both directions.
    resize(1366, 768);
    background_ = new BackgroundPicture(std::move(background), this);
    background_->lower();
    build_elements();
    build_table_box(screen_width);
    place_elements();
}

QLabel* DashboardView::add_field(const char* name, std::string_view text, double x, double y,
                                 FieldFont font, const QString& background)
{
    auto* label = new QLabel(qtext(text), this);
    label->setObjectName(name);
    style_field(label, font, black, background);
    placed_.push_back({label, x, y});
    return label;
}

QLabel* DashboardView::add_plain(const char* name, std::string_view text, double x, double y)
{
    auto* label = new QLabel(qtext(text), this);
    label->setObjectName(name);
    label->adjustSize();
    placed_.push_back({label, x, y});
    return label;
}

void DashboardView::build_elements()
{
    const QString low = colour_of(ReadingStatus::low);
    const QString normal = colour_of(ReadingStatus::normal);
    const QString slight = colour_of(ReadingStatus::slight);
    const QString high = colour_of(ReadingStatus::high);
    const std::string_view zero = texts_.start_value;

    add_field("reading", texts_.total_reading_caption, 0.077, 0.16, caption_font, white);
    reading1_ = add_field("reading1", zero, 0.065, 0.21, count_font, white);
    add_field("person", texts_.total_person_caption, 0.21, 0.16, caption_font, white);
    person1_ = add_field("person1", zero, 0.2, 0.21, count_font, white);
    add_field("low", texts_.low_caption, 0.35, 0.16, caption_font, low);
    class_values_[0] = add_field("low1", zero, 0.335, 0.21, count_font, low);
    add_field("normal", texts_.normal_caption, 0.0795, 0.37, caption_font, normal);
    class_values_[1] = add_field("normal1", zero, 0.065, 0.42, count_font, normal);
    add_field("slight", texts_.slight_caption, 0.215, 0.37, caption_font, slight);
    class_values_[2] = add_field("slight1", zero, 0.2, 0.42, count_font, slight);
    add_field("high", texts_.high_caption, 0.35, 0.37, caption_font, high);
    class_values_[3] = add_field("high1", zero, 0.335, 0.42, count_font, high);
    tempshow_ = add_field("tempshow", texts_.temperature_caption_start, 0.81, 0.22, unit_caption_font, white);
    tempshow1_ = add_field("tempshow1", zero, 0.795, 0.295, latest_font, white);
    macshow1_ = add_field("macshow1", texts_.mac_start, 0.895, 0.01, mac_font, white);
    wifi_show_ = add_plain("wifi_show", texts_.wifi_indicator, 0.895, 0.05);
    com_show_ = add_plain("com_show", texts_.com_indicator, 0.915, 0.05);
    person_captions_[0] = add_plain("photo_ID_label", texts_.id_caption, 0.65, 0.29);
    person_captions_[1] = add_plain("photo_name_label", texts_.name_caption, 0.65, 0.33);
    person_captions_[2] = add_plain("photo_contact_label", texts_.contact_caption, 0.65, 0.37);
    build_person_values();
}

// Hidden until a badge names someone, so that without badges the captions
// stand alone as ever.
void DashboardView::build_person_values()
{
    const char* names[] = {"photo_ID_value", "photo_name_value", "photo_contact_value"};
    for (int i = 0; i < 3; ++i) {
        auto* value = new QLabel(this);
        value->setObjectName(names[i]);
        value->setFont(dashboard_font(person_font_size));
        value->setStyleSheet(
            QStringLiteral("color: black; background-color: white; padding: 0 %1px;").arg(person_padding));
        value->hide();
        person_values_[i] = value;
    }
}

// Each right of its own caption and level with it; the room ends at the
// latest temperature, so a text too long for it is cut short with an
// ellipsis (its full text the tooltip) rather than drawn under it.
void DashboardView::place_person_values()
{
    const int end = std::min(tempshow_->x(), tempshow1_->x()) - person_gap;
    for (int i = 0; i < 3; ++i) {
        const QLabel* caption = person_captions_[i];
        QLabel* value = person_values_[i];
        const int left = caption->geometry().right() + person_gap;
        const int room = end - left;
        value->setText(value->fontMetrics().elidedText(person_texts_[i], Qt::ElideRight,
                                                        std::max(0, room - 2 * person_padding)));
        value->setToolTip(value->text() == person_texts_[i] ? QString() : person_texts_[i]);
        value->adjustSize();
        value->move(left, caption->y() + (caption->height() - value->height()) / 2);
    }
}

void DashboardView::show_person(const std::optional<PersonIdentity>& person)
{
    const PersonIdentity shown = person.value_or(PersonIdentity{});
    const std::string* texts[] = {&shown.employee_id, &shown.name, &shown.contact};
    for (int i = 0; i < 3; ++i) {
        person_texts_[i] = QString::fromStdString(*texts[i]);
        person_values_[i]->setVisible(person.has_value());
    }
    place_person_values();
}

void DashboardView::build_table_box(int screen_width)
{
    auto* box = new QFrame(this);
    box->setObjectName("headlabel9");
    box->setFrameShape(QFrame::Box);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    table_ = new ReadingsTable(texts_.main_headings, column_width(screen_width), box);
    layout->addWidget(table_);
    box->adjustSize();
    placed_.push_back({box, 0.015, 0.59});
}

void DashboardView::place_elements()
{
    for (const Placed& element : placed_) {
        element.widget->move(static_cast<int>(element.x * width()),
                             static_cast<int>(element.y * height()));
    }
    place_person_values();
}

void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
    place_elements();
}

void DashboardView::show_latest(const QString& text, const QString& colour)
{
    tempshow1_->setText(text);
    restyle(tempshow1_, field_style(colour, white));
}

void DashboardView::show_class_count(ReadingStatus status, int count)
{
    QLabel* value = class_values_[static_cast<int>(status)];
    value->setText(QString::number(count));
}

void DashboardView::show_totals(int total)
{
    for (QLabel* value : {reading1_, person1_}) {
        value->setText(QString::number(total));
    }
}

void DashboardView::set_com_indicator(const QString& colour)
{
    show_indicator(com_show_, colour);
}

void DashboardView::set_wifi_indicator(const QString& colour)
{
    show_indicator(wifi_show_, colour);
}

void DashboardView::add_site_indicator()
{
    site_show_ = add_plain("site_show", texts_.site_indicator, 0.935, 0.05);
    place_elements();
    site_show_->show();
}

void DashboardView::set_site_indicator(const QString& colour, const QString& tooltip)
{
    show_indicator(site_show_, colour);
    site_show_->setToolTip(tooltip);
}

// The reader sets C at every line it receives, nearly always to the colour
// it already has.
void DashboardView::show_indicator(QLabel* indicator, const QString& colour)
{
    restyle(indicator, QStringLiteral("background-color: %1;").arg(colour));
}

void DashboardView::show_mac(const QString& text)
{
    macshow1_->setText(text);
}

void DashboardView::show_unit_caption(const QString& unit_text)
{
    tempshow_->setText(qtext(texts_.temperature_caption_prefix) + unit_text + QLatin1Char(')'));
}
