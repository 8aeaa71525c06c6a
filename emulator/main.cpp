// druvel-register: plays a KAVEL ORBA register (or another model) at the far end of a
// pseudo-terminal, speaking our line protocol (docs/protocol.md). See Usage() for the switches.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "emulator/register.h"
#include "libs/protocol/frame.h"
#include "libs/protocol/serial.h"

using namespace lineproto;

namespace {

// Set by OnSignal and tested by Line::Run each turn. A handler may write only a volatile
// sig_atomic_t like this one.
volatile std::sig_atomic_t stopping = 0;

void OnSignal(int)
{
    stopping = 1;
}

// Goes to stderr, both for --help (exit 0) and after a bad option (exit 2).
void Usage()
{
    std::fputs(
        "usage: druvel-register [options]\n"
        "  --link FILE        write the pseudo-terminal's path into FILE when ready\n"
        "  --until-eof FD     end when the file descriptor FD (a pipe, say) reaches its end\n"
        "  --baud N           line speed, 9600 (default) or 19200\n"
        "  --no-pace          answer at once instead of at the line's speed\n"
        "  --number N         register number 0 to 99 (default 1)\n"
        "  --model C          identity letter (default k, the ORBA; h g e d f other models)\n"
        "                     or a byte value such as 0x84\n"
        "  --version N        program version byte (default 2); version 1 refuses EURO and\n"
        "                     function 18 in key definitions\n"
        "  --goods FILE       goods names, lines of PLU TAB name in UTF-8 (default: built in)\n"
        "  --payments A|B|C   names of payments 1 to 3 (default KARTA|CZEK|BON)\n"
        "  --state FILE       where the key definitions are kept (default register-keys.txt)\n"
        "  --payment-limit N  payment keys whose amounts the register holds (default 8)\n"
        "  --mux CHANNEL      the register sits behind a multiplexer, on channel 1 to 4\n"
        "  --silent           never answer\n"
        "  --nak              answer every command with NAK\n"
        "  --garble           send every answer damaged\n"
        "  --drop             the line drops halfway through every answer\n"
        "  --status N         answer every goods, payment and key command with raw status N\n"
        "  --lacks CMD        its program lacks the command byte CMD, such as 0x21\n",
        stderr);
}

// Filled by main from the switches. Line keeps a reference to it, so it has to outlive the Line.
struct LineOptions {
    uint32_t baud = 9600;
    bool pace = true;
    int muxChannel = 0;  // 0: no multiplexer
    bool silent = false, nak = false, garble = false, drop = false;
    std::string link;
    int untilEof = -1;  // ends at this descriptor's end of file; -1: watches nothing
};

// Any speed other than 19200 maps to 9600; main lets through only those two.
speed_t SpeedOf(uint32_t baud)
{
    return baud == 19200 ? B19200 : B9600;
}

// The register's end of the line: frames in, answers out at the line's pace.
class Line {
public:
    Line(int master, const LineOptions& o, Register& reg) : master_(master), o_(o), reg_(reg) {}

    // Ends on the stop flag, on a poll error other than EINTR, or at the end of the watched
    // descriptor. The 20 ms timeout lets the loop see the flag and a stalled frame even when no
    // bytes come.
    void Run()
    {
        while (!stopping) {
            pollfd p[2] = {{master_, POLLIN, 0}, {o_.untilEof, POLLIN, 0}};
            // With no watched descriptor, only the first entry is passed, and p[1].revents stays
            // 0.
            int r = ::poll(p, o_.untilEof >= 0 ? 2 : 1, 20);
            if (r < 0 && errno != EINTR) break;
            // A pipe whose writers have gone may report only POLLHUP, so that is checked too; the
            // read inside WatchedEnded decides.
            if (r > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) && WatchedEnded()) break;
            if (r > 0 && (p[0].revents & POLLIN)) {
                uint8_t buf[4096];
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) Received(buf, size_t(n));
            } else if (decoder_.InProgress() && Clock::now() - lastByte_ > PartialGap()) {
                // A frame that stopped coming: what arrived of it is thrown away.
                decoder_.Reset();
                // Sequence 0 is used because the stalled frame's own sequence may never have
                // arrived.
                if (Listening()) Send(EncodeControl(kNak, 0));
            }
        }
    }

