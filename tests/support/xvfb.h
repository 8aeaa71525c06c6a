#pragma once
// A private X server (Xvfb) for a test program that looks at a real screen. Use it from a
// namespace-scope constant of the test file, so that it runs before main() makes the
// QApplication:
//
//     const XvfbScreen& kScreen = XvfbScreen::ForThisProgram();
//     ... in SetUp: if (!kScreen.running()) GTEST_SKIP() << kScreen.why();
//
// It starts Xvfb on a free display number, points DISPLAY at it and makes the program's Qt use
// the xcb platform; the server ends with the program. When ctest only lists the tests, nothing
// is started. ForThisProgram({"+bs"}) gives the server's switches beyond the screen's (the first
// call's count). A window manager can be started on the screen and stopped again. Include this
// header after Qt's: the X headers define macros that clash with Qt's names.
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace xvfb_detail {

inline bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

inline pid_t Spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

inline void Stop(pid_t& pid)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

// True while some client holds the root window's substructure redirect: a window manager runs.
inline bool WindowManagerRuns(Display* display)
{
    static bool refused;
    refused = false;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) refused = true;
        return 0;
    });
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    if (!refused) {
        XSelectInput(display, DefaultRootWindow(display), NoEventMask);  // give it back
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    return refused;
}

}  // namespace xvfb_detail

class XvfbScreen {
public:
    static const XvfbScreen& ForThisProgram(const std::vector<std::string>& switches = {})
    {
        static XvfbScreen screen(switches);
        return screen;
    }

    bool running() const { return pid_ > 0; }
    bool missing() const { return missing_; }          // Xvfb is not installed
    const std::string& why() const { return why_; }  // why it does not run
    const std::string& display() const { return display_; }

    // A window manager of its own on the screen until Stop(); true when it has taken the screen.
    class WindowManager {
    public:
        explicit WindowManager(std::vector<std::string> command) : command_(std::move(command)) {}
        ~WindowManager() { Stop(); }
        bool installed() const { return xvfb_detail::OnPath(command_.front()); }
        // A window manager that ends before it has taken the screen (twm now and then does, on a
        // busy machine) is started again, within the same deadline.
        bool Start(std::chrono::milliseconds deadline = std::chrono::seconds(10))
        {
            Display* d = XOpenDisplay(nullptr);
            if (!d) return false;
            bool up = false;
            const auto until = std::chrono::steady_clock::now() + deadline;
            while (!up && std::chrono::steady_clock::now() < until) {
                if (!running()) {
                    posix_spawn_file_actions_t quiet;  // its complaints about missing fonts
                    posix_spawn_file_actions_init(&quiet);
                    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
                    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
                    pid_ = xvfb_detail::Spawn(command_, &quiet);
                    posix_spawn_file_actions_destroy(&quiet);
                    if (pid_ <= 0) break;
                }
                if (!(up = xvfb_detail::WindowManagerRuns(d))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            XCloseDisplay(d);
            return up;
        }
        void Stop() { xvfb_detail::Stop(pid_); }
        bool running()
        {
            if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;  // it ended
            return pid_ > 0;
        }

    private:
        std::vector<std::string> command_;
        pid_t pid_ = -1;
    };

    ~XvfbScreen() { xvfb_detail::Stop(pid_); }

private:
    explicit XvfbScreen(const std::vector<std::string>& switches)
    {
        std::ifstream cmdline("/proc/self/cmdline");
        std::string arg;
        while (std::getline(cmdline, arg, '\0'))
            if (arg == "--gtest_list_tests") {
                why_ = "the tests are only listed";
                return;
            }
        if (!xvfb_detail::OnPath("Xvfb")) {
            missing_ = true;
            why_ = "Xvfb is not installed (scripts/setup.sh installs it): this test needs a real X server";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        // Xvfb finds a free display number itself and writes it to the pipe once it accepts
        // connections.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> command{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                         "-noreset"};
        command.insert(command.end(), switches.begin(), switches.end());
        pid_ = xvfb_detail::Spawn(command, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            xvfb_detail::Stop(pid_);
            why_ = "Xvfb did not start";
            return;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("XAUTHORITY");
    }

    pid_t pid_ = -1;
    bool missing_ = false;
    std::string why_;
    std::string display_;
};

// In a fixture's SetUp: skipped only when Xvfb is missing; a server that would not start fails.
#define REQUIRE_XVFB(screen)                                  \
    do {                                                      \
        if ((screen).missing()) GTEST_SKIP() << (screen).why(); \
        ASSERT_TRUE((screen).running()) << (screen).why();    \
    } while (0)
