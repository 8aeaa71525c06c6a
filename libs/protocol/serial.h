#pragma once
// A serial line opened through termios: COM1 to COM9 by number, raw 8N1 at a chosen speed, reads
// and writes bounded by deadlines.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lineproto {

using Clock = std::chrono::steady_clock;

// The device behind COM1 to COM9: DRUVEL_COM<n> from the environment when it holds an absolute
// path, else /dev/ttyS<n-1>. Empty for a number outside 1 to 9: nothing else can name a device.
std::string ComDevicePath(int com);

// Whether termios knows the speed.
bool SupportedBaud(uint32_t baud);

class SerialPort {
public:
    enum class OpenResult : uint8_t { Ok, BadArgument, CannotOpen, NotSerial };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    OpenResult OpenCom(int com, uint32_t baud);
    OpenResult OpenPath(const std::string& path, uint32_t baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint32_t Baud() const { return baud_; }

    // All bytes, or false when the line does not take them before the deadline or fails.
    bool Write(std::span<const uint8_t> bytes, Clock::time_point deadline);
    // What has arrived, waiting up to the deadline for the first byte: the count, 0 when nothing
    // came in time, -1 when the line is gone (hang-up, error).
    long Read(uint8_t* buffer, size_t size, Clock::time_point deadline);
    void DiscardInput();

    // How long the bytes take on the line at the port's speed (start, 8 data, stop bit).
    Clock::duration LineTime(size_t bytes) const;

private:
    int fd_ = -1;
    uint32_t baud_ = 0;
};

}  // namespace lineproto
