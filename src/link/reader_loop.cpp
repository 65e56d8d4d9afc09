#include "link/reader_loop.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "readings/line_view.h"
#include "link/protocol.h"

namespace {

// One connection's reader: the per-connection scan-list state and burst slots
// live here and start fresh with every connection.
class Reader {
public:
    Reader(SerialLine& line, LinkContext& context, const std::atomic<bool>& stop)
        : line_(line), context_(context), stop_(stop), classifier_(context.readings, burst_slots_)
    {
    }

    void run();

private:
    // One send, read and handling; false once the connection has ended.
    bool pass();
    // Waits through silence for the next line; empty on a failure or a stop.
    std::optional<std::string> next_line();
    // A failed write ends the link as surely as a failed read.
    bool failed();
    void show_com(const char* colour);
    bool send_pending();
    // The line's tests; false when a write fails, which ends the connection.
    bool handle(std::string_view line);

    void wifi_state_tests(std::string_view line);
    void scan_header_tests(std::string_view line);
    void scan_list_test(std::string_view line);
    // False when the frame's answer could not be written.
    bool frame_test(std::string_view line);
    bool on_write_ack(const WriteAck& ack);
    bool on_nine_byte_frame(const NineByteFrame& frame);
    void apply_config(const ConfigValues& config);
    void text_reply_tests(std::string_view line);
    void burst_tests(std::string_view line);

    Dashboard& dashboard() { return context_.readings.dashboard; }
    LinkEvents& events() { return context_.events; }

