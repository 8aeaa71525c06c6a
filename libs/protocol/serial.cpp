/*
 * Wraps a POSIX terminal descriptor as a non-blocking raw 8N1 line. OpenPath configures termios
 * and flushes the line before storing the descriptor and speed, and Close resets both to -1 and 0.
 * Write and Read retry the non-blocking calls, wait in poll for the time left until an absolute
 * deadline, and retry on EINTR. LineTime turns a byte count into transmission time for callers to
 * add to their time-outs.
 */
#include "libs/protocol/serial.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace lineproto {
namespace {

speed_t SpeedConstant(uint32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // B0 marks an unsupported speed, and both SupportedBaud and OpenPath test for it.
    default: return B0;
    }
}

int MillisecondsUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    // The added millisecond rounds truncation up, so 2.7 ms left becomes 3 and poll does not wake
    // before the deadline; the cap keeps the value within int.
    return left > 3600000 ? 3600000 : int(left + 1);
}

}  // namespace

std::string ComDevicePath(int com)
{
    if (com < 1 || com > 9) return {};
    std::string var = "DRUVEL_COM" + std::to_string(com);
    // The variable counts only when it holds an absolute path; otherwise COM1 maps to /dev/ttyS0.
    if (const char* path = std::getenv(var.c_str()); path && path[0] == '/') return path;
    return "/dev/ttyS" + std::to_string(com - 1);
}

bool SupportedBaud(uint32_t baud)
{
    return SpeedConstant(baud) != B0;
}

SerialPort::~SerialPort()
{
    Close();
}

SerialPort::OpenResult SerialPort::OpenCom(int com, uint32_t baud)
{
    std::string path = ComDevicePath(com);
    if (path.empty()) return OpenResult::BadArgument;
    return OpenPath(path, baud);
}

SerialPort::OpenResult SerialPort::OpenPath(const std::string& path, uint32_t baud)
{
    // Any earlier descriptor is closed first, even when the new open then fails.
    Close();
    speed_t speed = SpeedConstant(baud);
    if (speed == B0) return OpenResult::BadArgument;
    // With O_NONBLOCK, read and write return EAGAIN instead of blocking, and the loops below wait
    // in poll.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenResult::CannotOpen;
    termios tio {};
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return OpenResult::NotSerial;
    }
    ::cfmakeraw(&tio);
    // This clears parity, the second stop bit and hardware flow control; CLOCAL then ignores the
    // modem lines.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With the descriptor non-blocking, VMIN 1 makes an empty line read as EAGAIN, not as 0.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return OpenResult::NotSerial;
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    baud_ = baud;
    return OpenResult::Ok;
}

void SerialPort::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    baud_ = 0;
}

bool SerialPort::Write(std::span<const uint8_t> bytes, Clock::time_point deadline)
{
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{fd_, POLLOUT, 0};
        int wait = MillisecondsUntil(deadline);
        // An expired deadline fails the write, even when part of the data is already sent.
        if (wait == 0) return false;
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

long SerialPort::Read(uint8_t* buffer, size_t size, Clock::time_point deadline)
{
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n > 0) return long(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        pollfd p{fd_, POLLIN, 0};
        int wait = MillisecondsUntil(deadline);
        // The read above runs before this test, so bytes already waiting are returned even after
        // the deadline.
        if (wait == 0) return 0;
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // The other side is gone; what it sent before still counts.
            n = ::read(fd_, buffer, size);
            return n > 0 ? long(n) : -1;
        }
    }
}

void SerialPort::DiscardInput()
{
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

Clock::duration SerialPort::LineTime(size_t bytes) const
{
    if (baud_ == 0) return {};
    // For example, 10 bytes at 9600 baud take 10 × 10 × 1000000 / 9600 = 10416 µs.
    return std::chrono::microseconds(uint64_t(bytes) * 10u * 1000000u / baud_);
}

}  // namespace lineproto
