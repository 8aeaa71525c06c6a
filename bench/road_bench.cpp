// druvel-bench-road: the road a user takes through the real window on a real X server (run it
// under Xvfb; a window manager, twm, is started on the screen when it is installed), against the
// register emulator pacing the line at 9600 baud: the start-up load without settings, whose
// communication dialog runs the connection test and saves the settings; then "Odczyt z kasy",
// "Zapis do kasy" and "Kasowanie". Every message box is shown and answered with its default
// button once it is on the screen.
//
// Each road runs in a process of its own, with the painting before the register calls switched
// on or off (DRUVEL_NO_SETTLE=1), in turns run by run; the medians of each step are compared, and
// printed with the least and the greatest run and the ratio of each run's pair. The start-up
// load is also set against its bytes' line time: every byte on the wire in both directions
// (payload and framing, counted by a relay between two pseudo-terminals) × 10 / baud.
//
//     druvel-bench-road [--runs N]            (BENCH_ROAD_RUNS, 9 by default)
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/relay.h"
#include "bench/report.h"
#include "editor/Program.h"
#include "editor/Unit3.h"
#include "link/s_komunik.h"
#include "platform/modal.h"
#include "platform/text.h"

namespace bench {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "druvel-bench-road: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace bench

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
constexpr unsigned kBaud = 9600;

using bench::Fail;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A process of the bench's own (the emulator, the window manager) until this object goes.
class Child {
public:
    Child(const std::vector<std::string>& args, bool readFirstLine)
    {
        int out[2];
        if (::pipe(out) != 0) Fail("pipe");
        pid_ = ::fork();
        if (pid_ < 0) Fail("fork");
        if (pid_ == 0) {
            ::dup2(readFirstLine ? out[1] : ::open("/dev/null", O_WRONLY), 1);
            ::dup2(::open("/dev/null", O_WRONLY), 2);
            ::close(out[0]);
            std::vector<char*> argv;
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            std::_Exit(127);
        }
        ::close(out[1]);
        if (readFirstLine) {
            pollfd p{out[0], POLLIN, 0};
            char c;
            const auto until = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < until && ::poll(&p, 1, 200) >= 0) {
                if (!(p.revents & POLLIN)) continue;
                if (::read(out[0], &c, 1) <= 0 || c == '\n') break;
                line_ += c;
            }
        }
        ::close(out[0]);
    }
    ~Child()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& line() const { return line_; }

private:
    pid_t pid_ = -1;
    std::string line_;
};

// The steps of one road, in milliseconds, and the load's bytes on the wire.
struct Road {
    std::map<std::string, double> ms;
    uint64_t loadBytes = 0;
};

const char* const kSteps[] = {"connection test", "start-up load", "read (Odczyt z kasy)", "write (Zapis do kasy)",
                              "delete (Kasowanie)"};

// The real boxes, each answered with its default button once it is on the screen; that moment is
// kept by its text.
class AnsweringModal : public plat::ModalService {
public:
    plat::MsgAnswer Message(const plat::MessageSpec& details) override
    {
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            poll.stop();
            answered[details.text] = Clock::now();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
        });
        poll.start();
        return real_->Message(details);
    }
    // The communication dialog: "Połącz" is pressed once it is shown.
    void ShowModal(plat::Form& form) override
    {
        QTimer::singleShot(0, &form, [this, &form] {
            QTimer* poll = new QTimer(&form);
            poll->setInterval(2);
            QObject::connect(poll, &QTimer::timeout, [this, &form, poll] {
                if (!form.windowHandle() || !form.windowHandle()->isExposed()) return;
                poll->stop();
                connectPressed = Clock::now();
                OknoKomunik->KlawPolacz->click();
            });
            poll->start();
        });
        real_->ShowModal(form);
        dialogClosed = Clock::now();
        bytesAtClose = bytes ? bytes() : 0;
    }
    bool FileDialog(plat::FileDialogSpec& d) override { return real_->FileDialog(d); }
    bool FontDialog(plat::FontSpec& d) override { return real_->FontDialog(d); }
    bool PrintDialog(plat::PrintSpec& d) override { return real_->PrintDialog(d); }

    // When the box whose text begins so was last on the screen: what the user waits for.
    Clock::time_point ShownAt(const std::string& start) const
    {
        for (auto it = answered.rbegin(); it != answered.rend(); ++it)
            if (it->first.rfind(start, 0) == 0) return it->second;
        Fail("no box \"" + start + "\" was shown");
    }

    std::map<std::string, Clock::time_point> answered;  // by the box's text
    Clock::time_point connectPressed, dialogClosed;
    std::function<uint64_t()> bytes;
    uint64_t bytesAtClose = 0;