    SerialLine& line_;
    LinkContext& context_;
    const std::atomic<bool>& stop_;
    BurstSlots burst_slots_;
    Classifier classifier_;
    bool wifi_count_flag_ = true;
    std::string wifi_count_;
    std::string com_colour_;  // what this connection last showed on C
};

void Reader::run()
{
    events().port_connected();
    context_.pending.connection_opened(to_hex_text(READ_REQUEST));
    while (pass()) {
    }
}

bool Reader::pass()
{
    if (!send_pending()) {
        return failed();
    }
    const std::optional<std::string> line = next_line();
    if (!line) {
        return false;
    }
    show_com("yellow");
    return handle(*line) || failed();
}

bool Reader::failed()
{
    show_com("red");
    return false;
}

// Every line would otherwise wait for the GUI thread to set a colour it already shows.
void Reader::show_com(const char* colour)
{
    if (com_colour_ != colour) {
        com_colour_ = colour;
        dashboard().set_com_indicator(colour);
    }
}

// The send step is not repeated while the scanner is silent: a command queued
// meanwhile still goes out only after the next line.
std::optional<std::string> Reader::next_line()
{
    while (!stop_) {
        LineRead read = line_.read_line();
        switch (read.status) {
        case LineRead::Status::line:
            return std::move(read.line);
        case LineRead::Status::nothing_yet:
            break;
        case LineRead::Status::failed:
            show_com("red");
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A slot text that is not hexadecimal is taken like any other command (so it
// is not retried at every pass) but has no bytes to write. A command whose
// write fails waits for the next connection.
bool Reader::send_pending()
{
    std::optional<Command> command = context_.pending.take();
    if (!command) {
        return true;
    }
    if (const std::optional<std::string> bytes = from_hex_text(command->hex_text); bytes && !line_.write(*bytes)) {
        context_.pending.put_back(std::move(*command));
        return false;
    }
    context_.checks.clear_all();
    events().check_states_changed();
    events().command_sent();
    return true;
}

// Every test is made for every line, in this order, whatever earlier tests
// found: while a scan list arrives, a body line is listed and also measured.
// Only a frame's answer writes to the port, so only it can end the connection.
bool Reader::handle(std::string_view line)
{
    wifi_state_tests(line);
    scan_header_tests(line);
    scan_list_test(line);
    if (!frame_test(line)) {
        return false;
    }
    text_reply_tests(line);
    burst_tests(line);
    return true;
}

void Reader::wifi_state_tests(std::string_view line)
{
    const std::string_view first = token(line, 0);
    const std::string_view second = token(line, 1);
    if ((first == "WiFi" || first == "Wifi") && starts_with(second, "Connected")) {
        context_.scan_list_arriving = false;
        events().wifi_state(true);
        dashboard().set_wifi_indicator("yellow");
    }
    if (first == "WiFi" && starts_with(second, "Disconnected")) {
        context_.scan_list_arriving = false;
        events().wifi_state(false);
        dashboard().set_wifi_indicator("red");
    }
}

void Reader::scan_header_tests(std::string_view line)
{
    if (chars(line, 3, 16) == "networks found" || chars(line, 2, 15) == "networks found") {
        context_.scan_list_arriving = true;
        wifi_count_flag_ = true;
    }
    if (chars(line, 0, 16) == "-2 networks found") {
        events().scan_failed();
        context_.scan_list_arriving = false;
        wifi_count_flag_ = false;
    }
}

// While a list arrives, its first line is the header, listed whole; its first
// two characters (the count and a blank, or two digits) mark the last entry,
// which begins with the same two. Entries are listed without their last 8
// bytes.
void Reader::scan_list_test(std::string_view line)
{
    if (!context_.scan_list_arriving) {
        return;
    }
    if (wifi_count_flag_) {
        wifi_count_ = chars(line, 0, 1);
        wifi_count_flag_ = false;
        events().scan_line(std::string(line));
        return;
    }
    const bool last_entry = chars(line, 0, 1) == wifi_count_;
    if (last_entry) {
        context_.scan_list_arriving = false;
        wifi_count_.clear();
    }
    const std::size_t shown = line.size() > 8 ? line.size() - 8 : 0;
    events().scan_line(std::string(line.substr(0, shown)));
    // After the last entry is in, so that it is not left hidden below the view.
    if (last_entry) {
        events().scan_complete();
    }
}

bool Reader::frame_test(std::string_view line)
{
    if (!is_frame_start(line)) {
        return true;
    }
    const DecodedFrame frame = decode_frame(line);
    if (!std::holds_alternative<NoFrame>(frame)) {
        std::cout << "checksum ok" << std::endl;
    }
    if (const auto* ack = std::get_if<WriteAck>(&frame)) {
        return on_write_ack(*ack);
    }
    if (const auto* nine = std::get_if<NineByteFrame>(&frame)) {
        return on_nine_byte_frame(*nine);
    }
    return true;
}

// The read request goes straight to the port: the send step's clearing does
// not happen and the pending slot is left as it is.
bool Reader::on_write_ack(const WriteAck& ack)
{
    if (ack.result == 0x00 || ack.result == 0x01) {
        events().write_acknowledged(ack.result == 0x00);
    }
    return line_.write(READ_REQUEST);
}

bool Reader::on_nine_byte_frame(const NineByteFrame& frame)
{
    events().configuration_answered();
    if (!line_.write(RM_REQUEST) || !line_.write(RM_REQUEST)) {
        return false;
    }
    if (frame.config) {
        apply_config(*frame.config);
    }
    return true;
}

// A code the frame does not know changes nothing of its kind.
void Reader::apply_config(const ConfigValues& config)
{
    static constexpr std::string_view mode_codes[] = {surface_code, body_code, counter_code};
    static constexpr bool CheckValues::*mode_checks[] = {&CheckValues::surface, &CheckValues::body,
                                                          &CheckValues::counter};
    const bool known_mode = config.mode <= 0x02;
    const bool known_unit = config.unit <= 0x01;
    const bool celsius = config.unit == 0x00;
    context_.readings.settings.update([&](DeviceSettingsValues& settings) {
        if (known_mode) {
            settings.mode = mode_codes[config.mode];
        }
        if (known_unit) {
            settings.log_unit = celsius ? celsius_unit_text : fahrenheit_unit_text;
            settings.celsius = celsius;
            settings.unit = celsius ? celsius_code : fahrenheit_code;
        }
    });
    context_.checks.update([&](CheckValues& checks) {
        if (known_mode) {
            checks.*mode_checks[config.mode] = true;
        }
        if (known_unit) {
            (celsius ? checks.celsius : checks.fahrenheit) = true;
        }
    });
    if (known_unit) {
        dashboard().show_unit_caption(std::string(celsius ? celsius_unit_text : fahrenheit_unit_text));
    }
    events().check_states_changed();
    events().alarm_read(config.alarm_tenths);
}

void Reader::text_reply_tests(std::string_view line)
{
    if (starts_with(line, "Success")) {
        events().url_accepted();
    }
    if (starts_with(line, "200")) {
        events().posted();
    }
    if (starts_with(line, "MAC")) {
        dashboard().show_mac(std::string(chars(token(line, 0), 3, 19)));
    }
}

void Reader::burst_tests(std::string_view line)
{
    const std::string_view first = token(line, 0);
    if (first == "T" && token(line, 1) == "body") {
        classifier_.on_body_line(line);
    }
    if (first == "cfg.mode" && classifier_.on_mode_line()) {
        events().burst_completed();
        line_.discard_input();
    }
}

}  // namespace

void run_connection(SerialLine& line, LinkContext& context, const std::atomic<bool>& stop)
{
    Reader(line, context, stop).run();
}
