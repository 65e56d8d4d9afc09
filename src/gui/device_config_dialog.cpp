#include "gui/device_config_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "gui/placed_window.h"
#include "editions/qt_text.h"
#include "gui/dialog_refs.h"
#include "link/program_state.h"
#include "link/protocol.h"

namespace {

// Both unit boxes on, or both off, keep the code.
void config_unit_selection1(ProgramState& state)
{
    const bool celsius = state.checks.check_celsius;
    if (celsius != state.checks.check_fahrenheit) {
        state.settings.set_unit(celsius ? "00" : "01");
    }
}

// With both unit boxes on, Fahrenheit goes off; the unit code stays as it was,
// so the boxes can show Celsius while Write still sends Fahrenheit.
void config_mode_selection1(ProgramState& state)
{
    CheckStates& checks = state.checks;
    if (checks.check_celsius) {
        checks.check_fahrenheit = false;
    }
    if (checks.check_fahrenheit) {
        checks.check_celsius = false;
    }
    const bool surface = checks.check_surface;
    const bool body = checks.check_body;
    const bool counter = checks.check_counter;
    if (surface + body + counter == 1) {
        state.settings.set_mode(surface ? "00" : body ? "01" : "02");
    }
}

void read_dev_config(ProgramState& state)
{
    state.pending.queue_command(to_hex_text(READ_REQUEST));
}

// A decimal number with blanks around it, an optional sign, digits with at
// most one point and an optional exponent, in tenths truncated toward zero.
// Empty when the text is no such number or the tenths do not fit the frame.
std::optional<std::uint16_t> alarm_tenths(const std::string& text)
{
    static const std::regex number(R"(\s*([+-]?)((\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)\s*)");
    std::smatch match;
    if (!std::regex_match(text, match, number)) {
        return std::nullopt;
    }
    const std::string digits = match.str(2);
    double value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    const double tenths = std::trunc((match.str(1) == "-" ? -value : value) * 10);
    if (!(tenths >= 0 && tenths <= 65535)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(tenths);
}

// The codes go out as they are now, whatever the boxes show; while either is
// still unknown there is no frame to send.
void write_dev_config(ProgramState& state, const DialogRefs& refs)
{
    if (!refs.e1) {
        return;
    }
    const std::optional<std::uint16_t> tenths = alarm_tenths(utf8(refs.e1->text()));
    if (!tenths) {
        return;
    }
    const std::optional<std::string> frame =
        encode_write_config(state.settings.unit(), state.settings.mode(), *tenths);
    if (frame) {
        state.pending.queue_command(to_hex_text(*frame));
    }
}

void clear_dev_config(ProgramState& state, const DialogRefs& refs, DialogFields& fields)
{
    state.checks.clear_all();
    fields.show_check_states();
    if (refs.e1) {
        refs.e1->clear();
    }
}

using Handler = void (*)(ProgramState&);

// A box shows its check state and follows it; a click sets the state, runs
// the box's handler and shows the states again in every copy.
void add_check_box(QWidget* window, std::string_view text, std::atomic<bool>& check, Handler handler,
                   double y, ProgramState& state, GuiDialogFields& fields)
{
    auto* box = new QCheckBox(qtext(text), window);
    box->setChecked(check);
    place(box, 0.1, y);
    QObject::connect(box, &QCheckBox::clicked, window, [&state, &fields, &check, handler](bool on) {
        check = on;
        handler(state);
        fields.show_check_states();
    });
    QObject::connect(&fields, &GuiDialogFields::check_states_changed, box,
                     [box, &check] { box->setChecked(check); });
}

void add_check_boxes(QWidget* window, ProgramState& state, GuiDialogFields& fields)
{
    const EditionTexts& texts = state.texts;
    CheckStates& checks = state.checks;
    add_check_box(window, texts.device_celsius, checks.check_celsius, config_unit_selection1, 0.1, state, fields);
    add_check_box(window, texts.device_fahrenheit, checks.check_fahrenheit, config_unit_selection1, 0.2, state, fields);
    add_check_box(window, texts.device_surface, checks.check_surface, config_mode_selection1, 0.3, state, fields);
    add_check_box(window, texts.device_body, checks.check_body, config_mode_selection1, 0.4, state, fields);
    add_check_box(window, texts.device_counter, checks.check_counter, config_mode_selection1, 0.5, state, fields);
}

QPushButton* add_button(QWidget* window, std::string_view text, double x, double y)
{
    auto* button = new QPushButton(qtext(text), window);
    place(button, x, y);
    return button;
}

QLabel* add_status_field(QWidget* window, double y)
{
    auto* field = new QLabel(window);
    field->setStyleSheet("background-color: white;");
    field->resize(80, 20);
    place(field, 0.67, y);
    return field;
}

}  // namespace

QWidget* deviceconfigration(QWidget* main_window, ProgramState& state, DialogRefs& refs,
                            GuiDialogFields& fields)
{
    const EditionTexts& texts = state.texts;
    QWidget* window = new_placed_window(main_window, texts.device_title, 250, 300, 500, 200);
    state.checks.clear_all();
    fields.show_check_states();

    add_check_boxes(window, state, fields);
    place(new QLabel(qtext(texts.device_alarm_label), window), 0.1, 0.6);
    auto* e1 = new QLineEdit(window);
    place(e1, 0.1, 0.7);
    QObject::connect(add_button(window, texts.device_read_button, 0.1, 0.8), &QPushButton::clicked,
                     window, [&state] { read_dev_config(state); });
    QObject::connect(add_button(window, texts.device_write_button, 0.1, 0.9), &QPushButton::clicked,
                     window, [&state, &refs] { write_dev_config(state, refs); });
    QObject::connect(add_button(window, texts.device_clear_button, 0.67, 0.69), &QPushButton::clicked,
                     window, [&state, &refs, &fields] { clear_dev_config(state, refs, fields); });
    refs.e1 = e1;
    refs.rdcs = add_status_field(window, 0.8);
    refs.wdcs = add_status_field(window, 0.9);
    window->show();
    return window;
}
