// The computer's side of the line protocol, through the register libraries, against a register
// that answers as each test scripts it: stale and repeated blocks, damaged answers and what
// follows them, noise that never ends, answers longer than the register can hold, and answers of
// the wrong kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "libs/protocol/frame.h"
#include "libs/protocol/register_cmd.h"
#include "libs/protocol/serial.h"
#include "link/libtext.h"
#include "ground/kuvalin.h"
#include "ground/virno.h"
#include "ground/register_status.h"
#include "support/helpers.h"
#include "support/pty.h"

using namespace lineproto;
using namespace std::chrono_literals;

namespace {

// What the scripted register has heard: a command frame, or the acknowledgement of a block.
struct Heard {
    bool ack = false;
    uint8_t seq = 0;
    int command = 0;  // how many command frames came before this one (0 for the first)
    std::vector<uint8_t> payload;
};

// The far end of a pseudo-terminal that answers what it hears with the bytes its script gives,
// and sends noise for as long as it is told to.
class ScriptedRegister {
public:
    using Script = std::function<std::vector<uint8_t>(const Heard&)>;

    explicit ScriptedRegister(Script script) : script_(std::move(script))
    {
        ::setenv("DRUVEL_COM5", line_.path().c_str(), 1);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedRegister()
    {
        stop_ = true;
        thread_.join();
        ::unsetenv("DRUVEL_COM5");
    }
    int commands() const { return commands_; }
    int acks() const { return acks_; }
    // Noise bytes, a few milliseconds apart, for the time given.
    void Noise(std::chrono::milliseconds length) { noiseUntil_ = (Clock::now() + length).time_since_epoch().count(); }

private:
    void Run()
    {
        Decoder decoder;
        while (!stop_) {
            pollfd p{line_.master(), POLLIN, 0};
            bool noisy = Clock::now().time_since_epoch().count() < noiseUntil_;
            if (::poll(&p, 1, noisy ? 2 : 10) < 0) continue;
            if (noisy) {
                const uint8_t noise = 0x55;
                (void)!::write(line_.master(), &noise, 1);
            }
            if (!(p.revents & POLLIN)) continue;
            uint8_t buf[512];
            ssize_t n = ::read(line_.master(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                for (std::optional<Event> ev = decoder.Feed(buf[i]); ev; ev = decoder.Drain()) Hear(*ev);
        }
    }
    void Hear(const Event& ev)
    {
        Heard h;
        if (ev.kind == Event::Ack) {
            h.ack = true;
            h.seq = ev.seq;
            ++acks_;
        } else if (ev.kind == Event::Frame && ev.frame.type == FrameType::Command) {
            h.seq = ev.frame.seq;
            h.payload = ev.frame.payload;
            h.command = commands_++;
        } else {
            return;
        }
        std::vector<uint8_t> out = script_(h);
        for (size_t done = 0; done < out.size() && !stop_;) {
            ssize_t w = ::write(line_.master(), out.data() + done, out.size() - done);
            if (w > 0) {
                done += size_t(w);
            } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{line_.master(), POLLOUT, 0};
                ::poll(&p, 1, 10);
            } else {
                break;
            }
        }
    }

    Script script_;
    // Not blocking: an answer nobody reads any more must not hold the script's thread.
    PseudoTerminal line_{O_NONBLOCK};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> commands_{0}, acks_{0};
    std::atomic<Clock::rep> noiseUntil_{0};
};

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Data(uint8_t seq, std::vector<uint8_t> payload, bool more = false)
{
    return EncodeFrame(FrameType::Data, more, seq, payload);
}

const std::vector<uint8_t> kIdentity{'k', 2, 0xFF, 0x01};
const std::vector<uint8_t> kStaleIdentity{'h', 1, 0x10, 0x00};

// The serial-port library on COM5: 19200 baud, time-outs of a tenth of a second.
class KuvalinAgainstScript : public ::testing::Test {
protected:
    void Open() { ASSERT_EQ(InitializePort(5, 19200, 1, 1), 0); }
    void TearDown() override { UnInitializePort(); }
    uint8_t Identify() { return RSSequence(kCmdIdentify, 4, 0, answer, spare); }
    std::vector<uint8_t> Answered(size_t n) const { return {answer, answer + n}; }

    uint8_t answer[256] = {};
    uint8_t spare[256] = {};
};

// The register-command library with register 1 on COM5 at the same speed and time-outs.
class VirnoAgainstScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAll("KONFIG.TXT", "$1\tcom5:19200:mux0:1\t1\r\n");
        WriteAll("123.@#$", "#1\r\n#\r\n#\r\n");
    }
    uint8_t Goods() { return __TowarMax(Buf("123.@#$").data(), Buf("towary.txt").data()); }
    uint8_t Payments() { return __OPlat(Buf("123.@#$").data(), Buf("plat.txt").data()); }
    uint8_t ReadKeys() { return __ODefKlaw(Buf("123.@#$").data(), Buf("klawisz.txt").data()); }

    TempFolder folder;
};

}  // namespace