private:
    // Whatever comes on the watched descriptor is dropped; its end of file (every writer gone) or
    // an error ends the register.
    bool WatchedEnded() const
    {
        char buf[256];
        ssize_t n = ::read(o_.untilEof, buf, sizeof buf);
        // EAGAIN on a non-blocking descriptor counts as still open.
        return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }

    // Ten bit times per byte. At 9600 baud one byte takes 10000000/9600 = 1041 µs.
    Clock::duration LineTime(size_t n) const { return std::chrono::microseconds(uint64_t(n) * 10000000u / o_.baud); }
    // 20 bytes of line time plus 50 ms: about 70.8 ms at 9600 and 60.4 ms at 19200.
    Clock::duration PartialGap() const { return LineTime(20) + std::chrono::milliseconds(50); }
    // Whether the register hears the line: behind a multiplexer only on its own channel.
    bool Listening() const { return !o_.silent && (o_.muxChannel == 0 || channel_ == o_.muxChannel); }

    bool SpeedMatches() const
    {
        termios t {};
        // If the attributes cannot be read, the speeds are taken to match, so the line is not
        // turned into noise.
        if (::tcgetattr(master_, &t) != 0) return true;
        return ::cfgetospeed(&t) == SpeedOf(o_.baud);
    }

    // Under pacing, inputFree_ carries over between reads, so reads that come one after another
    // queue up. 96 bytes at 9600 are handed on 100 ms after the later of the previous free time
    // and now.
    void Received(const uint8_t* bytes, size_t n)
    {
        if (o_.pace) {
            // The bytes took their time on the line before the register has them all.
            inputFree_ = std::max(inputFree_, Clock::now()) + LineTime(n);
            std::this_thread::sleep_until(inputFree_);
        }
        lastByte_ = Clock::now();
        if (!SpeedMatches()) {
            // At another speed the register sees noise, and what it sends back is noise too.
            decoder_.Reset();
            // These bytes go straight out and are never kept for a resend.
            if (Listening()) Send({0xF8, 0x80, 0xF8});
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            std::optional<Event> ev = decoder_.Feed(bytes[i]);
            // Drain hands out further events that Feed left queued, one per call, until none
            // remain.
            while (ev) {
                Handle(*ev);
                ev = decoder_.Drain();
            }
        }
    }

    void Handle(const Event& ev)
    {
        // Channel-select frames are taken even while another channel is selected, since they are
        // what switches channels. The frame is echoed back as the acknowledgement.
        if (ev.kind == Event::Frame && ev.frame.type == FrameType::Mux) {
            if (o_.muxChannel == 0 || o_.silent) return;  // no multiplexer on this line
            // A payload that is not exactly one byte becomes channel 0 and is ignored.
            uint8_t ch = ev.frame.payload.size() == 1 ? ev.frame.payload[0] : 0;
            if (ch < 1 || ch > 4) return;
            channel_ = ch;
            Send(EncodeFrame(FrameType::Mux, false, ev.frame.seq, ev.frame.payload));
            return;
        }
        if (!Listening()) return;
        switch (ev.kind) {
        case Event::Frame:
            if (ev.frame.type != FrameType::Command) return;
            // A new command clears the dropped state, so --drop cuts each answer afresh.
            dropped_ = false;
            if (o_.nak) {
                Send(EncodeControl(kNak, ev.frame.seq));
                return;
            }
            Answer(ev.frame);
            return;
        case Event::Ack:
            if (dropped_ || blocks_.empty()) return;
            // Base 7 with three blocks numbers them 7, 8 and 9. ACK 7 sends block 1. A repeated
            // ACK 7 while block 1 is current resends it. The ACK of the last block sends nothing.
            if (ev.seq == BlockSeq(current_) && current_ + 1 < blocks_.size())
                SendBlock(++current_);
            else if (ev.seq == uint8_t(BlockSeq(current_) - 1))
                SendBlock(current_);  // the block went astray: the same acknowledgement again
            return;
        case Event::Nak:
            if (!dropped_ && !blocks_.empty()) SendBlock(current_);
            return;
        case Event::Bad:
            // Answers a damaged frame with the sequence the decoder reported for it.
            if (!dropped_) Send(EncodeControl(kNak, ev.seq));
            return;
        }
    }

    // Wraps modulo 256: base 255 numbers the blocks 255, 0, 1.
    uint8_t BlockSeq(size_t i) const { return uint8_t(baseSeq_ + i); }

    // Data longer than kMaxPayload is split into numbered blocks, with the "more" flag on every
    // block but the last. A payload of 2.5 times kMaxPayload gives three blocks, the last half
    // full. Any other reply is a single frame carrying the command's sequence.
    void Answer(const Frame& command)
    {
        Register::Reply reply = reg_.Execute(command.payload);
        blocks_.clear();
        baseSeq_ = command.seq;
        current_ = 0;
        if (reply.type == FrameType::Data && reply.payload.size() > kMaxPayload) {
            for (size_t at = 0, i = 0; at < reply.payload.size(); at += kMaxPayload, ++i) {
                size_t n = std::min(kMaxPayload, reply.payload.size() - at);
                bool more = at + n < reply.payload.size();
                blocks_.push_back(EncodeFrame(FrameType::Data, more, BlockSeq(i),
                                              std::span<const uint8_t>(reply.payload.data() + at, n)));
            }
        } else {
            blocks_.push_back(EncodeFrame(reply.type, false, baseSeq_, reply.payload));
        }
        dropBudget_ = 0;
        for (const auto& b : blocks_) dropBudget_ += b.size();
        // Half the bytes of the whole answer. Blocks of 40 and 60 give 50: block 0 goes whole and
        // leaves 10, and after its ACK block 1 is cut to 10 bytes.
        dropBudget_ /= 2;
        SendBlock(0);
    }

    void SendBlock(size_t i)
    {
        // A copy, so garbling and cutting never touch the stored block that a resend uses.
        std::vector<uint8_t> bytes = blocks_[i];
        if (o_.garble) bytes.back() ^= 0x5A;
        if (o_.drop) {
            if (bytes.size() >= dropBudget_) {
                bytes.resize(dropBudget_);
                dropped_ = true;  // nothing more until the next command
            }
            dropBudget_ -= bytes.size();
        }
        Send(bytes);
    }

    void Send(const std::vector<uint8_t>& bytes)
    {
        // Paced chunks hold a hundredth of a second of line time: 9 bytes at 9600 and 19 at 19200.
        // Unpaced, everything goes in one chunk.
        size_t chunk = o_.pace ? std::max<size_t>(1, o_.baud / 10 / 100) : bytes.size();
        // The line's clock starts once per answer: a late wake-up of this program delays only
        // its own chunk, not everything after it.
        Clock::time_point start = std::max(outputFree_, Clock::now());
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            size_t n = std::min(chunk, bytes.size() - at);
            if (o_.pace) {
                // A chunk reaches the far end when its last bit has gone over the line.
                outputFree_ = start + LineTime(at + n);
                std::this_thread::sleep_until(outputFree_);
            }
            size_t done = 0;
            while (done < n) {
                ssize_t w = ::write(master_, bytes.data() + at + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                // On a write error or a zero write, the rest of the answer is given up without a
                // report.
                if (w <= 0) return;
                done += size_t(w);
            }
        }
    }

    int master_;
    const LineOptions& o_;
    Register& reg_;
    Decoder decoder_;
    // lastByte_ feeds the stalled-frame timeout. inputFree_ and outputFree_ are when each
    // direction of the line is free again.
    Clock::time_point lastByte_{}, inputFree_{}, outputFree_{};
    // Stays 0, hearing nothing behind a multiplexer, until a channel-select frame picks one.
    int channel_ = 0;
    // Encoded blocks of the latest answer, kept for resends after NAK or a repeated ACK.
    std::vector<std::vector<uint8_t>> blocks_;
    uint8_t baseSeq_ = 0;
    size_t current_ = 0;
    size_t dropBudget_ = 0;
    bool dropped_ = false;
};

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, and the whole string must be
// used: "0x21" gives 33, while "08" fails at the '8'.
bool ParseInt(const char* s, long low, long high, long& out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 0);
    if (errno || end == s || *end || v < low || v > high) return false;
    out = v;
    return true;
}