private:
    std::unique_ptr<plat::ModalService> real_ = plat::MakeQtModalService();
};

// One road in this process, in the current folder; prints its figures as one line.
int RunRoad(int argc, char** argv)
{
    const fs::path work = fs::current_path();
    Child emulator({DRUVEL_REGISTER_EMULATOR, "--baud", "9600", "--number", "12", "--goods", DRUVEL_DEMO "/goods.txt",
                    "--payments", "KARTA|CZEK|BON TOWAROWY", "--state", (work / "register-keys.txt").string()},
                   true);
    if (emulator.line().empty() || emulator.line()[0] != '/') Fail("the register emulator did not start");
    bench::Relay relay(emulator.line(), kBaud);
    ::setenv("DRUVEL_COM1", relay.programSide().c_str(), 1);

    QApplication app(argc, argv);
    auto* modal = new AnsweringModal;
    modal->bytes = [&] { return relay.Total(); };
    plat::SetModalService(std::unique_ptr<plat::ModalService>(modal));
    Road road;
    RunProgram([&] {
        LoadRegisterLists();
        const auto loaded = Clock::now();
        road.loadBytes = relay.Total() - modal->bytesAtClose;
        if (!fs::exists("KONFIG.TXT")) Fail("the connection test saved no settings");
        road.ms["connection test"] = Ms(modal->connectPressed, modal->ShownAt(plat::Ansi("Połączenie poprawne")));
        road.ms["start-up load"] = Ms(modal->dialogClosed, loaded);

        auto t0 = Clock::now();
        Form3->bOdczytClick(Form3->bOdczyt);
        road.ms["read (Odczyt z kasy)"] = Ms(t0, Clock::now());

        t0 = Clock::now();
        Form3->bZapisClick(Form3->bZapis);
        road.ms["write (Zapis do kasy)"] = Ms(t0, modal->ShownAt(plat::Ansi("Definicje klawiszy zapisano do kasy")));

        Form3->bKasowanieClick(Form3->bKasowanie);
        // From the Yes to the question until the register's answer is on the screen.
        road.ms["delete (Kasowanie)"] =
            Ms(modal->answered.at(plat::Ansi("Czy skasować wszystkie definicje klawiszy w kasie?")),
               modal->ShownAt(plat::Ansi("Skasowano definicje klawiszy")));
        Form3->close();
    });
    std::printf("road");
    for (const char* step : kSteps) std::printf("\t%.3f", road.ms[step]);
    std::printf("\t%llu\n", (unsigned long long)road.loadBytes);
    return 0;
}

