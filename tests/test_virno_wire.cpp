// What goes over the line for the two big exchanges, counted by a relay between the library and
// the register emulator: nearly all of it is payload, with few turns of the line.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "libs/protocol/frame.h"
#include "link/libtext.h"
#include "ground/virno.h"
#include "support/helpers.h"
#include "support/pty.h"
#include "support/register_emulator.h"

using namespace lineproto;

namespace {

// Passes bytes between a pseudo-terminal of its own (the program's COM port) and the emulator's,
// counting them and the payload of the frames they hold.
class Relay {
public:
    explicit Relay(const std::string& registerPath, int com)
    {
        // The emulator's side is opened without becoming the controlling terminal; only the
        // environment variable below points the program's COM port at the relay's own
        // pseudo-terminal.
        reg_ = RawLine(::open(registerPath.c_str(), O_RDWR | O_NOCTTY));
        ::setenv(("DRUVEL_COM" + std::to_string(com)).c_str(), pc_.path().c_str(), 1);
        // The thread starts last, so both descriptors and the variable are ready before Run reads
        // them.
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        // Run sees the flag within one 10 ms poll, so the join waits at most about that long.
        stop_ = true;
        thread_.join();
        ::close(reg_);
    }
    size_t bytes() const { return bytes_; }
    size_t payload() const { return payload_; }
    int turns() const { return turns_; }

private:
    void Run()
    {
        Decoder fromPc, fromReg;
        // Starting at -1 makes the first bytes from either side count as a turn.
        int lastDirection = -1;
        while (!stop_) {
            pollfd p[2] = {{pc_.master(), POLLIN, 0}, {reg_, POLLIN, 0}};
            // Timeouts and poll errors only loop back, so the stop flag is checked at least every
            // 10 ms.
            if (::poll(p, 2, 10) <= 0) continue;
            for (int side = 0; side < 2; ++side) {
                if (!(p[side].revents & POLLIN)) continue;
                uint8_t buf[4096];
                ssize_t n = ::read(p[side].fd, buf, sizeof buf);
                if (n <= 0) continue;
                ::write(side == 0 ? reg_ : pc_.master(), buf, size_t(n));
                bytes_ += size_t(n);
                // A turn is each read from the other side than the last; reads from PC, PC,
                // register, PC give 3 turns.
                if (side != lastDirection) ++turns_;
                lastDirection = side;
                Decoder& d = side == 0 ? fromPc : fromReg;
                // Each direction has its own decoder, fed byte by byte, so a frame split over
                // several reads is still counted once; Drain gives any further events the same
                // byte completed.
                for (ssize_t i = 0; i < n; ++i)
                    for (auto ev = d.Feed(buf[i]); ev; ev = d.Drain())
                        if (ev->kind == Event::Frame) payload_ += ev->frame.payload.size();
            }
        }
    }

    PseudoTerminal pc_;
    int reg_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // The counters are atomic because the test thread reads them while Run adds to them.
    std::atomic<size_t> bytes_{0}, payload_{0};
    std::atomic<int> turns_{0};
};

}  // namespace

TEST(VirnoWire, TheGoodsBaseAndTheKeysGoOverTheLineWithLittleBesideThem)
{
    TempFolder folder;
    std::string goods;
    for (int plu = 1; plu <= 511; ++plu) goods += std::to_string(plu) + "\tTOWAR " + std::string(12, char('A' + plu % 26)) + "\n";
    WriteAll("goods.txt", goods);
    RegisterEmulator reg({"--goods", (folder.path() / "goods.txt").string()}, 8);
    ASSERT_TRUE(reg.running());
    Relay relay(reg.path(), 2);
    // Register 1 on com2 matches the relay's COM2 variable, so the library's traffic passes
    // through the relay.
    WriteAll("KONFIG.TXT", "$1\tcom2:9600:mux0:1\t5\r\n");
    WriteAll("123.@#$", "#1\r\n#\r\n#\r\n");

    ASSERT_EQ(__TowarMax(Buf("123.@#$").data(), Buf("towary.txt").data()), 0);
    // The counters are cumulative; the goods figures are taken once at least 511 * 18 = 9198 bytes
    // have passed.
    ASSERT_TRUE(WaitFor([&] { return relay.bytes() >= 511 * 18; }));
    size_t goodsBytes = relay.bytes(), goodsPayload = relay.payload();
    int goodsTurns = relay.turns();
    // A ratio of at least 0.93 allows at most about 9890 bytes on the line in all.
    EXPECT_GE(double(511 * 18) / double(goodsBytes), 0.93) << goodsBytes;
    EXPECT_GE(double(goodsPayload) / double(goodsBytes), 0.93);
    EXPECT_LE(goodsTurns, 6);

    std::string keys = "#1\r\n#\r\n#\r\n";
    const int codes[] = {237, 238, 239, 240, 241, 242, 243, 244, 245, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13,
                         66, 67, 68, 69, 70, 71, 72, 73, 74, 85, 87, 32, 82, 83, 84, 76, 77, 78,
                         38, 143, 37, 168, 40, 41, 45, 43, 63, 86, 44, 88, 42, 151, 47, 157, 58, 227,
                         246, 247, 248, 249, 250, 251, 252, 253, 254};
    // i % 3 picks the line form: i = 0 gives "$237\t1\t1\t1\t0\t1", i = 1 gives "$238\t2\t7\t", i
    // = 2 gives "$239\t0".
    for (int i = 0; i < 64; ++i) keys += "$" + std::to_string(codes[i]) + (i % 3 == 0 ? "\t1\t" + std::to_string(i % 20 + 1) + "\t1\t0\t1\r\n" : i % 3 == 1 ? "\t2\t7\t\r\n" : "\t0\r\n");
    WriteAll("klawisz.txt", keys);
    ASSERT_EQ(__ZDefKlaw(Buf("klawisz.txt").data()), 0);
    // The key exchange is measured as the growth past the goods totals.
    ASSERT_TRUE(WaitFor([&] { return relay.bytes() - goodsBytes >= 64 * 11; }));
    size_t keyBytes = relay.bytes() - goodsBytes, keyPayload = relay.payload() - goodsPayload;
    EXPECT_GE(double(keyPayload) / double(keyBytes), 0.93) << keyBytes;
    EXPECT_LE(relay.turns() - goodsTurns, 2);
}
