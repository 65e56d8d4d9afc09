#include "readings/classifier.h"

#include <array>
#include <iostream>
#include <optional>

#include "readings/line_view.h"
#include "readings/local_clock.h"
#include "readings/reading_identity.h"
#include "readings/reading_record.h"
#include "readings/store.h"
#include "readings/temperature_text.h"

namespace {

constexpr double low_upper = 35.9;
constexpr double normal_lower = 36.0;
constexpr double normal_upper = 37.3;
constexpr double slight_upper = 38.0;

constexpr std::size_t temperature_token = 3;
constexpr std::size_t unit_token = 4;
constexpr std::size_t temp_data_length = 6;

bool contains(const std::string& text, std::string_view word)
{
    return text.find(word) != std::string::npos;
}

std::string without(std::string_view text, std::string_view removed)
{
    std::string kept;
    for (char c : text) {
        if (removed.find(c) == std::string_view::npos) {
            kept += c;
        }
    }
    return kept;
}

// Body lines arrive as Latin-1 bytes; everything handed on is UTF-8.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The last token carries the line terminator; a stored unit must not.
std::string unit_text_of(std::string_view line)
{
    return "\u00B0" + latin1_to_utf8(without(token(line, unit_token), "\r\n"));
}

std::optional<double> temp_data_of(std::string_view line)
{
    return parse_plain_decimal(token(line, temperature_token).substr(0, temp_data_length));
}

std::optional<double> low_temp_of(std::string_view line)
{
    return parse_plain_decimal(without(token(line, temperature_token), ","));
}

}  // namespace

Classifier::Classifier(ClassifierContext context, BurstSlots& burst) : context_(context), slots_(burst) {}

void Classifier::on_body_line(std::string_view line)
{
    ++slots_.t_count;
    switch (slots_.t_count) {
    case 1: slots_.t_data1 = line; break;
    case 2: slots_.t_data2 = line; break;
    case 3: slots_.t_data3 = line; break;
    default: break;
    }
}

bool Classifier::burst_waiting() const
{
    return slots_.t_count >= 1 && slots_.t_count <= 3;
}

// The burst's line is the last of its (up to three) body lines. Its first
// line may make a LOW reading, and its second or third a NORMAL, SLIGHT or
// HIGH one: a burst gives zero, one or two readings, recorded in that order,
// the last shown with the totals.
bool Classifier::on_mode_line()
{
    if (!burst_waiting()) {
        slots_.t_count = 0;
        return false;
    }
    // A copy: the slot it comes from may be emptied while the burst is handled.
    const std::string selected = *std::array{&slots_.t_data1, &slots_.t_data2, &slots_.t_data3}[slots_.t_count - 1];
    slots_.t_count = 0;
    const std::optional<Found> low = low_reading(selected);
    const std::optional<Found> body = body_reading(selected);
    // Both readings of one burst are of one person, taken once. A burst that
    // records nothing leaves a badge's person for the next one.
    const CurrentPerson::Taken person = context_.person.take(CurrentPerson::Clock::now());
    if (low) {
        record(*low, person.identity, selected, !body);
    }
    if (body) {
        record(*body, person.identity, selected, true);
    }
    if (!low && !body) {
        context_.dashboard.show_totals(context_.counters.total());
    } else {
        context_.person.release(person.hold);
    }
    return true;
}

std::optional<Classifier::Found> Classifier::low_reading(const std::string& selected)
{
    if (!contains(slots_.t_data1, "ambience")) {
        return std::nullopt;
    }
    const std::optional<double> low_temp = low_temp_of(selected);
    if (!low_temp || *low_temp > low_upper) {
        return std::nullopt;
    }
    slots_.t_data1.clear();
    return Found{ReadingStatus::low, *low_temp};
}

// "Against" in the third line makes any temperature HIGH; otherwise "weak" in
// the second makes it NORMAL or SLIGHT when it lies in their range.
std::optional<Classifier::Found> Classifier::body_reading(const std::string& selected)
{
    const std::optional<double> temp_data = temp_data_of(selected);
    if (contains(slots_.t_data3, "Against")) {
        slots_.t_data3.clear();
        return temp_data ? std::optional(Found{ReadingStatus::high, *temp_data}) : std::nullopt;
    }
    if (!contains(slots_.t_data2, "weak")) {
        return std::nullopt;
    }
    slots_.t_data2.clear();
    if (temp_data && normal_lower <= *temp_data && *temp_data <= normal_upper) {
        return Found{ReadingStatus::normal, *temp_data};
    }
    if (temp_data && normal_upper < *temp_data && *temp_data <= slight_upper) {
        return Found{ReadingStatus::slight, *temp_data};
    }
    return std::nullopt;
}

// Shown only once the store has it, in one display change; a reading the
// store refused is kept for later and shown all the same.
void Classifier::record(const Found& found, const PersonIdentity& person, std::string_view selected_line,
                        bool with_totals)
{
    const ReadingStatus status = found.status;
    const double x = found.temperature;
    const std::string temp_status(status_word(status, context_.texts));
    const std::string colour(status_colour(status));
    // One look at the settings per reading: its unit and its unit text agree.
    DeviceSettingsValues settings;
    context_.settings.update([&](DeviceSettingsValues& shared) {
        if (status == ReadingStatus::low) {
            shared.log_unit = shared.celsius ? unit_text_of(selected_line) : std::string(fahrenheit_unit_text);
        }
        settings = shared;
    });
    const std::string explanation = settings.celsius ? celsius_text(x) : fahrenheit_text(x);
    const int class_count = context_.counters.increment(status);

    const ClockReading clock = read_local_clock();
    const ReadingRecord row{person.employee_id,
                            person.name,
                            person.contact,
                            explanation + without(settings.log_unit, " ,"),
                            temp_status,
                            clock.time_text,
                            clock.date_text,
                            colour};
    const IdentifiedReading reading = identified(row);
    try {
        context_.unstored.store(reading);
    } catch (const StoreError& error) {
        // It goes into the store before the next reading does.
        std::cerr << "Kelvaro: reading not stored yet, kept for later: " << error.what() << '\n';
    }

    const std::optional<int> totals = with_totals ? std::optional(context_.counters.total()) : std::nullopt;
    context_.dashboard.show_reading(
        {explanation, status, class_count, visible_cells(row), totals, reading.reading_id});
}
