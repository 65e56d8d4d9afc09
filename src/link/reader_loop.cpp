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
        : line_(line), context_(context), stop_(stop), classifier_(context.readings)
    {
    }

    void run();

private:
    // Waits through silence for the next line; empty on a failure or a stop.
    std::optional<std::string> next_line();
    bool send_pending();
    // False when a write fails, which ends the connection.
    bool handle(std::string_view line);

    void wifi_state_tests(std::string_view line);
    void scan_header_tests(std::string_view line);
    void scan_list_test(std::string_view line);
    bool frame_test(std::string_view line);
    bool on_write_ack(const WriteAck& ack);
    bool on_nine_byte_frame(const NineByteFrame& frame);
    void apply_config(const ConfigValues& config);
    void text_reply_tests(std::string_view line);
    void burst_tests(std::string_view line);

    void set_field(DialogField field, std::string_view text);
    Dashboard& dashboard() { return context_.readings.dashboard; }
    DialogFields& fields() { return context_.readings.fields; }
    const EditionTexts& texts() { return context_.readings.texts; }

    SerialLine& line_;
    LinkContext& context_;
    const std::atomic<bool>& stop_;
    Classifier classifier_;
    bool wifi_count_flag_ = true;
    std::string wifi_count_;
};

void Reader::run()
{
    set_field(DialogField::portcon, texts().port_connected);
    context_.pending.queue_command(to_hex_text(READ_REQUEST));
    for (;;) {
        if (!send_pending()) {
            return;
        }
        const std::optional<std::string> line = next_line();
        if (!line) {
            return;
        }
        dashboard().set_com_indicator("yellow");
        if (!handle(*line)) {
            return;
        }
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
            dashboard().set_com_indicator("red");
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A slot text that is not hexadecimal is taken like any other command (so it
// is not retried at every pass) but has no bytes to write.
bool Reader::send_pending()
{
    const std::optional<std::string> command = context_.pending.take();
    if (!command) {
        return true;
    }
    if (const std::optional<std::string> bytes = from_hex_text(*command); bytes && !line_.write(*bytes)) {
        return false;
    }
    context_.checks.clear_all();
    fields().show_check_states();
    for (DialogField field : {DialogField::wdcs, DialogField::rdcs, DialogField::wifi_status,
                              DialogField::set_url_status, DialogField::post_url_status}) {
        set_field(field, "");
    }
    return true;
}

// Every test is made for every line, whatever earlier tests found.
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
        context_.srollbar_flag = false;
        set_field(DialogField::wifi_status, texts().wifi_connected);
        dashboard().set_wifi_indicator("yellow");
    }
    if (first == "WiFi" && starts_with(second, "Disconnected")) {
        context_.srollbar_flag = false;
        set_field(DialogField::wifi_status, texts().wifi_disconnected);
        dashboard().set_wifi_indicator("red");
    }
}

void Reader::scan_header_tests(std::string_view line)
{
    if (chars(line, 3, 16) == "networks found" || chars(line, 2, 15) == "networks found") {
        context_.srollbar_flag = true;
        wifi_count_flag_ = true;
    }
    if (chars(line, 0, 16) == "-2 networks found") {
        fields().append_scan_text(std::string(texts().wifi_scan_failed));
        context_.srollbar_flag = false;
        wifi_count_flag_ = false;
    }
}

void Reader::scan_list_test(std::string_view line)
{
    if (!context_.srollbar_flag) {
        return;
    }
    if (wifi_count_flag_) {
        wifi_count_ = chars(line, 0, 1);
        wifi_count_flag_ = false;
        fields().append_scan_text(std::string(line));
        return;
    }
    const bool last_entry = chars(line, 0, 1) == wifi_count_;
    if (last_entry) {
        context_.srollbar_flag = false;
        wifi_count_.clear();
    }
    const std::size_t shown = line.size() > 8 ? line.size() - 8 : 0;
    fields().append_scan_text(std::string(line.substr(0, shown)));
    // After the last entry is in, so that it is not left hidden below the view.
    if (last_entry) {
        fields().scroll_scan_list_to_end();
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
    if (ack.result == 0x00) {
        set_field(DialogField::wdcs, texts().device_success);
    } else if (ack.result == 0x01) {
        set_field(DialogField::wdcs, texts().device_fail);
    }
    return line_.write(READ_REQUEST);
}

bool Reader::on_nine_byte_frame(const NineByteFrame& frame)
{
    set_field(DialogField::rdcs, texts().device_success);
    if (!line_.write(RM_REQUEST) || !line_.write(RM_REQUEST)) {
        return false;
    }
    if (frame.config) {
        apply_config(*frame.config);
    }
    return true;
}

void Reader::apply_config(const ConfigValues& config)
{
    DeviceSettings& settings = context_.readings.settings;
    CheckStates& checks = context_.checks;
    if (config.mode == 0x00) {
        settings.set_mode("00");
        checks.check_surface = true;
    } else if (config.mode == 0x01) {
        settings.set_mode("01");
        checks.check_body = true;
    } else if (config.mode == 0x02) {
        settings.set_mode("02");
        checks.check_counter = true;
    }
    if (config.unit == 0x00) {
        settings.set_log_unit("°C");
        settings.set_unit_flag(true);
        settings.set_unit("00");
        checks.check_celsius = true;
        dashboard().show_unit_caption("°C");
    } else if (config.unit == 0x01) {
        checks.check_fahrenheit = true;
        settings.set_log_unit("°F");
        settings.set_unit_flag(false);
        settings.set_unit("01");
        dashboard().show_unit_caption("°F");
    }
    fields().show_check_states();
    set_field(DialogField::e1, alarm_text(config.alarm_tenths));
}

void Reader::text_reply_tests(std::string_view line)
{
    if (starts_with(line, "Success")) {
        set_field(DialogField::set_url_status, texts().wifi_url_success);
    }
    if (starts_with(line, "200")) {
        set_field(DialogField::post_url_status, texts().wifi_post);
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
        line_.discard_input();
    }
}

void Reader::set_field(DialogField field, std::string_view text)
{
    fields().set_field_text(field, std::string(text));
}

}  // namespace

void run_connection(SerialLine& line, LinkContext& context, const std::atomic<bool>& stop)
{
    Reader(line, context, stop).run();
}