// Empty parts are kept: "A||B" gives "A", "", "B", and an empty string gives one empty name. The
// last substr gets npos as its length and takes the rest.
std::vector<std::string> SplitBar(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        out.push_back(s.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterOptions ro;
    LineOptions lo;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i over the option's value; an option given last without its value is bad.
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        long n = 0;
        bool ok = true;
        if (a == "--no-pace") lo.pace = false;
        else if (a == "--silent") lo.silent = true;
        else if (a == "--nak") lo.nak = true;
        else if (a == "--garble") lo.garble = true;
        else if (a == "--drop") lo.drop = true;
        else if (a == "--link") ok = value(v) && (lo.link = v, true);
        else if (a == "--until-eof") ok = value(v) && ParseInt(v, 0, 1 << 20, n) && ::fcntl(int(n), F_GETFD) >= 0 && (lo.untilEof = int(n), true);
        else if (a == "--baud") ok = value(v) && ParseInt(v, 0, 19200, n) && (n == 9600 || n == 19200) && (lo.baud = uint32_t(n), true);
        else if (a == "--number") ok = value(v) && ParseInt(v, 0, 99, n) && (ro.number = uint8_t(n), true);
        else if (a == "--model") {
            ok = value(v);
            // A single character is taken as the letter itself, so "--model 5" gives byte 53 and
            // not 5. Longer text is read as a number.
            if (ok && std::strlen(v) == 1) ro.model = uint8_t(v[0]);
            else ok = ok && ParseInt(v, 0, 255, n) && (ro.model = uint8_t(n), true);
        }
        else if (a == "--version") ok = value(v) && ParseInt(v, 0, 255, n) && (ro.version = uint8_t(n), true);
        else if (a == "--goods") ok = value(v) && (ro.goodsFile = v, true);
        else if (a == "--payments") ok = value(v) && (ro.paymentNames = SplitBar(v), true);
        else if (a == "--state") ok = value(v) && (ro.stateFile = v, true);
        else if (a == "--payment-limit") ok = value(v) && ParseInt(v, 0, 64, n) && (ro.paymentLimit = int(n), true);
        else if (a == "--mux") ok = value(v) && ParseInt(v, 1, 4, n) && (lo.muxChannel = int(n), true);
        else if (a == "--status") ok = value(v) && ParseInt(v, 0, 255, n) && (ro.forcedStatus = int(n), true);
        else if (a == "--lacks") ok = value(v) && ParseInt(v, 0, 255, n) && (ro.lackedCommands.push_back(uint8_t(n)), true);
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else ok = false;
        if (!ok) {
            std::fprintf(stderr, "druvel-register: bad option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("druvel-register: pseudo-terminal");
        return 1;
    }
    std::string path = ::ptsname(master);
    // Our own hold on the far end keeps the line up while no program has it open.
    int hold = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t {};
    // Raw mode and the chosen speed go on the far end through our hold. If it cannot be opened,
    // the defaults stay and nothing is reported.
    if (hold >= 0 && ::tcgetattr(hold, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, SpeedOf(lo.baud));
        ::cfsetospeed(&t, SpeedOf(lo.baud));
        ::tcsetattr(hold, TCSANOW, &t);
    }
    Register reg(ro);

    // sa_flags stays 0 without SA_RESTART, so the signal breaks poll with EINTR and Run sees the
    // flag at once.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGHUP, SIG_IGN);
    // A failing write then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", path.c_str());
    // Flushed so a parent reading the pipe gets the path at once, before the loop starts.
    std::fflush(stdout);
    if (!lo.link.empty()) {
        if (int err = SaveFile(lo.link, path + "\n")) {
            std::fprintf(stderr, "druvel-register: cannot write %s: %s\n", lo.link.c_str(), SaveError(err).c_str());
            return 1;
        }
    }
    Line line(master, lo, reg);
    line.Run();
    // The link file is removed only at a normal end of the loop.
    if (!lo.link.empty()) std::remove(lo.link.c_str());
    return 0;
}
