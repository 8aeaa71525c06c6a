// The serial-port library over a pseudo-terminal, against a peer that answers frame by frame as
// each test tells it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "libs/protocol/frame.h"
#include "libs/protocol/link.h"
#include "libs/protocol/register_cmd.h"
#include "libs/protocol/serial.h"
#include "ground/kuvalin.h"
#include "ground/register_status.h"
#include "support/pty.h"

using namespace lineproto;

namespace {

// The far end of a pseudo-terminal, answering every frame that arrives through a handler.
class Peer {
public:
    // Gets every frame, and acknowledgements as a frame of type 0 whose seq is the one acknowledged.
    using Handler = std::function<std::vector<uint8_t>(const Frame&)>;

    // The thread is started in the constructor body, after every member (including stop_ and
    // line_) is initialised, so Run never sees a half-built Peer.
    explicit Peer(Handler handler) : handler_(std::move(handler)) { thread_ = std::thread([this] { Run(); }); }
    ~Peer()
    {
        // Run checks stop_ at least every 20 ms, so the join returns soon after the current
        // handler call ends.
        stop_ = true;
        thread_.join();
    }
    const std::string& path() const { return line_.path(); }
    int frames() const { return frames_; }
    // received() copies under the lock because Run appends from the peer thread.
    std::vector<Frame> received() const
    {
        std::lock_guard g(mutex_);
        return received_;
    }

private:
    void Run()
    {
        // A single Decoder is kept for the whole run, so a frame split over several reads is still
        // put back together.
        Decoder d;
        while (!stop_) {
            pollfd p{line_.master(), POLLIN, 0};
            // The 20 ms wait lets the loop see stop_; a timeout or a poll error simply starts the
            // next round.
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[256];
            // A failed read gives -1, and the byte loop then does nothing.
            ssize_t n = ::read(line_.master(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                std::optional<Event> ev = d.Feed(buf[i]);
                // Only finished frames and acknowledgements reach the handler; every other decoder
                // event is dropped.
                if (ev && (ev->kind == Event::Frame || ev->kind == Event::Ack)) {
                    if (ev->kind == Event::Ack) {
                        // An acknowledgement is passed on as a type-0 frame carrying the
                        // acknowledged seq, as Handler promises; it is neither counted nor
                        // recorded.
                        ev->frame.type = FrameType(0);
                        ev->frame.seq = ev->seq;
                    } else {
                        ++frames_;
                        std::lock_guard g(mutex_);
                        received_.push_back(ev->frame);
                    }
                    // Whatever the handler returns is written back to the line as it is; an empty
                    // reply means staying silent.
                    std::vector<uint8_t> out = handler_(ev->frame);
                    if (!out.empty()) ::write(line_.master(), out.data(), out.size());
                }
            }
        }
    }

    Handler handler_;
    PseudoTerminal line_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    // mutex_ guards received_; frames_ is atomic because the test thread reads it while Run
    // updates it.
    mutable std::mutex mutex_;
    std::vector<Frame> received_;
};

// Routes COM5 to a peer's pseudo-terminal through DRUVEL_COM5 and closes the port after each test.
class KuvalinTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("DRUVEL_COM5"); }
    void TearDown() override
    {
        UnInitializePort();
        ::unsetenv("DRUVEL_COM5");
    }
    // This must be called before InitializePort(5, ...) so that the port opens the peer's
    // terminal.
    void Use(const Peer& peer) { ::setenv("DRUVEL_COM5", peer.path().c_str(), 1); }
    uint8_t answer[256];
    uint8_t spare[256] = {};
};

// One Data frame that is not marked "more", with the seq of the frame it answers.
std::vector<uint8_t> DataAnswer(const Frame& f, std::vector<uint8_t> data)
{
    return EncodeFrame(FrameType::Data, false, f.seq, data);
}

}  // namespace

