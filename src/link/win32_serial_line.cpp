// The serial port on Windows, straight on Win32: Qt Serial Port is not built
// for this platform here.
#include <windows.h>

#include <optional>
#include <string>

#include "link/serial_line.h"
#include "link/serial_ports.h"

namespace {

// Clears a line error and lets reading go on.
bool clear_line_error(HANDLE handle)
{
    DWORD errors = 0;
    return ClearCommError(handle, &errors, nullptr);
}

// "COM12" must be opened as "\\.\COM12": the short form works for COM1 to COM9 only.
std::wstring device_path(const std::string& port_name)
{
    return L"\\\\.\\" + std::wstring(port_name.begin(), port_name.end());
}

class Win32SerialLine : public SerialLine {
public:
    explicit Win32SerialLine(HANDLE handle) : handle_(handle) {}
    ~Win32SerialLine() override { close(); }
    Win32SerialLine(const Win32SerialLine&) = delete;
    Win32SerialLine& operator=(const Win32SerialLine&) = delete;

    bool write(std::string_view bytes) override
    {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return false;
        }
        DWORD written = 0;
        const auto size = static_cast<DWORD>(bytes.size());
        return WriteFile(handle_, bytes.data(), size, &written, nullptr) && written == size;
    }

    // Same contract as on Linux: one wait at most; an over-long line is handed
    // on as its first max_line_length bytes and the rest of it is dropped.
    LineRead read_line() override
    {
        for (bool waited = false;;) {
            if (auto line = take_line()) {
                return {LineRead::Status::line, std::move(*line)};
            }
            if (waited) {
                return {LineRead::Status::nothing_yet, {}};
            }
            if (!read_some()) {
                close();
                return {LineRead::Status::failed, {}};
            }
            waited = true;
        }
    }

    void discard_input() override
    {
        PurgeComm(handle_, PURGE_RXCLEAR);
        buffer_.clear();
        dropping_rest_ = false;
    }

private:
    std::optional<std::string> take_line()
    {
        const auto feed = buffer_.find('\n');
        if (dropping_rest_) {
            if (feed == std::string::npos) {
                buffer_.clear();
                return std::nullopt;
            }
            buffer_.erase(0, feed + 1);
            dropping_rest_ = false;
            return take_line();
        }
        const auto limit = static_cast<std::size_t>(max_line_length);
        if (feed != std::string::npos && feed < limit) {
            std::string line = buffer_.substr(0, feed + 1);
            buffer_.erase(0, feed + 1);
            return line;
        }
        if (buffer_.size() >= limit) {
            std::string line = buffer_.substr(0, limit);
            buffer_.erase(0, limit);
            dropping_rest_ = true;
            return line;
        }
        return std::nullopt;
    }

    // The time-outs set at opening make ReadFile return as soon as a byte is
    // there, or after wait_ms with nothing: a zero count is no failure.
    bool read_some()
    {
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(handle_, chunk, sizeof chunk, &got, nullptr)) {
            // A line error (framing, overrun) where the driver aborts on
            // errors all the same: the bytes in error are lost, reading goes on.
            return GetLastError() == ERROR_OPERATION_ABORTED && clear_line_error(handle_);
        }
        buffer_.append(chunk, got);
        return true;
    }

    void close()
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

    HANDLE handle_;
    std::string buffer_;
    bool dropping_rest_ = false;  // the rest of an over-long line is still arriving
};

HANDLE open_port(const std::string& port_name)
{
    return CreateFileW(device_path(port_name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Every field set here, none taken from the port as found: another program
// may have left fNull on (the frames' 0x00 bytes would be dropped) or
// fAbortOnError on (one framing error would stop every read).
DCB line_settings()
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_115200;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    // Unused without XON/XOFF, but SetCommState refuses equal characters.
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    return dcb;
}

bool configure(HANDLE handle)
{
    DCB dcb = line_settings();
    if (!SetCommState(handle, &dcb)) {
        return false;
    }
    // Return at the first byte, or after wait_ms with none; a write that
    // the scanner does not take within 2 s fails.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = SerialLine::wait_ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(handle, &timeouts)) {
        return false;
    }
    // An error left from the port's last user would stop the first read.
    clear_line_error(handle);
    return true;
}

}  // namespace

std::unique_ptr<SerialLine> open_serial_line(const std::string& port_name)
{
    const HANDLE handle = open_port(port_name);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (!configure(handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<Win32SerialLine>(handle);
}

bool port_opens(const std::string& port_name)
{
    const HANDLE handle = open_port(port_name);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
}