// An answer to an earlier command (another sequence number) is no answer to this one: the command
// is repeated and the register's real answer taken.
TEST_F(KuvalinAgainstScript, AStaleAnswerIsNotTakenForTheAnswerToTheCommand)
{
    ScriptedRegister reg([](const Heard& h) {
        return h.command == 0 ? Data(uint8_t(h.seq - 1), kStaleIdentity) : Data(h.seq, kIdentity);
    });
    Open();
    ASSERT_EQ(Identify(), 0);
    EXPECT_EQ(Answered(4), kIdentity);
    EXPECT_EQ(reg.commands(), 2);
}

// A block sent again in place of the next one (the register did not hear our acknowledgement)
// is not taken twice: the next block is asked for again.
TEST_F(VirnoAgainstScript, ABlockSentAgainIsNotTakenForTheNextOne)
{
    std::vector<std::string> names;
    for (int plu = 1; plu <= 300; ++plu) names.push_back("TOWAR " + std::to_string(plu));
    const std::vector<uint8_t> all = EncodeNames(names, kGoodsNameWidth);
    const std::vector<uint8_t> first(all.begin(), all.begin() + kMaxPayload), second(all.begin() + kMaxPayload, all.end());
    uint8_t base = 0;
    ScriptedRegister reg([&](const Heard& h) {
        if (!h.ack) {
            base = h.seq;
            return Data(base, first, true);
        }
        // The first acknowledgement gets the first block once more.
        return reg.acks() == 1 ? Data(base, first, true) : Data(uint8_t(base + 1), second);
    });
    ASSERT_EQ(Goods(), 0);
    std::string towary = ReadAll("towary.txt");
    EXPECT_EQ(std::count(towary.begin(), towary.end(), '\n'), 303);
    EXPECT_NE(towary.find("\r\n$1\tTOWAR 1\r\n"), std::string::npos);
    EXPECT_TRUE(towary.ends_with("\r\n$300\tTOWAR 300\r\n"));
}

// What follows a damaged answer before the line falls quiet is the rest of it, never the answer to
// the repeated command, however much it looks like one.
TEST_F(KuvalinAgainstScript, WhatFollowsADamagedAnswerIsLetPassBeforeTheCommandIsRepeated)
{
    ScriptedRegister reg([](const Heard& h) {
        if (h.command > 0) return Data(h.seq, kIdentity);
        std::vector<uint8_t> damaged = Data(h.seq, kIdentity);
        damaged.back() ^= 0x5A;
        return damaged + Data(h.seq, kStaleIdentity);
    });
    Open();
    ASSERT_EQ(Identify(), 0);
    EXPECT_EQ(Answered(4), kIdentity);
    EXPECT_EQ(reg.commands(), 2);
}

// A start byte of noise right before the answer makes a header that fails its check; the answer's
// own start byte among the bytes taken for that header still begins the answer.
TEST_F(KuvalinAgainstScript, ADamagedHeaderDoesNotSwallowTheAnswerThatBeginsInsideIt)
{
    ScriptedRegister reg([](const Heard& h) { return std::vector<uint8_t>{kSoh, 0x70} + Data(h.seq, kIdentity); });
    Open();
    ASSERT_EQ(Identify(), 0);
    EXPECT_EQ(Answered(4), kIdentity);
    EXPECT_EQ(reg.commands(), 1);  // taken at once, not after a repeat
}

// Noise that never stops (no start byte in it) cannot hold an exchange: each try has its time.
TEST_F(KuvalinAgainstScript, NoiseThatNeverStopsEndsTheExchangeAfterItsTries)
{
    ScriptedRegister reg([&](const Heard&) {
        reg.Noise(5s);
        return std::vector<uint8_t>{};
    });
    Open();
    auto start = Clock::now();
    EXPECT_EQ(Identify(), kStatusReceiveTimeout);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(reg.commands(), 3);
    reg.Noise(0ms);
}

