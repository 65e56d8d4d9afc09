#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The scanner's answering side, for trying the configuration dialogs without
// hardware. It keeps a unit, a mode and an alarm and answers every command
// the console writes. The console sends a queued command only after the
// scanner's next line, so once the console has written something the device
// also sends an idle line every few hundred milliseconds and a reading every
// few seconds.
//
// Pure: the caller carries the bytes both ways and says what time it is.
class FakeDevice {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds idle_interval{300};
    static constexpr std::chrono::milliseconds reading_interval{5000};
    static constexpr std::chrono::milliseconds post_delay{1000};
    // The console drops whatever arrives while it handles a reading, so
    // nothing follows a reading this soon.
    static constexpr std::chrono::milliseconds quiet_after_reading{500};
    // Alarms above this many tenths are refused, so that "Fail" can be tried.
    static constexpr std::uint16_t highest_alarm = 1000;

    // Takes what the console wrote. A command is answered once it is whole,
    // however the console's writes split it.
    void receive(std::string_view bytes, Clock::time_point now);
    // Everything due by now, in order: answers, idle lines and readings.
    std::string take_due(Clock::time_point now);
    // Stays silent until the console writes again, for when it stopped reading.
    void fall_silent();
    // One line per command taken, for the operator. Network names, passwords
    // and URLs are never spelt out.
    std::vector<std::string> take_log();

    std::uint8_t unit() const { return unit_; }
    std::uint8_t mode() const { return mode_; }
    std::uint16_t alarm_tenths() const { return alarm_tenths_; }

private:
    struct Due {
        Clock::time_point at;
        std::string bytes;
    };

    // Bytes taken from the front of pending_, or 0 while the command there is incomplete.
    std::size_t answer_next(Clock::time_point now);
    std::size_t answer_frame(Clock::time_point now);
    std::size_t answer_text(Clock::time_point now);
    std::string read_reply() const;
    std::string write_result(std::string_view frame);
    void answer(std::string bytes, Clock::time_point at, std::string note);

    std::string pending_;
    std::vector<Due> due_;
    std::vector<std::string> log_;
    bool awake_ = false;
    Clock::time_point next_idle_;
    Clock::time_point next_reading_;
    Clock::time_point quiet_until_;
    std::size_t readings_sent_ = 0;
    std::uint8_t unit_ = 0x00;
    std::uint8_t mode_ = 0x01;
    std::uint16_t alarm_tenths_ = 375;
};
