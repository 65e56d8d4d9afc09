#pragma once

#include <chrono>
#include <istream>
#include <string>
#include <vector>

// One line of a fake scanner script, ready to play.
struct ScriptStep {
    enum class Kind {
        send,         // write bytes to the console
        wait,         // keep listening for `time`
        expect,       // wait until the console has written bytes
        set_timeout,  // limit for the following expects; zero means none
    };
    Kind kind;
    std::string bytes;
    std::chrono::milliseconds time{0};
    int line_number;
    std::string source;  // the script line, for messages
};

// Script lines, one step each:
//   wait <ms>            keep listening for that long
//   hex <hex bytes>      send raw bytes; spaces between digits are allowed
//   expect <text>        wait until the console writes the text
//   expect-hex <hex>     wait until the console writes the bytes
//   timeout <ms>         limit for later expects (0: no limit)
//   # ...                comment; empty lines are skipped too
//   anything else        sent as text followed by CR LF
// Throws std::runtime_error naming the line when a directive is malformed.
std::vector<ScriptStep> parse_script(std::istream& in);
