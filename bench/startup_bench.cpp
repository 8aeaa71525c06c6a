// druvel-bench-startup: the time from process start to the main window shown, and the peak memory
// with the window open, of druvel-150 against two minimal Qt Widgets programs, an empty window and
// one with four labels, started in turns.
//
// All run on the platform QT_QPA_PLATFORM names (offscreen, or xcb under Xvfb), in the locale of
// the environment (LC_ALL or LANG), with the generic plugin "druvelshown", which takes the moment the window has first been painted and ends
// the process there; the peak memory is the process's maximum resident size up to that moment.
// druvel's start-up question of the start-up load comes after that moment.
//
//     druvel-bench-startup [--runs N] [--callgrind]
//
// --callgrind also counts the instructions of one start of each under valgrind's callgrind, a
// figure that the machine's load does not change; they are printed beside the wall times.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/report.h"

namespace {

struct Program {
    std::string label, path, title;
    std::vector<std::string> args = {};
};

struct Start {
    double seconds = 0;  // process start to the window shown
    long peakKb = 0;     // maximum resident set size
    double cpu = 0;      // processor time, user and system, up to then
    pid_t pid = 0;
};

std::string g_work, g_runtime, g_logs;

int64_t MonotonicNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string ReadFile(const std::string& name)
{
    std::string text;
    if (std::FILE* f = std::fopen(name.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

[[noreturn]] void Fail(const std::string& what, const std::string& log = {})
{
    std::fprintf(stderr, "druvel-bench-startup: %s\n", what.c_str());
    if (!log.empty()) std::fprintf(stderr, "--- its output:\n%s\n", ReadFile(log).c_str());
    std::exit(1);
}

// Starts the program (under the given wrapper, e.g. valgrind) and waits until it reports its
// window shown and has ended.
Start StartOnce(const Program& p, const std::vector<std::string>& wrapper = {}, const std::string& log = g_logs + "/last.log")
{
    int fds[2];
    if (::pipe(fds) != 0) Fail("pipe");
    const int64_t t0 = MonotonicNs();
    pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        if (::chdir(g_work.c_str()) != 0) std::_Exit(126);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::dup2(fds[1], 3);
        ::setenv("DRUVEL_BENCH_SHOWN_FD", "3", 1);
        ::setenv("DRUVEL_BENCH_TITLE", p.title.c_str(), 1);
        ::setenv("QT_QPA_GENERIC_PLUGINS", "druvelshown", 1);
        ::setenv("QT_PLUGIN_PATH", DRUVEL_SHOWN_PLUGIN_DIR, 1);
        // The single-instance lock of a run meets no other copy of the program on this machine.
        ::setenv("XDG_RUNTIME_DIR", g_runtime.c_str(), 1);
        std::vector<std::string> args = wrapper;
        args.push_back(p.path);
        args.insert(args.end(), p.args.begin(), p.args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(fds[1]);
    std::string line;
    pollfd pf{fds[0], POLLIN, 0};
    const int64_t deadline = MonotonicNs() + int64_t(wrapper.empty() ? 60 : 600) * 1000000000LL;
    for (;;) {
        int left = int((deadline - MonotonicNs()) / 1000000);
        if (left <= 0) break;
        int r = ::poll(&pf, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[64];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
        if (line.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    if (line.find('\n') == std::string::npos) ::kill(pid, SIGKILL);
    int status = 0;
    rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    if (line.find('\n') == std::string::npos) Fail(p.label + " never showed its window", log);
    Start s;
    s.pid = pid;
    s.seconds = double(std::atoll(line.c_str()) - t0) / 1e9;
    s.peakKb = ru.ru_maxrss;
    s.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return s;
}

// Instructions of one start, counted by callgrind.
double Instructions(const Program& p)
{
    std::string name = p.label;
    std::replace(name.begin(), name.end(), ' ', '-');
    const std::string log = g_logs + "/callgrind-" + name + ".log";
    const Start s =
        StartOnce(p, {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + g_logs + "/callgrind.out.%p"}, log);
    // The program's own count: a process it forks (under xcb) reports one of its own first.
    const std::string text = ReadFile(log), mark = "==" + std::to_string(s.pid) + "== Collected :";
    const size_t at = text.find(mark);
    if (at == std::string::npos) Fail("no instruction count from callgrind for " + p.label, log);
    return std::atof(text.c_str() + at + mark.size());
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = bench::EnvInt("BENCH_STARTUP_RUNS", 11);
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--callgrind") callgrind = true;
        else {
            std::fprintf(stderr, "usage: druvel-bench-startup [--runs N] [--callgrind]\n");
            return 2;
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // The locale decides what the program loads at start (Polish loads Qt's translations).
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale) locale = std::getenv("LANG");
    const std::string where =
        std::string(platform && *platform ? platform : "default") + ", " + (locale && *locale ? locale : "C");

    char folder[] = "/tmp/druvel-bench-startup-XXXXXX";
    if (!::mkdtemp(folder)) Fail("no working folder");
    g_work = std::string(folder) + "/work";
    g_runtime = std::string(folder) + "/runtime";
    g_logs = folder;
    std::filesystem::create_directory(g_work);
    std::filesystem::create_directory(g_runtime);
    std::filesystem::permissions(g_runtime, std::filesystem::perms::owner_all);

    const Program druvel{"druvel-150", DRUVEL_PROGRAM, "Definiowanie klawiszy"};
    const Program minimal{"empty window", DRUVEL_MINIMAL, "Minimal Qt window"};
    const Program minimalText{"window with text", DRUVEL_MINIMAL, "Minimal Qt window", {"--text"}};
    const std::vector<const Program*> programs{&druvel, &minimal, &minimalText};

    std::printf("\nStart-up to the main window shown, platform and locale %s: druvel-150, and as yardsticks a minimal Qt "
                "Widgets program that shows one empty window of the main window's size, and the same window with four "
                "labels; in turns, %d runs each after one unmeasured start of each\n",
                where.c_str(), runs);
    // Counted first, so that the wall times' table can show them.
    std::vector<double> instructions(programs.size(), 0);
    if (callgrind) {
        std::printf("  instruction counts of one start each under callgrind (slow)...\n");
        std::fflush(stdout);
        for (size_t i = 0; i < programs.size(); ++i) instructions[i] = Instructions(*programs[i]);
    }
    struct Series {
        std::vector<double> ms, cpu, mib;
    };
    std::vector<Series> series(programs.size());
    for (const Program* p : programs) StartOnce(*p);
    for (int r = 0; r < runs; ++r) {
        // Each run starts with another program, so that none gains from the others' warm caches.
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t i = (size_t(r) + k) % programs.size();
            Start s = StartOnce(*programs[i]);
            series[i].ms.push_back(s.seconds * 1000);
            series[i].cpu.push_back(s.cpu * 1000);
            series[i].mib.push_back(double(s.peakKb) / 1024);
        }
        std::printf("  run %2d:", r + 1);
        for (size_t i = 0; i < programs.size(); ++i)
            std::printf("  %s %6.1f ms (processor %6.1f) %5.1f MiB", programs[i]->label.c_str(), series[i].ms.back(),
                        series[i].cpu.back(), series[i].mib.back());
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("  %-17s %-26s %-26s %-10s %s\n", "median (min-max)", "to window shown", "processor", "peak",
                "instructions (callgrind)");
    for (size_t i = 0; i < programs.size(); ++i) {
        char counted[32] = "-";
        if (callgrind) std::snprintf(counted, sizeof counted, "%.1f M", instructions[i] / 1e6);
        std::printf("  %-17s %-26s %-26s %5.1f MiB  %s\n", programs[i]->label.c_str(),
                    bench::SpreadText(bench::SpreadOf(series[i].ms), "ms").c_str(),
                    bench::SpreadText(bench::SpreadOf(series[i].cpu), "ms").c_str(), bench::Median(series[i].mib),
                    counted);
    }

    const double d = bench::Median(series[0].ms), m = bench::Median(series[1].ms), mt = bench::Median(series[2].ms);
    const std::string spread = "druvel " + bench::SpreadText(bench::SpreadOf(series[0].ms), "ms");
    char note[256];
    std::snprintf(note, sizeof note, "peer: the empty window %s; %s",
                  bench::SpreadText(bench::SpreadOf(series[1].ms), "ms").c_str(), spread.c_str());
    bench::Result("start-up to window shown, " + where + ", vs the empty window", d, 1.5 * m, "ms",
                  bench::Bound::AtMost, note);
    std::snprintf(note, sizeof note, "peer: the window with text %s; %s",
                  bench::SpreadText(bench::SpreadOf(series[2].ms), "ms").c_str(), spread.c_str());
    bench::Result("start-up to window shown, " + where + ", vs the window with text", d, 1.3 * mt, "ms",
                  bench::Bound::AtMost, note);
    const double pd = bench::Median(series[0].mib), pm = bench::Median(series[1].mib), pt = bench::Median(series[2].mib);
    std::snprintf(note, sizeof note, "peer: the empty window %.1f MiB; the window with text %.1f MiB", pm, pt);
    bench::Result("peak memory, window open, " + where, pd, pm, "MiB", bench::Bound::None, note);

    if (callgrind) {
        const double id = instructions[0] / 1e6, im = instructions[1] / 1e6, it = instructions[2] / 1e6;
        std::snprintf(note, sizeof note, "peer: the window with text %.1f M; %.2f x; wall time %.2f x", it, id / it,
                      d / mt);
        bench::Result("start-up instructions, " + where + ", vs the window with text", id, 2.3 * it, "M",
                      bench::Bound::AtMost, note);
        // The empty window draws no text, so the font system's start is not in it: a yardstick only.
        std::snprintf(note, sizeof note, "peer: the empty window %.1f M; %.2f x; wall time %.2f x", im, id / im, d / m);
        bench::Result("start-up instructions, " + where + ", vs the empty window", id, im, "M", bench::Bound::None,
                      note);
    }

    if (!std::getenv("BENCH_KEEP")) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
