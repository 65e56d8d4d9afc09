#pragma once

#include <optional>
#include <vector>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "editions/edition_texts.h"
#include "readings/current_person.h"
#include "readings/reading_status.h"

class BackgroundPicture;
class ReadingsTable;

// A dashboard field's font size, and its width in characters of that font.
struct FieldFont {
    int point_size;
    int width_chars;
};

// The main frame: the stretched background, the dashboard elements placed at
// fractions of the frame's size, and the box holding today's table. Elements
// keep their own size when the frame is resized. GUI thread only.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(const EditionTexts& texts, QImage background, int screen_width,
                  QWidget* parent);

    ReadingsTable& table() { return *table_; }
    // The large temperature of the latest reading.
    QLabel* latest_field() { return tempshow1_; }

    void show_latest(const QString& text, const QString& colour);
    void show_class_count(ReadingStatus status, int count);
    void show_totals(int total);
    void set_com_indicator(const QString& colour);
    void set_wifi_indicator(const QString& colour);
    // Only with a site: the S indicator beside W and C, from then on.
    void add_site_indicator();
    void set_site_indicator(const QString& colour, const QString& tooltip);
    void show_mac(const QString& text);
    void show_unit_caption(const QString& unit_text);
    // Beside the ID, NAME and CONTACT captions: the person a badge named, or
    // nothing.
    void show_person(const std::optional<PersonIdentity>& person);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QWidget* widget;
        double x;
        double y;
    };

    QLabel* add_field(const char* name, std::string_view text, double x, double y, FieldFont font,
                      const QString& background);
    QLabel* add_plain(const char* name, std::string_view text, double x, double y);
    void build_elements();
    static void show_indicator(QLabel* indicator, const QString& colour);
    void build_table_box(int screen_width);
    void place_elements();
    void build_person_values();
    void place_person_values();

    const EditionTexts& texts_;
    std::vector<Placed> placed_;
    BackgroundPicture* background_ = nullptr;
    QLabel* reading1_ = nullptr;
    QLabel* person1_ = nullptr;
    QLabel* class_values_[4] = {};
    QLabel* tempshow_ = nullptr;
    QLabel* tempshow1_ = nullptr;
    QLabel* macshow1_ = nullptr;
    QLabel* wifi_show_ = nullptr;
    QLabel* com_show_ = nullptr;
    QLabel* site_show_ = nullptr;
    QLabel* person_captions_[3] = {};
    QLabel* person_values_[3] = {};
    QString person_texts_[3];  // in full; a value may show them cut short
    ReadingsTable* table_ = nullptr;
};