// Runs one road in a fresh folder, with the painting switched on or off; its figures.
Road Spawn(const std::string& self, bool settle)
{
    char folder[] = "/tmp/druvel-bench-road-XXXXXX";
    if (!::mkdtemp(folder)) Fail("no working folder");
    fs::copy_file(DRUVEL_DEMO "/keys.txt", fs::path(folder) / "register-keys.txt");
    int out[2];
    if (::pipe(out) != 0) Fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        if (::chdir(folder) != 0) std::_Exit(126);
        ::dup2(out[1], 1);
        ::close(out[0]);
        if (settle) ::unsetenv("DRUVEL_NO_SETTLE");
        else ::setenv("DRUVEL_NO_SETTLE", "1", 1);
        ::setenv("XDG_RUNTIME_DIR", folder, 1);  // the single-instance lock meets no other copy
        ::execl(self.c_str(), self.c_str(), "--road", nullptr);
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    fs::remove_all(folder, ec);
    const size_t at = text.find("road\t");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) Fail("a road failed: " + text);
    Road road;
    const char* p = text.c_str() + at + 5;
    for (const char* step : kSteps) road.ms[step] = std::strtod(p, const_cast<char**>(&p));
    road.loadBytes = std::strtoull(p, nullptr, 10);
    return road;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--road") return RunRoad(argc, argv);
    // A step's runs spread over a tenth of its time and more on a loaded machine: a median of a
    // few would give verdicts by chance.
    int runs = bench::EnvInt("BENCH_ROAD_RUNS", 9);
    if (argc > 2 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
    if (!std::getenv("DISPLAY")) Fail("no X display (run it under xvfb-run)");
    const std::string self = fs::canonical("/proc/self/exe").string();

    // twm places every window itself, with the one font every X server has.
    char twmrc[] = "/tmp/druvel-bench-twmrc-XXXXXX";
    const int fd = ::mkstemp(twmrc);
    const std::string rc = "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
                           "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    if (fd < 0 || ::write(fd, rc.data(), rc.size()) != ssize_t(rc.size())) Fail("no twmrc");
    ::close(fd);
    std::unique_ptr<Child> wm;
    const bool twm = ::system("command -v twm >/dev/null") == 0;
    if (twm) wm = std::make_unique<Child>(std::vector<std::string>{"twm", "-f", twmrc}, false);

    std::printf("\nThe road through the real window, %s, against the emulator at %u baud: connection test, start-up "
                "load, read, write, delete; painting before the register calls on and off (DRUVEL_NO_SETTLE=1) in "
                "turns, %d runs each\n",
                twm ? "under twm" : "without a window manager", kBaud, runs);
    std::map<bool, std::map<std::string, std::vector<double>>> series;
    std::vector<double> lineTimes;
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool settle = (r + k) % 2 == 0;  // each run starts with the other one
            const Road road = Spawn(self, settle);
            for (const char* step : kSteps) series[settle][step].push_back(road.ms.at(step));
            if (settle) lineTimes.push_back(double(road.loadBytes) * 10.0 * 1000.0 / kBaud);
            std::printf("  run %d, painting %-3s:", r + 1, settle ? "on" : "off");
            for (const char* step : kSteps) std::printf("  %s %.1f ms", step, road.ms.at(step));
            std::printf("  (load %llu bytes on the wire)\n", (unsigned long long)road.loadBytes);
            std::fflush(stdout);
        }
    }
    // Each run's two roads follow each other, so their ratio is little touched by a load that
    // comes and goes over the runs.
    std::map<std::string, std::vector<double>> pairRatios;
    for (const char* step : kSteps)
        for (size_t r = 0; r < series[true][step].size(); ++r)
            pairRatios[step].push_back(series[true][step][r] / series[false][step][r]);
    std::printf("  %-24s %-30s %-30s %s\n", "median (min-max)", "painting on", "off", "ratio of each run's pair");
    for (const char* step : kSteps)
        std::printf("  %-24s %-30s %-30s %s\n", step, bench::SpreadText(bench::SpreadOf(series[true][step]), "ms").c_str(),
                    bench::SpreadText(bench::SpreadOf(series[false][step]), "ms").c_str(),
                    bench::SpreadText(bench::SpreadOf(pairRatios[step]), "", 3).c_str());
    for (const char* step : kSteps) {
        const double on = bench::Median(series[true][step]), off = bench::Median(series[false][step]);
        char note[160];
        std::snprintf(note, sizeof note, "peer: painting off %s; painting on %s",
                      bench::SpreadText(bench::SpreadOf(series[false][step]), "ms").c_str(),
                      bench::SpreadText(bench::SpreadOf(series[true][step]), "ms").c_str());
        bench::Result(std::string("road, ") + step + ", painting on vs off", on, 1.10 * off, "ms", bench::Bound::AtMost,
                      note);
    }
    const double line = bench::Median(lineTimes), load = bench::Median(series[true]["start-up load"]);
    char note[160];
    std::snprintf(note, sizeof note, "peer: the line time of its bytes on the wire %.0f ms; %.3f x; the load %s", line,
                  load / line, bench::SpreadText(bench::SpreadOf(series[true]["start-up load"]), "ms").c_str());
    bench::Result("road, start-up load vs its bytes' line time", load, 1.02 * line, "ms", bench::Bound::AtMost, note);
    wm.reset();
    ::unlink(twmrc);
    return 0;
}
