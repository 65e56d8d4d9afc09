/*
 * Turns the console's bytes into timed answers. receive() gathers them in one buffer and takes
 * commands off its front, either binary frames or text, and each answer is queued with the time it
 * falls due. take_due() releases what is due and adds idle lines and readings on a schedule that
 * the console's first write starts. Nothing happens between calls, so the caller has to keep
 * calling take_due() for delayed output to leave.
 */
#include "fake_device.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view frame_start{"\x55\xAA", 2};
// The third byte of a frame is its length, counting the checksum but not a closing CR LF: here 5.
constexpr std::string_view read_request{"\x55\xAA\x05\x01\x05", 5};
constexpr std::string_view write_request_start{"\x55\xAA\x09\x02", 4};

std::uint8_t checksum(std::string_view bytes)
{
    unsigned sum = 0;
    for (unsigned char byte : bytes)
        sum += byte;
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// Expects a frame whose length byte already counts the checksum added here. 55 AA 06 02 00 adds up
// to 0x107, so 07 and CR LF follow.
std::string frame_line(std::string frame)
{
    frame += static_cast<char>(checksum(frame));
    return frame + "\r\n";
}

// Each entry ends in 8 bytes the console cuts off: " ch:NN" and CR LF. The
// last entry starts with the count, which tells the console the list is over.
constexpr std::array<std::string_view, 8> networks{
    "1 Clinic-Guest (-48 dBm) ch:06", "2 Reception (-55 dBm) ch:11", "3 Staff-5G (-61 dBm) ch:36",
    "4 Pharmacy (-66 dBm) ch:01",     "5 Lab-IoT (-70 dBm) ch:06",   "6 Cafeteria (-74 dBm) ch:11",
    "7 Parking (-81 dBm) ch:01",      "8 Visitors (-88 dBm) ch:06"};

// One reading of each class in turn: NORMAL, SLIGHT, HIGH and LOW.
constexpr std::array<std::string_view, 4> readings{
    "T body = 36.2 C, ready\r\nT body = 36.6 C, weak\r\ncfg.mode 1\r\n",
    "T body = 37.1 C, ready\r\nT body = 37.6 C, weak\r\ncfg.mode 1\r\n",
    "T body = 37.9 C, ready\r\nT body = 38.4 C, ready\r\nT body = 38.6 C, Against\r\ncfg.mode 1\r\n",
    "T body = 35.2 C, ambience\r\ncfg.mode 1\r\n"};

constexpr std::string_view idle_line = "idle\r\n";

std::string scan_list()
{
    // The count follows the table, but the numbers inside the entries are written by hand and must
    // be kept in step.
    std::string list = std::to_string(networks.size()) + " networks found\r\n";
    for (std::string_view entry : networks)
        list += std::string(entry) + "\r\n";
    return list;
}

std::string settings_text(std::uint8_t unit, std::uint8_t mode, std::uint16_t alarm_tenths)
{
    char text[64];
    // Tenths are split without floating point: 385 gives "38.5".
    std::snprintf(text, sizeof text, "unit %02X, mode %02X, alarm %u.%u", unit, mode,
                  alarm_tenths / 10u, alarm_tenths % 10u);
    return text;
}

bool is_blank(std::string_view text)
{
    // Empty text counts as blank too, since nothing is found in it.
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

void FakeDevice::receive(std::string_view bytes, Clock::time_point now)
{
    // Runs on the first write and on the first after fall_silent(): an idle line is due at once, a
    // reading one interval later.
    if (!awake_) {
        awake_ = true;
        next_idle_ = now;
        next_reading_ = now + reading_interval;
    }
    pending_ += bytes;
    while (!pending_.empty()) {
        // One write may hold several commands, so the loop goes on until the buffer is empty or
        // its front is incomplete. Incomplete bytes stay for the next call.
        const std::size_t taken = answer_next(now);
        if (taken == 0)
            return;
        pending_.erase(0, taken);
    }
}

std::string FakeDevice::take_due(Clock::time_point now)
{
    std::string out;
    // Answers that fall due in the quiet time stay in due_ and leave with the first call after it.
    if (!awake_ || now < quiet_until_)
        return out;
    std::vector<Due> later;
    // Answers leave in the order they were queued; those not yet due keep their order for later.
    for (Due& due : due_) {
        if (due.at <= now)
            out += due.bytes;
        else
            later.push_back(std::move(due));
    }
    due_ = std::move(later);
    if (now >= next_reading_) {
        out += readings[readings_sent_++ % readings.size()];
        // Counted from now, not from the time that was missed, so a late call brings one reading
        // and not a burst.
        next_reading_ = now + reading_interval;
        // The idle line waits as long as the answers do, and the early return keeps it from
        // following the reading directly.
        quiet_until_ = next_idle_ = now + quiet_after_reading;
        return out;
    }
    if (now >= next_idle_) {
        out += idle_line;
        next_idle_ = now + idle_interval;
    }
    return out;
}

void FakeDevice::fall_silent()
{
    // Unanswered input and queued answers go, but the settings, the log and the position in the
    // readings stay.
    awake_ = false;
    pending_.clear();
    due_.clear();
}

std::vector<std::string> FakeDevice::take_log()
{
    return std::exchange(log_, {});
}

// Unknown bytes are dropped one at a time until a command starts.
std::size_t FakeDevice::answer_next(Clock::time_point now)
{
    // A lone 55 may be the first half of a frame start, so it must not be dropped as unknown. The
    // buffer is not empty here: receive() checks that first.
    if (pending_.starts_with(frame_start) || frame_start.starts_with(pending_))
        return answer_frame(now);
    return answer_text(now);
}

std::size_t FakeDevice::answer_frame(Clock::time_point now)
{
    if (pending_.size() < 3)
        return 0;
    const std::size_t length = static_cast<unsigned char>(pending_[2]);
    // Any other length drops one byte, so a stray 55 AA cannot make the device wait for bytes that
    // never come.
    if (length != read_request.size() && length != 9)
        return 1;
    if (pending_.size() < length)
        return 0;
    // A view into pending_, valid because receive() erases these bytes only after this method has
    // returned.
    const std::string_view frame = std::string_view(pending_).substr(0, length);
    if (frame == read_request)
        answer(read_reply(), now, "read request: " + settings_text(unit_, mode_, alarm_tenths_));
    else if (frame.starts_with(write_request_start))
        answer(write_result(frame), now, "");
    else
        return 1;
    return length;
}

std::string FakeDevice::read_reply() const
{
    std::string frame{"\x55\xAA\x09\x01", 4};
    frame += static_cast<char>(unit_);
    frame += static_cast<char>(mode_);
    // Low byte first: 375 is 0x0177 and goes out as 77 01.
    frame += static_cast<char>(alarm_tenths_ & 0xFF);
    frame += static_cast<char>(alarm_tenths_ >> 8);
    return frame_line(frame);
}

// Stores the settings when the frame is sound and they are ones a scanner takes.
std::string FakeDevice::write_result(std::string_view frame)
{
    const auto unit = static_cast<std::uint8_t>(frame[4]);
    const auto mode = static_cast<std::uint8_t>(frame[5]);
    // Bytes 81 01 give 0x0181, or 385. The casts keep a byte such as 81 from turning negative
    // where char is signed.
    const auto alarm = static_cast<std::uint16_t>(static_cast<unsigned char>(frame[6]) |
                                                  static_cast<unsigned char>(frame[7]) << 8);
    // The caller passes nine bytes: the checksum over the first eight must equal the ninth. One
    // failed condition leaves all three settings as they were.
    const bool accepted = checksum(frame.substr(0, 8)) == static_cast<std::uint8_t>(frame[8]) &&
                          unit <= 0x01 && mode <= 0x02 && alarm <= highest_alarm;
    if (accepted) {
        unit_ = unit;
        mode_ = mode;
        alarm_tenths_ = alarm;
    }
    // Logged here because the outcome is known here; answer() then gets an empty note.
    log_.push_back("write configuration: " + settings_text(unit, mode, alarm) +
                   (accepted ? ": accepted" : ": refused"));
    return frame_line(std::string{"\x55\xAA\x06\x02", 4} + static_cast<char>(accepted ? 0x00 : 0x01));
}

// A text command runs to its last "|": a name, password or URL may hold one too.
std::size_t FakeDevice::answer_text(Clock::time_point now)
{
    for (std::string_view request : {std::string_view("WS"), std::string_view("RM")}) {
        if (pending_.starts_with(request)) {
            if (request == "WS")
                answer(scan_list(), now, "Wi-Fi scan request: " + std::to_string(networks.size()) + " networks");
            else
                log_.push_back("RM request");
            return request.size();
        }
    }
    if (pending_.starts_with("S:")) {
        // The first ",P:" ends the name. In "S:Clinic,P:pw|" it stands at 8, so the name is the 6
        // characters from 2 on.
        const std::size_t password = pending_.find(",P:");
        const std::size_t end = pending_.rfind('|');
        // A bar ahead of ",P:" belongs to the name, so the command is still incomplete.
        if (password == std::string::npos || end == std::string::npos || end < password)
            return 0;
        const bool named = !is_blank(std::string_view(pending_).substr(2, password - 2));
        const std::string state = named ? "WiFi Connected" : "WiFi Disconnected";
        answer(state + "\r\n", now, "Wi-Fi credentials (not shown): " + state);
        return end + 1;
    }
    if (pending_.starts_with("URL:")) {
        const std::size_t end = pending_.rfind('|');
        if (end == std::string::npos)
            return 0;
        answer("Success\r\n", now, "URL (not shown): Success, 200 OK to follow");
        // Queued for later and without a note, so the URL gives one log line.
        answer("200 OK\r\n", now + post_delay, "");
        return end + 1;
    }
    // The front may be a command cut short by a split write. Dropping "UR" here would lose the URL
    // whose "L:" comes next.
    for (std::string_view start : {"W", "R", "S", "U", "UR", "URL"}) {
        if (pending_ == start)
            return 0;
    }
    return 1;
}

void FakeDevice::answer(std::string bytes, Clock::time_point at, std::string note)
{
    due_.push_back({at, std::move(bytes)});
    if (!note.empty())
        log_.push_back(std::move(note));
}
