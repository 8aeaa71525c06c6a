#pragma once
// A pseudo-terminal whose far end a test plays (a register, a relay, a line that breaks) and whose
// near end the libraries open as a COM port. The near end is held open as well, so that the line
// stays up between the libraries' opens and closes.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

class PseudoTerminal {
public:
    // extraFlags go with O_RDWR | O_NOCTTY | O_CLOEXEC to the far end (O_NONBLOCK).
    explicit PseudoTerminal(int extraFlags = 0)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = ::ptsname(master_);
        hold_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal()
    {
        for (int fd : {hold_, master_})
            if (fd >= 0) ::close(fd);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ready() const { return hold_ >= 0; }
    int master() const { return master_; }             // the far end
    int hold() const { return hold_; }                 // the near end, as this holds it
    const std::string& path() const { return path_; }  // the near end's device

private:
    int master_ = -1, hold_ = -1;
    std::string path_;
};

// The terminal fd made a raw line of 9600 baud (a register's end of its line); fd itself.
inline int RawLine(int fd)
{
    termios t {};
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}
