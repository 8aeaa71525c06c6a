// druvel-bench-line: the program's register commands on a full register (511 goods with names of
// 18 characters, 64 keys defined) against the register emulator, through our VIRNO.
//
// 1. Line efficiency: the emulator answers at once, and a relay between two pseudo-terminals
//    counts every byte on the wire in each direction and every turnaround of the line.
// 2. Time on a paced line: the start-up load (goods, payments, key definitions, as the program
//    calls them) against the emulator pacing the line at each speed, directly on its terminal,
//    against the line time of the bytes the relay counted for it.
//
// The payload of a command is the content of the exchange files the program hands over and gets
// back: the request or input file and, for the reads, the output file.
//
//     druvel-bench-line [--runs N] [--bauds 9600,19200]
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/relay.h"
#include "bench/report.h"
#include "editor/KeyDefinitionsFile.h"
#include "editor/KeyModel.h"
#include "libs/protocol/frame.h"
#include "link/libtext.h"
#include "platform/textfile.h"
#include "ground/virno.h"

namespace bench {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "druvel-bench-line: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace bench

namespace {

using Clock = std::chrono::steady_clock;

using bench::Fail;
using bench::Relay;
using bench::SetRaw;
using bench::Wire;

size_t Utf8Length(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// 511 goods, each name exactly 18 characters (18 bytes in code page 852), Polish letters among them.
void WriteEmulatorGoods(const std::string& file)
{
    static const char* const words[] = {"MLEKO ŁOWICZ", "SER ŻÓŁTY", "CHLEB ŻYTNI", "MASŁO", "JABŁKA",
                                        "ŚMIETANA 18%", "KAWA ZIARNO", "HERBATA", "CUKIER", "MĄKA TORTOWA"};
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) Fail("cannot write " + file);
    for (int plu = 1; plu <= 511; ++plu) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "NR%03d", plu);
        std::string name = std::string(words[plu % 10]) + " ";
        while (Utf8Length(name) + 5 < 18) name += '.';
        name += suffix;
        if (Utf8Length(name) != 18) Fail("goods name of another length: " + name);
        std::fprintf(f, "%d\t%s\n", plu, name.c_str());
    }
    std::fclose(f);
}

// The 64 keys of a full register: payments on F1 to F8 (the eight the register holds amounts for),
// functions with the left Alt key, goods items everywhere else.
void DefineAllKeys()
{
    int n = 0;
    for (const KeySlot& slot : TableOrder) {
        KeyDefinition& d = slot.Definition();
        d = {};
        if (slot.Table == KeyTable::BaseKeys && slot.Index < 8) {
            static const uint8_t payments[] = {0, 1, 2, 3, 8, 1, 2, 3};
            d.DefinitionKind = KindPayment;
            d.Number = payments[slot.Index];
            d.Amount = slot.Index == 0 ? 0 : 1000 * int64_t(slot.Index) + 50;
        } else if (slot.Table == KeyTable::LeftAltKeys && slot.Index < 9) {
            d.DefinitionKind = KindFunction;
            d.Number = uint8_t(1 + slot.Index * 2);
        } else {
            d.DefinitionKind = KindGoods;
            d.Plu = uint16_t(1 + (n * 97) % 511);
            d.SingleItem = uint8_t(n & 1);
            d.PriceRequired = uint8_t((n >> 1) & 1);
            d.EndsReceipt = uint8_t((n >> 2) & 1);
        }
        ++n;
    }
}

void WriteLines(const std::string& name, const std::vector<std::string>& lines)
{
    plat::TextWriter file(name);
    for (const std::string& l : lines) file.WriteLine(l);
    file.Close();
}