// COM n maps to /dev/ttyS(n-1), so 1 gives ttyS0 and 9 gives ttyS8; numbers outside 1..9 give an
// empty path.
TEST(KuvalinPorts, ComNumbersMapToSerialDevicesUnlessOverridden)
{
    ::unsetenv("DRUVEL_COM1");
    ::unsetenv("DRUVEL_COM9");
    EXPECT_EQ(ComDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(ComDevicePath(9), "/dev/ttyS8");
    EXPECT_EQ(ComDevicePath(0), "");
    EXPECT_EQ(ComDevicePath(10), "");
    ::setenv("DRUVEL_COM9", "/dev/ttyUSB0", 1);
    EXPECT_EQ(ComDevicePath(9), "/dev/ttyUSB0");
    ::setenv("DRUVEL_COM9", "relative/path", 1);  // only an absolute path stands in
    EXPECT_EQ(ComDevicePath(9), "/dev/ttyS8");
    ::unsetenv("DRUVEL_COM9");
}

TEST_F(KuvalinTest, InitializePortRefusesBadArgumentsAndMissingDevices)
{
    EXPECT_EQ(InitializePort(0, 9600, 5, 5), KUVALIN_BAD_ARGUMENT);
    EXPECT_EQ(InitializePort(10, 9600, 5, 5), KUVALIN_BAD_ARGUMENT);
    ::setenv("DRUVEL_COM5", "/dev/null", 1);
    EXPECT_EQ(InitializePort(5, 9600, 5, 5), KUVALIN_NOT_SERIAL);
    ::setenv("DRUVEL_COM5", "/nonexistent/tty", 1);
    EXPECT_EQ(InitializePort(5, 9600, 5, 5), KUVALIN_CANNOT_OPEN);
    // After a failed open, an exchange ends in a send timeout and channel selection returns 0.
    EXPECT_EQ(RSSequence(kCmdIdentify, 4, 0, answer, spare), kStatusSendTimeout);  // nothing open
    EXPECT_EQ(UstawKanal(1), 0);
}

TEST_F(KuvalinTest, SetsTheLineUpRawAtTheChosenSpeed)
{
    Peer peer([](const Frame&) { return std::vector<uint8_t>{}; });
    Use(peer);
    ASSERT_EQ(InitializePort(5, 19200, 5, 5), 0);
    // The settings are read back through a second descriptor on the same terminal.
    int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY);
    termios t {};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), tcflag_t(0));
    EXPECT_EQ(t.c_oflag & OPOST, tcflag_t(0));
}

// The command goes out as its byte, kAnyRegister, then as many bytes of spare as the third
// argument says; the second argument is the answer length expected.
TEST_F(KuvalinTest, OneExchangeSendsTheCommandAndItsParametersAndReturnsTheAnswer)
{
    Peer peer([](const Frame& f) { return DataAnswer(f, {'k', 2, 0xFF, 0x01}); });
    Use(peer);
    ASSERT_EQ(InitializePort(5, 9600, 5, 5), 0);
    spare[0] = 0x0D;
    spare[1] = 0x0A;
    // Filling with 0xEE shows that the bytes after the 4-byte answer are zeroed rather than left
    // alone.
    std::fill(answer, answer + 256, 0xEE);
    ASSERT_EQ(RSSequence(kCmdIdentify, 4, 2, answer, spare), 0);
    EXPECT_EQ(answer[0], 'k');
    EXPECT_EQ(answer[1], 2);
    EXPECT_EQ(answer[4], 0);  // the rest of the buffer is cleared
    std::vector<Frame> got = peer.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, FrameType::Command);
    EXPECT_EQ(got[0].payload, (std::vector<uint8_t>{kCmdIdentify, kAnyRegister, 0x0D, 0x0A}));
    // An answer of another length than expected is a bad answer; 0 takes any length.
    EXPECT_EQ(RSSequence(kCmdNumber, 3, 0, answer, spare), kStatusBadAnswer);
    EXPECT_EQ(RSSequence(kCmdNumber, 0, 0, answer, spare), 0);
}

