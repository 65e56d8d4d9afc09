#include "gui/scanner/device_config_dialog.h"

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

#include "gui/common/placed_window.h"
#include "editions/qt_text.h"
#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "link/program_state.h"
#include "link/protocol.h"

namespace {

// Both unit boxes on, or both off, keep the code.
void config_unit_selection1(ProgramState& state)
{
    const CheckValues checks = state.checks.snapshot();
    if (checks.celsius != checks.fahrenheit) {
        state.settings.update([&](DeviceSettingsValues& settings) {
            settings.unit = checks.celsius ? celsius_code : fahrenheit_code;
        });
    }
}

// With both unit boxes on, Fahrenheit goes off; the unit code stays as it was,
// so the boxes can show Celsius while Write still sends Fahrenheit.
void config_mode_selection1(ProgramState& state)
{
    CheckValues checks;
    state.checks.update([&](CheckValues& shared) {
        if (shared.celsius) {
            shared.fahrenheit = false;
        }
        if (shared.fahrenheit) {
            shared.celsius = false;
        }
        checks = shared;
    });
    if (checks.surface + checks.body + checks.counter == 1) {
        state.settings.update([&](DeviceSettingsValues& settings) {
            settings.mode = checks.surface ? surface_code : checks.body ? body_code : counter_code;
        });
    }
}

void read_dev_config(ProgramState& state)
{
    state.pending.queue_command(to_hex_text(READ_REQUEST), CommandKind::read_configuration);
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

std::string unit_name(const std::string& code)
{
    return code == celsius_code ? "Celsius" : code == fahrenheit_code ? "Fahrenheit" : code;
}

std::string mode_name(const std::string& code)
{
    return code == surface_code ? "surface" : code == body_code ? "body" : code == counter_code ? "counter" : code;
}

// One audit row for each setting the Write changes from what the console
// last wrote or read back; "?" where it knew nothing.
void record_written(ProgramState& state, const std::string& unit, const std::string& mode,
                    std::uint16_t tenths)
{
    const std::string alarm = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    ProgramState::KnownSettings& known = state.known;
    const auto row = [&state](const char* setting, const std::string& old_value, const std::string& new_value) {
        if (old_value != new_value) {
            state.audit.record(audit_action::setting_written,
                               std::string(setting) + ": " + (old_value.empty() ? "?" : old_value) + " -> "
                                   + new_value);
        }
    };
    row("unit", unit_name(known.unit), unit_name(unit));
    row("mode", mode_name(known.mode), mode_name(mode));
    row("alarm", known.alarm, alarm);
    known = {unit, mode, alarm};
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
    const DeviceSettingsValues settings = state.settings.snapshot();
    const std::optional<std::string> frame = encode_write_config(settings.unit, settings.mode, *tenths);
    if (frame) {
        state.pending.queue_command(to_hex_text(*frame), CommandKind::write_configuration);
        record_written(state, settings.unit, settings.mode, *tenths);
    }
}

void clear_dev_config(ProgramState& state, const DialogRefs& refs, LinkSignals& link_signals)
{
    state.checks.clear_all();
    link_signals.check_states_changed();
    if (refs.e1) {
        refs.e1->clear();
    }
}

using Handler = void (*)(ProgramState&);

// A box shows its check state and follows it in every copy; a click sets the
// state, runs the box's handler and shows the states again in every copy.
void add_check_box(QWidget* window, std::string_view text, bool CheckValues::*check, Handler handler,
                   double y, ProgramState& state, LinkSignals& link_signals)
{
    auto* box = new QCheckBox(qtext(text), window);
    box->setChecked(state.checks.snapshot().*check);
    place(box, 0.1, y);
    QObject::connect(box, &QCheckBox::clicked, window, [&state, &link_signals, check, handler](bool on) {
        state.checks.update([&](CheckValues& checks) { checks.*check = on; });
        handler(state);
        link_signals.check_states_changed();
    });
    QObject::connect(&link_signals, &LinkSignals::check_states_were_changed, box,
                     [box, &state, check] { box->setChecked(state.checks.snapshot().*check); });
}

void add_check_boxes(QWidget* window, ProgramState& state, LinkSignals& link_signals)
{
    const EditionTexts& texts = state.texts;
    add_check_box(window, texts.device_celsius, &CheckValues::celsius, config_unit_selection1, 0.1, state, link_signals);
    add_check_box(window, texts.device_fahrenheit, &CheckValues::fahrenheit, config_unit_selection1, 0.2, state, link_signals);
    add_check_box(window, texts.device_surface, &CheckValues::surface, config_mode_selection1, 0.3, state, link_signals);
    add_check_box(window, texts.device_body, &CheckValues::body, config_mode_selection1, 0.4, state, link_signals);
    add_check_box(window, texts.device_counter, &CheckValues::counter, config_mode_selection1, 0.5, state, link_signals);
}

QPushButton* add_button(QWidget* window, std::string_view text, double x, double y)
{
    auto* button = new QPushButton(qtext(text), window);
    place(button, x, y);
    return button;
}

// The reader's answers reach the status fields and the alarm entry of the
// copy opened last.
void follow_answers(const LinkSignals& link_signals, const DialogRefs& refs, QLabel* rdcs, QLabel* wdcs,
                    QLineEdit* e1, const EditionTexts& texts)
{
    const QString success = qtext(texts.device_success);
    const QString fail = qtext(texts.device_fail);
    follow_while_latest(&link_signals, &LinkSignals::command_was_sent, refs.rdcs, rdcs,
                        [](QLabel* field) { field->clear(); });
    follow_while_latest(&link_signals, &LinkSignals::command_was_sent, refs.wdcs, wdcs,
                        [](QLabel* field) { field->clear(); });
    follow_while_latest(&link_signals, &LinkSignals::configuration_was_answered, refs.rdcs, rdcs,
                        [success](QLabel* field) { field->setText(success); });
    follow_while_latest(&link_signals, &LinkSignals::write_was_acknowledged, refs.wdcs, wdcs,
                        [success, fail](QLabel* field, bool accepted) { field->setText(accepted ? success : fail); });
    follow_while_latest(&link_signals, &LinkSignals::alarm_was_read, refs.e1, e1,
                        [](QLineEdit* entry, const QString& alarm) { entry->setText(alarm); });
    // A Read or a Write that could not be sent fails in its own field.
    const auto fail_on = [fail](CommandKind own) {
        return [fail, own](QLabel* field, CommandKind kind) {
            if (kind == own) {
                field->setText(fail);
            }
        };
    };
    follow_while_latest(&link_signals, &LinkSignals::command_has_failed, refs.rdcs, rdcs,
                        fail_on(CommandKind::read_configuration));
    follow_while_latest(&link_signals, &LinkSignals::command_has_failed, refs.wdcs, wdcs,
                        fail_on(CommandKind::write_configuration));
}

}  // namespace

QWidget* open_device_configuration(QWidget* main_window, ProgramState& state, DialogRefs& refs,
                                   LinkSignals& link_signals)
{
    const EditionTexts& texts = state.texts;
    QWidget* window = new_placed_window(main_window, texts.device_title, 250, 300, 500, 200);
    state.checks.clear_all();
    link_signals.check_states_changed();

    add_check_boxes(window, state, link_signals);
    place(new QLabel(qtext(texts.device_alarm_label), window), 0.1, 0.6);
    auto* e1 = new QLineEdit(window);
    place(e1, 0.1, 0.7);
    QObject::connect(add_button(window, texts.device_read_button, 0.1, 0.8), &QPushButton::clicked,
                     window, [&state] { read_dev_config(state); });
    QObject::connect(add_button(window, texts.device_write_button, 0.1, 0.9), &QPushButton::clicked,
                     window, [&state, &refs] { write_dev_config(state, refs); });
    QObject::connect(add_button(window, texts.device_clear_button, 0.67, 0.69), &QPushButton::clicked,
                     window, [&state, &refs, &link_signals] { clear_dev_config(state, refs, link_signals); });
    QLabel* rdcs = add_status_field(window, "", {80, 20}, 0.67, 0.8);
    QLabel* wdcs = add_status_field(window, "", {80, 20}, 0.67, 0.9);
    follow_answers(link_signals, refs, rdcs, wdcs, e1, texts);
    refs.e1 = e1;
    refs.rdcs = rdcs;
    refs.wdcs = wdcs;
    window->show();
    return window;
}