// A device that answers every command and every acknowledgement with a full block marked "more":
// each read stops at the longest answer the register can give (three blocks of goods names, one
// block for the payment names and for the keys), with the status of a bad answer.
TEST_F(VirnoAgainstScript, ADeviceThatNeverStopsAnsweringIsGivenUpAtTheLongestAnswerOfEachRead)
{
    std::atomic<int> blocks{0};
    ScriptedRegister reg([&](const Heard& h) {
        ++blocks;
        return Data(uint8_t(h.ack ? h.seq + 1 : h.seq), std::vector<uint8_t>(kMaxPayload, 0x41), true);
    });
    struct Case {
        const char* output;
        std::function<uint8_t()> read;
        int blocks;
    } cases[] = {{"towary.txt", [&] { return Goods(); }, 3},
                 {"plat.txt", [&] { return Payments(); }, 1},
                 {"klawisz.txt", [&] { return ReadKeys(); }, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        WriteAll(c.output, "old");
        blocks = 0;
        EXPECT_EQ(c.read(), kStatusBadAnswer);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(ReadAll(c.output), "old");
    }
}

// A header that announces more than the answer can hold is given up at once, without waiting for
// the bytes it announces.
TEST_F(VirnoAgainstScript, AHeaderAnnouncingTooLongAnAnswerIsABadAnswerAtOnce)
{
    ScriptedRegister reg([](const Heard& h) {
        std::vector<uint8_t> frame = Data(h.seq, std::vector<uint8_t>(300, 0x41));
        frame.resize(kHeaderSize);  // the rest never comes
        return frame;
    });
    WriteAll("plat.txt", "old");
    EXPECT_EQ(Payments(), kStatusBadAnswer);
    EXPECT_EQ(reg.commands(), 1);
    EXPECT_EQ(ReadAll("plat.txt"), "old");
}

// A write or a delete is answered with a status; data in its place is a bad answer, and the report
// says so of every key.
TEST_F(VirnoAgainstScript, DataInAnswerToAWriteOrADeleteIsABadAnswer)
{
    for (std::vector<uint8_t> data : {std::vector<uint8_t>{}, std::vector<uint8_t>{0}}) {
        ScriptedRegister reg([&](const Heard& h) { return Data(h.seq, data); });
        WriteAll("klawisz.txt", "#1\r\n#\r\n#\r\n$237\t2\t5\t\r\n$238\t0\r\n");
        EXPECT_EQ(__ZDefKlaw(Buf("klawisz.txt").data()), kStatusBadAnswer) << data.size();
        EXPECT_EQ(ReadAll("RAPORT.TXT"), "#1\r\n#RAPORT\r\n#2\r\n$237\t23\r\n$238\t23\r\n");
        WriteAll("tmp.plk", "#1\r\n#\r\n#\r\n$237\r\n");
        EXPECT_EQ(__KDefKlaw(Buf("tmp.plk").data()), kStatusBadAnswer) << data.size();
    }
}

// A write's or a delete's status is one byte and one more a record: a status of that length is
// taken, a longer one is a bad answer, however well its first bytes read.
TEST_F(VirnoAgainstScript, AStatusLongerThanOneByteARecordIsABadAnswer)
{
    const std::vector<uint8_t> refused{42, 0, 42};  // the second key's goods item is missing
    struct Case {
        std::vector<uint8_t> status;  // for two records
        uint8_t result;
        const char* report;           // what RAPORT.TXT says of the two keys
    } cases[] = {
        {{0, 0, 0}, 0, "$237\t0\r\n$238\t0\r\n"},
        {refused, 202, "$237\t0\r\n$238\t202\r\n"},
        {{0, 0, 0, 0}, kStatusBadAnswer, "$237\t23\r\n$238\t23\r\n"},
        {refused + std::vector<uint8_t>{42}, kStatusBadAnswer, "$237\t23\r\n$238\t23\r\n"},
        {std::vector<uint8_t>(300, 0), kStatusBadAnswer, "$237\t23\r\n$238\t23\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.size());
        ScriptedRegister reg([&](const Heard& h) { return EncodeFrame(FrameType::Status, false, h.seq, c.status); });
        WriteAll("klawisz.txt", "#1\r\n#\r\n#\r\n$237\t2\t5\t\r\n$238\t1\t7\t0\t0\t0\r\n");
        EXPECT_EQ(__ZDefKlaw(Buf("klawisz.txt").data()), c.result);
        EXPECT_EQ(ReadAll("RAPORT.TXT"), std::string("#1\r\n#RAPORT\r\n#2\r\n") + c.report);
        WriteAll("tmp.plk", "#1\r\n#\r\n#\r\n$237\r\n$238\r\n");
        EXPECT_EQ(__KDefKlaw(Buf("tmp.plk").data()), c.result);
        EXPECT_EQ(ReadAll("RAPORT.TXT"), std::string("#1\r\n#RAPORT\r\n#2\r\n") + c.report);
        EXPECT_EQ(reg.commands(), 2);  // a bad answer's length is seen in its header: no repeat
    }
}

// The register's key records become lines of the key-definitions file only when each kind is one
// the file knows (0 to 3).
TEST_F(VirnoAgainstScript, AKeyRecordOfAnUnknownKindIsABadAnswer)
{
    for (uint8_t kind : {uint8_t(3), uint8_t(4), uint8_t(255)}) {
        SCOPED_TRACE(int(kind));
        std::vector<uint8_t> records;
        for (uint8_t code = 1; code <= 64; ++code)
            AppendKeyRecord(records, KeyRecord{code, uint8_t(code == 20 ? kind : 0), 1, 0, 0, 100});
        ScriptedRegister reg([&](const Heard& h) { return Data(h.seq, records); });
        WriteAll("klawisz.txt", "old");
        if (kind == 3) {
            ASSERT_EQ(ReadKeys(), 0);
            EXPECT_NE(ReadAll("klawisz.txt").find("\r\n$20\t3\t1\t100\t0\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(ReadKeys(), kStatusBadAnswer);
            EXPECT_EQ(ReadAll("klawisz.txt"), "old");
        }
    }
}
