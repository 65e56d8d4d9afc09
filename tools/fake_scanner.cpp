/*
 * Plays the scanner's end of a serial cable with a pseudo-terminal: the class talks through the
 * master side, and a console opens the slave side by its path or a published link. Nothing reads
 * in the background; console bytes are collected in received_ while one of the receiving or
 * waiting calls runs, and the waits share one polling loop. Unplugging closes both sides, and
 * plugging in makes a new pair under the same link name.
 */
#include "fake_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

int poll_timeout(Clock::time_point deadline)
{
    // Rounded up, because a rest of 0.4 ms cut to 0 would make poll() return at once and the
    // caller spin. A passed deadline becomes 0, as a negative value would wait forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // -1 marks the side as closed, so closing twice does no harm and master_ < 0 means unplugged.
    fd = -1;
}

std::string link_target(const std::string& link)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    // readlink() adds no terminator, so its count sets the length. A failure gives an empty
    // string, which matches no port path.
    target.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return target;
}

}  // namespace

FakeScanner::FakeScanner()
{
    open_pty();
}

void FakeScanner::open_pty()
{
    try {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0)
            throw_errno("posix_openpt");
        // Close-on-exec: a console started as a child must not keep the
        // master alive, or hang_up() would not reach it.
        if (::fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 ||
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0)
            throw_errno("fcntl");
        if (::grantpt(master_) != 0)
            throw_errno("grantpt");
        if (::unlockpt(master_) != 0)
            throw_errno("unlockpt");
        const char* name = ::ptsname(master_);
        if (name == nullptr)
            throw_errno("ptsname");
        // Copied at once, since ptsname() may reuse its buffer.
        path_ = name;

        // Held open so that the raw settings last and the line does not hang up when a console
        // closes its side.
        held_slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (held_slave_ < 0)
            throw_errno("open " + path_);
        termios settings{};
        if (::tcgetattr(held_slave_, &settings) != 0)
            throw_errno("tcgetattr");
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B115200);
        ::cfsetospeed(&settings, B115200);
        if (::tcsetattr(held_slave_, TCSANOW, &settings) != 0)
            throw_errno("tcsetattr");
    } catch (...) {
        // A constructor that throws runs no destructor, so what was opened has to be closed here.
        hang_up();
        throw;
    }
}

FakeScanner::~FakeScanner()
{
    close();
}

bool FakeScanner::send(std::string_view bytes)
{
    // One second for the whole call, not for each part. On false, some of the bytes may already
    // have gone out.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (!bytes.empty()) {
        if (master_ < 0)
            return false;
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The master does not block: when its buffer is full, wait for room. A signal just leads
        // to another try.
        pollfd out{master_, POLLOUT, 0};
        if (::poll(&out, 1, poll_timeout(deadline)) == 0)
            return false;
    }
    return true;
}

const std::string& FakeScanner::received()
{
    drain();
    return received_;
}

void FakeScanner::clear_received()
{
    // Drained first, so bytes still waiting in the terminal are thrown away too and do not turn up
    // later.
    drain();
    received_.clear();
    matched_to_ = 0;
}

void FakeScanner::on_receive(std::function<void(std::string_view)> observer)
{
    // Called from within drain() with a view of a local buffer, so the observer must copy what it
    // wants to keep.
    observer_ = std::move(observer);
}

bool FakeScanner::wait_for_bytes(std::size_t n, std::chrono::milliseconds timeout)
{
    return wait_until([&] { return received_.size() >= n; }, timeout);
}

bool FakeScanner::wait_for(std::string_view needle, std::chrono::milliseconds timeout)
{
    std::size_t found = std::string::npos;
    const bool seen = wait_until(
        [&] {
            // Searches the collected text, so a needle split over two reads is still found.
            found = received_.find(needle, matched_to_);
            return found != std::string::npos;
        },
        timeout);
    if (seen)
        matched_to_ = found + needle.size();
    return seen;
}

void FakeScanner::listen(std::chrono::milliseconds duration)
{
    wait_until([] { return false; }, duration);
}

void FakeScanner::publish_link(const std::string& link)
{
    struct stat existing{};
    // lstat() looks at the link itself, so one whose target is gone is found too. Anything but a
    // link is left alone and reported.
    if (::lstat(link.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            throw std::system_error(EEXIST, std::generic_category(), link);
        // Most likely left behind by a run that was killed.
        if (::unlink(link.c_str()) != 0)
            throw_errno("unlink " + link);
    }
    if (::symlink(path_.c_str(), link.c_str()) != 0)
        throw_errno("symlink " + link);
    link_ = link;
    // A root-made pty belongs to root; let a console run by any user open it.
    if (::fchmod(held_slave_, 0666) != 0)
        throw_errno("chmod " + path_);
}

void FakeScanner::hang_up()
{
    close_fd(held_slave_);
    close_fd(master_);
}

void FakeScanner::close()
{
    unplug();
    // Forgotten after unplug() has used it, so a later plug_in() publishes nothing.
    link_.clear();
}

void FakeScanner::unplug()
{
    // path_ outlives the closing, and the link check below depends on it.
    hang_up();
    // Only our own link: another run may have taken the name over since.
    if (!link_.empty() && link_target(link_) == path_)
        ::unlink(link_.c_str());
}

void FakeScanner::plug_in()
{
    if (master_ >= 0)
        return;
    open_pty();
    // Earlier text stays in received_, but wait_for() matches just what arrives after plugging in.
    matched_to_ = received_.size();
    if (!link_.empty())
        publish_link(link_);
}

bool FakeScanner::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Bytes that are already there count, even with a timeout of zero.
    drain();
    while (!done()) {
        if (master_ < 0 || Clock::now() >= deadline)
            return false;
        pollfd in{master_, POLLIN, 0};
        const int ready = ::poll(&in, 1, poll_timeout(deadline));
        if (ready < 0)
            return false;  // a signal: the caller decides whether to go on
        // Readable without data means the slave side is gone; do not spin.
        if (ready > 0 && !drain())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool FakeScanner::drain()
{
    bool got_any = false;
    char chunk[4096];
    // Checked on each round because the observer may have hung up in the meantime.
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        got_any = true;
        const std::string_view bytes(chunk, static_cast<std::size_t>(n));
        received_.append(bytes);
        if (observer_)
            observer_(bytes);
    }
    return got_any;
}
