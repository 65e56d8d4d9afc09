#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Stands in for the temperature scanner on a pseudo-terminal: the console
// opens path() as its serial port, send() plays the scanner's side and
// received() holds everything the console wrote.
//
// The slave side is opened once here, set to raw mode and held open for the
// object's whole life, so the pty neither hangs up nor loses its settings
// between the console's opens. That fd is opened before the console sets
// exclusive mode, so it does not stand in the way of the console's own
// exclusive open.
//
// Not thread-safe: use one object from one thread.
class FakeScanner {
public:
    // Throws std::system_error when the pty cannot be set up.
    FakeScanner();
    ~FakeScanner();
    FakeScanner(const FakeScanner&) = delete;
    FakeScanner& operator=(const FakeScanner&) = delete;

    // The slave device the console should open, e.g. /dev/pts/3.
    const std::string& path() const { return path_; }

    // Writes the bytes as the scanner would. False when they could not all be
    // written within a second, or after hang_up().
    bool send(std::string_view bytes);

    // Everything the console wrote since construction or clear_received().
    const std::string& received();
    void clear_received();

    // Called with each chunk the console writes, as soon as it is read.
    void on_receive(std::function<void(std::string_view)> observer);

    // True once received() holds at least n bytes. False on time-out, or
    // when a signal interrupts the wait.
    bool wait_for_bytes(std::size_t n, std::chrono::milliseconds timeout);

    // True once the console has written needle after the end of the previous
    // successful match (or the last clear_received()), so a command sent
    // twice can be waited for twice. False on time-out or signal.
    bool wait_for(std::string_view needle, std::chrono::milliseconds timeout);

    // Reads whatever the console writes until the time is up or a signal
    // arrives.
    void listen(std::chrono::milliseconds duration);

    // Makes link a symbolic link to path() (for example /dev/ttyFAKE0, which
    // needs root), removed again by close(), and lets every user open the
    // port. A stale link left by an earlier run is replaced; any other
    // existing file is an error. Throws std::system_error on failure.
    void publish_link(const std::string& link);

    // Closes the master and the held slave: the console sees a hang-up.
    void hang_up();
    // As pulling the cable: hang_up() and removes the published link, whose
    // name is kept for plug_in().
    void unplug();
    // Back after unplug() or hang_up(): a new pty, so path() changes, published
    // under the same link name if there was one. What the console writes from
    // now on is looked for after what it wrote before. Throws
    // std::system_error like the constructor. Does nothing while plugged in.
    void plug_in();
    // unplug() for good: the link name is forgotten.
    void close();

private:
    void open_pty();
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    bool drain();

    int master_ = -1;
    int held_slave_ = -1;
    std::string path_;
    std::string link_;
    std::string received_;
    std::size_t matched_to_ = 0;
    std::function<void(std::string_view)> observer_;
};
