#pragma once
// A byte-counting relay for the benchmarks: the program opens one end of a pseudo-terminal of
// ours, whose other end is joined to the emulator's terminal. Every byte is counted and passed on
// unchanged.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "libs/protocol/frame.h"

namespace bench {

// Each benchmark's own: says what went wrong and ends the process.
[[noreturn]] void Fail(const std::string& what);

inline void SetRaw(int fd, uint32_t baud)
{
    termios t {};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    speed_t s = baud == 19200 ? B19200 : B9600;
    ::cfsetispeed(&t, s);
    ::cfsetospeed(&t, s);
    ::tcsetattr(fd, TCSANOW, &t);
}

inline bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            ::poll(&pf, 1, 100);
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// What went over the wire during one command.
struct Wire {
    uint64_t toRegister = 0, fromRegister = 0;
    unsigned turnarounds = 0;                       // changes of the line's direction
    uint64_t framePayloadTo = 0, framePayloadFrom = 0;  // bytes inside frames
    unsigned framesTo = 0, framesFrom = 0, controlsTo = 0, controlsFrom = 0;
    uint64_t total() const { return toRegister + fromRegister; }
};

// A byte-counting relay: the program opens one end of a pseudo-terminal of ours, whose other end
// is joined to the emulator's terminal. Every byte is counted and passed on unchanged.
class Relay {
public:
    Relay(const std::string& registerSide, uint32_t baud)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("pseudo-terminal");
        programSide_ = ::ptsname(master_);
        // Our own hold on the program's end keeps the line up between the library's calls.
        hold_ = ::open(programSide_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (hold_ < 0) Fail("cannot open " + programSide_);
        SetRaw(hold_, baud);
        register_ = ::open(registerSide.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (register_ < 0) Fail("cannot open " + registerSide);
        SetRaw(register_, baud);
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        stop_ = true;
        thread_.join();
        ::close(register_);
        ::close(hold_);
        ::close(master_);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    const std::string& programSide() const { return programSide_; }

    // Every byte since the relay began, both directions.
    uint64_t Total()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return total_;
    }

    // The counts since the last call; the next command's first bytes are no turnaround.
    Wire Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Wire w = wire_;
        wire_ = {};
        lastDirection_ = -1;
        return w;
    }

private:
    void Run()
    {
        uint8_t buf[4096];
        while (!stop_) {
            pollfd p[2] = {{master_, POLLIN, 0}, {register_, POLLIN, 0}};
            int r = ::poll(p, 2, 20);
            if (r <= 0) continue;
            for (int dir = 0; dir < 2; ++dir) {
                if (!(p[dir].revents & POLLIN)) continue;
                ssize_t n = ::read(p[dir].fd, buf, sizeof buf);
                if (n <= 0) continue;
                Count(dir, buf, size_t(n));
                WriteAll(dir == 0 ? register_ : master_, buf, size_t(n));
            }
        }
    }

    // Direction 0: program to register; 1: register to program.
    void Count(int dir, const uint8_t* bytes, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lastDirection_ >= 0 && lastDirection_ != dir) ++wire_.turnarounds;
        lastDirection_ = dir;
        (dir == 0 ? wire_.toRegister : wire_.fromRegister) += n;
        total_ += n;
        for (size_t i = 0; i < n; ++i) {
            std::optional<lineproto::Event> ev = decoder_[dir].Feed(bytes[i]);
            while (ev) {
                if (ev->kind == lineproto::Event::Frame) {
                    (dir == 0 ? wire_.framesTo : wire_.framesFrom) += 1;
                    (dir == 0 ? wire_.framePayloadTo : wire_.framePayloadFrom) += ev->frame.payload.size();
                } else if (ev->kind != lineproto::Event::Bad) {
                    (dir == 0 ? wire_.controlsTo : wire_.controlsFrom) += 1;
                }
                ev = decoder_[dir].Drain();
            }
        }
    }

    int master_ = -1, hold_ = -1, register_ = -1;
    std::string programSide_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Wire wire_;
    int lastDirection_ = -1;
    uint64_t total_ = 0;
    lineproto::Decoder decoder_[2];
};

}  // namespace bench