long FileSize(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// The register emulator on a pseudo-terminal of its own, for as long as this object lives.
class Emulator {
public:
    explicit Emulator(const std::vector<std::string>& switches)
    {
        int out[2];
        if (::pipe(out) != 0) Fail("pipe");
        pid_ = ::fork();
        if (pid_ < 0) Fail("fork");
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            std::string program = DRUVEL_REGISTER_EMULATOR;
            argv.push_back(program.data());
            std::vector<std::string> args = switches;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            std::_Exit(127);
        }
        ::close(out[1]);
        // Its first line is the terminal's path, printed once it is ready.
        pollfd p{out[0], POLLIN, 0};
        char c;
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            if (::poll(&p, 1, 200) <= 0) continue;
            ssize_t n = ::read(out[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') break;
            path_ += c;
        }
        ::close(out[0]);
        if (path_.empty() || path_[0] != '/') Fail("the register emulator did not start (" + program() + ")");
    }
    ~Emulator()
    {
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    const std::string& path() const { return path_; }
    static std::string program() { return DRUVEL_REGISTER_EMULATOR; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

constexpr const char* RequestFile = "123.@#$";
constexpr const char* KeysFile = "klawisz.txt";
constexpr const char* DeleteList = "tmp.plk";

void WriteSettings(uint32_t baud)
{
    // Register 1 on COM1 without a multiplexer; a time-out of 2 s keeps a loaded machine's
    // stalls from turning into repeats (it costs nothing while the register answers).
    WriteLines("KONFIG.TXT", {"$1\tcom1:" + std::to_string(baud) + ":mux0:1\t20"});
}

// One command as the program makes it: its files, the library call, the status and the payload.
struct Command {
    std::string name;
    std::function<void()> prepare;   // writes the input file
    std::function<uint8_t()> call;   // the library call
    std::vector<std::string> files;  // the exchange files whose content is the payload
};

uint8_t ReadCall(uint8_t (*fn)(const char*, const char*), const char* output)
{
    LibraryBuffer request, out;
    StrToCBuffer(RequestFile, request);
    StrToCBuffer(output, out);
    return fn(request.data(), out.data());
}

void WriteRequest()
{
    WriteLines(RequestFile, {"#1", "#", "#"});
}

// A line of the delete list: "$" and the slot's key code.
std::string CodeLine(KeySlot slot)
{
    std::string line(1, '$');
    line += std::to_string(unsigned(slot.KeyCode()));
    return line;
}

std::vector<Command> Commands()
{
    auto read = [](const char* name, uint8_t (*fn)(const char*, const char*), const char* output) {
        return Command{name, WriteRequest, [fn, output] { return ReadCall(fn, output); }, {RequestFile, output}};
    };
    return {
        read("goods read", __TowarMax, "towary.txt"),
        read("payments read", __OPlat, "plat.txt"),
        read("key read", __ODefKlaw, KeysFile),
        Command{"key write",
                [] {
                    DefineAllKeys();
                    WriteKeyDefinitionsFile(KeysFile);
                },
                [] {
                    LibraryBuffer b;
                    StrToCBuffer(KeysFile, b);
                    return __ZDefKlaw(b.data());
                },
                {KeysFile}},
        Command{"delete",
                [] {
                    // The program's delete list: F1-F9 and the digits with both Alt keys, then the
                    // digits with the right Alt key, then with the left.
                    std::vector<std::string> lines{"#1", "#", "#"};
                    for (uint8_t i = 0; i < 19; ++i) lines.push_back(CodeLine({KeyTable::BaseKeys, i}));
                    for (uint8_t i = 10; i < 19; ++i) lines.push_back(CodeLine({KeyTable::RightAltKeys, i}));
                    for (uint8_t i = 10; i < 19; ++i) lines.push_back(CodeLine({KeyTable::LeftAltKeys, i}));
                    WriteLines(DeleteList, lines);
                },
                [] {
                    LibraryBuffer b;
                    StrToCBuffer(DeleteList, b);
                    return __KDefKlaw(b.data());
                },
                {DeleteList}},
    };
}

Command Find(const std::string& name)
{
    for (Command& c : Commands())
        if (c.name == name) return c;
    Fail("no command " + name);
}

long Payload(const Command& c)
{
    long n = 0;
    for (const std::string& f : c.files) n += FileSize(f);
    return n;
}

void Run(const Command& c)
{
    c.prepare();
    if (uint8_t s = c.call()) Fail(c.name + ": status " + std::to_string(s));
}

struct Efficiency {
    long payload = 0;
    Wire wire;
};

// Unpaced, through the counting relay. Returns the figures by command name.
std::vector<std::pair<std::string, Efficiency>> MeasureEfficiency()
{
    std::printf("\nLine efficiency: full register (511 goods of 18 characters, 64 keys defined), emulator "
                "answering at once, bytes counted by a relay between two pseudo-terminals\n");
    Emulator emu({"--no-pace", "--baud", "9600", "--goods", "goods.txt", "--state", "register-keys.txt"});
    Relay relay(emu.path(), 9600);
    ::setenv("DRUVEL_COM1", relay.programSide().c_str(), 1);
    WriteSettings(9600);

    // The keys are written first so that the register is full for the reads.
    const char* order[] = {"key write", "goods read", "payments read", "key read", "delete"};
    std::vector<std::pair<std::string, Efficiency>> results;
    for (const char* name : order) {
        Command c = Find(name);
        c.prepare();
        relay.Take();
        if (uint8_t s = c.call()) Fail(c.name + ": status " + std::to_string(s));
        Efficiency e;
        e.wire = relay.Take();
        e.payload = Payload(c);
        results.emplace_back(name, e);
    }

    std::printf("  %-14s %8s %8s %8s %8s %9s %5s %11s %10s\n", "command", "payload", "to reg", "from reg", "wire",
                "pay/wire", "turns", "frames/acks", "frame data");
    const char* shown[] = {"goods read", "payments read", "key read", "key write", "delete"};
    for (const char* name : shown) {
        for (const auto& [n, e] : results) {
            if (n != name) continue;
            const Wire& w = e.wire;
            std::printf("  %-14s %8ld %8llu %8llu %8llu %9.3f %5u %5u/%-5u %10llu\n", name, e.payload,
                        (unsigned long long)w.toRegister, (unsigned long long)w.fromRegister,
                        (unsigned long long)w.total(), double(e.payload) / double(w.total()), w.turnarounds,
                        w.framesTo + w.framesFrom, w.controlsTo + w.controlsFrom,
                        (unsigned long long)(w.framePayloadTo + w.framePayloadFrom));
        }
    }
    std::printf("  (payload: the exchange files' content; frame data: the bytes inside the frames, the rest of\n"
                "   the wire is framing and acknowledgements; turns: changes of the line's direction)\n");
    for (const char* name : shown) {
        for (const auto& [n, e] : results) {
            if (n != name) continue;
            const double ratio = double(e.payload) / double(e.wire.total());
            const bool target = n == "goods read" || n == "key write";
            const double frameShare = double(e.wire.framePayloadTo + e.wire.framePayloadFrom) / double(e.wire.total());
            char note[96];
            std::snprintf(note, sizeof note, "frame data/wire %.3f, %u turnarounds", frameShare, e.wire.turnarounds);
            bench::Result("line efficiency, " + n + " (payload/wire)", ratio, 0.93, "",
                          target ? bench::Bound::AtLeast : bench::Bound::None, note);
        }
    }
    return results;
}

// The start-up load on a paced line, directly on the emulator's terminal.
void MeasurePaced(uint32_t baud, int runs, const std::vector<std::pair<std::string, Efficiency>>& eff)
{
    std::printf("\nStart-up load on a paced line at %u baud (goods, payments, key definitions), %d runs\n", baud, runs);
    Emulator emu({"--baud", std::to_string(baud), "--goods", "goods.txt", "--state", "register-keys.txt"});
    ::setenv("DRUVEL_COM1", emu.path().c_str(), 1);
    WriteSettings(baud);
    {
        auto t0 = Clock::now();
        Run(Find("key write"));  // a full register to read
        std::printf("  key write of 64 keys at %u baud: %.3f s\n", baud, bench::SecondsSince(t0));
    }

    const char* load[] = {"goods read", "payments read", "key read"};
    std::vector<double> totals;
    std::vector<std::vector<double>> parts(3);
    long payload = 0;
    for (int r = 0; r < runs; ++r) {
        payload = 0;
        auto t0 = Clock::now();
        for (int i = 0; i < 3; ++i) {
            Command c = Find(load[i]);
            auto t1 = Clock::now();
            Run(c);
            parts[size_t(i)].push_back(bench::SecondsSince(t1));
            payload += Payload(c);
            ::unlink(RequestFile);  // as the program does after each read
        }
        totals.push_back(bench::SecondsSince(t0));
        std::printf("  run %d: %.3f s\n", r + 1, totals.back());
        std::fflush(stdout);
    }
    // The line time: every byte on the wire in both directions at 10 bits a byte. The two
    // directions never overlap on this line: each side speaks only once the other's frame is
    // whole (a command, then its answer; an acknowledgement, then the next block), so their
    // times add up. The bytes are those the relay counted for the same three commands against
    // the same register; a repeat on the paced line would add bytes and time, never save any.
    uint64_t to = 0, from = 0;
    for (const char* name : load)
        for (const auto& [n, e] : eff)
            if (n == name) {
                to += e.wire.toRegister;
                from += e.wire.fromRegister;
            }
    const double lineTime = double(to + from) * 10.0 / baud;
    const double t = bench::Median(totals);
    for (int i = 0; i < 3; ++i) std::printf("  %-14s median %.3f s\n", load[i], bench::Median(parts[size_t(i)]));
    std::printf("  wire %llu bytes (%llu to the register, %llu back, one direction at a time): line time %.3f s "
                "at %u baud; payload %ld bytes (the exchange files' text)\n",
                (unsigned long long)(to + from), (unsigned long long)to, (unsigned long long)from, lineTime, baud,
                payload);
    std::printf("  median %.3f s = %.3f x the line time\n", t, t / lineTime);
    char note[128];
    std::snprintf(note, sizeof note, "%.3f x the line time %.3f s of the wire's %llu bytes, both directions",
                  t / lineTime, lineTime, (unsigned long long)(to + from));
    bench::Result("start-up load at " + std::to_string(baud) + " baud, median time", t, 1.10 * lineTime, "s",
                  bench::Bound::AtMost, note);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = bench::EnvInt("BENCH_PACED_RUNS", 3);
    std::vector<uint32_t> bauds{9600, 19200};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--bauds" && i + 1 < argc) {
            bauds.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                std::string b = list.substr(at, comma - at);
                if (b == "9600" || b == "19200") bauds.push_back(uint32_t(std::stoul(b)));
                else if (!b.empty()) Fail("speed " + b + ": 9600 or 19200");
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "usage: druvel-bench-line [--runs N] [--bauds 9600,19200]\n");
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    // A folder of our own: the exchange files, the settings and the emulator's memory.
    char folder[] = "/tmp/druvel-bench-line-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) Fail("no working folder");
    RegisterNoText = "1";
    WriteEmulatorGoods("goods.txt");

    auto eff = MeasureEfficiency();
    for (uint32_t baud : bauds) MeasurePaced(baud, runs, eff);

    if (std::getenv("BENCH_KEEP") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