TEST_F(KuvalinTest, NeverWritesPastTheAnswerBufferWhateverTheDeviceSends)
{
    // 4000 bytes in one block; blocks of 200 bytes marked "more"; full blocks that never end.
    Peer peer([](const Frame& f) {
        // payload[0] is the command byte: command 1 gets 4000 bytes in a single frame.
        if (f.type == FrameType::Command && f.payload[0] == 1) return DataAnswer(f, std::vector<uint8_t>(4000, 0x5A));
        // Command 2 gets 200-byte blocks marked "more"; command 3, and every acknowledgement, gets
        // full kMaxPayload blocks, all marked "more".
        std::vector<uint8_t> block(f.type == FrameType::Command && f.payload[0] == 2 ? 200 : kMaxPayload, 0x33);
        // The first block carries the command's seq, and each later block the acknowledged seq
        // plus one.
        uint8_t seq = f.type == FrameType::Command ? f.seq : uint8_t(f.seq + 1);
        return EncodeFrame(FrameType::Data, true, seq, block);
    });
    Use(peer);
    ASSERT_EQ(InitializePort(5, 9600, 2, 2), 0);
    // guard follows answer directly, so any overrun of the 256 bytes would change its 0xC3
    // filling.
    struct Guarded {
        uint8_t answer[256];
        uint8_t guard[64];
    } g;
    std::fill(g.guard, g.guard + 64, 0xC3);
    EXPECT_EQ(RSSequence(1, 0, 0, g.answer, spare), kStatusBadAnswer);
    EXPECT_EQ(RSSequence(2, 0, 0, g.answer, spare), kStatusBadAnswer);  // blocks marked "more" are full ones
    EXPECT_EQ(RSSequence(3, 0, 0, g.answer, spare), kStatusBadAnswer);
    for (uint8_t b : g.guard) ASSERT_EQ(b, 0xC3);
}

TEST_F(KuvalinTest, RegisterStatusesComeBackAsMessageCodes)
{
    uint8_t raw = 0;
    // Each exchange is answered with one byte taken from raw; when raw is 0xFF the frame is of
    // unknown type instead of Status.
    Peer peer([&raw](const Frame& f) {
        std::vector<uint8_t> p{raw};
        return EncodeFrame(raw == 0xFF ? FrameType::Unknown : FrameType::Status, false, f.seq, p);
    });
    Use(peer);
    ASSERT_EQ(InitializePort(5, 9600, 5, 5), 0);
    // Pairs of raw byte sent and code RSSequence must return.
    for (auto [r, code] : {std::pair{26, 101}, {42, 202}, {63, 211}, {154, 101}, {51, 255}, {229, 229}, {0xFF, 25}}) {
        raw = uint8_t(r);
        EXPECT_EQ(RSSequence(0x20, 0, 0, answer, spare), code) << r;
    }
}

TEST_F(KuvalinTest, ASilentLineIsASendTimeoutAfterTheRepeats)
{
    Peer peer([](const Frame&) { return std::vector<uint8_t>{}; });
    Use(peer);
    ASSERT_EQ(InitializePort(5, 19200, 1, 1), 0);
    auto start = Clock::now();
    EXPECT_EQ(RSSequence(kCmdIdentify, 4, 0, answer, spare), kStatusSendTimeout);
    auto took = Clock::now() - start;
    // The peer records one frame per attempt, so the count must equal kAttempts.
    EXPECT_EQ(peer.frames(), kAttempts);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST_F(KuvalinTest, ChannelSelectionNeedsTheMultiplexersConfirmation)
{
    Peer peer([](const Frame& f) {
        // Only Mux frames are echoed back as confirmation, and a request for channel 3 gets no
        // reply.
        if (f.type != FrameType::Mux || f.payload.at(0) == 3) return std::vector<uint8_t>{};
        return EncodeFrame(FrameType::Mux, false, f.seq, f.payload);
    });
    Use(peer);
    ASSERT_EQ(InitializePort(5, 9600, 1, 1), 0);
    // A confirmed channel is returned as its number.
    EXPECT_EQ(UstawKanal(2), 2);
    EXPECT_EQ(UstawKanal(3), 0);  // no confirmation
    EXPECT_EQ(UstawKanal(5), 0);  // no such channel: nothing is sent
    EXPECT_EQ(UstawKanal(0), 0);
}
