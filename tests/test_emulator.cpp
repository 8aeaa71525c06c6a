// The register emulator seen through the serial-port library: identity, number, the line's
// faults it plays on request, the multiplexer, the pacing of the line and its end with a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "libs/protocol/serial.h"
#include "platform/kuvalin.h"
#include "support/register_emulator.h"

namespace {

struct Port {
    explicit Port(int com = 1, uint16_t baud = 9600, uint16_t timeout = 1) { status = InitializePort(uint8_t(com), baud, timeout, timeout); }
    ~Port() { UnInitializePort(); }
    uint8_t status;
};

uint8_t answer[256];
uint8_t spare[256];

uint8_t Identify()
{
    return RSSequence(0xFE, 4, 0, answer, spare);
}

uint8_t Number()
{
    return RSSequence(0xC0, 3, 0, answer, spare);
}

}  // namespace

TEST(Emulator, AnOrbaIdentifiesItselfAndGivesItsNumber)
{
    RegisterEmulator reg({"--number", "7"});
    ASSERT_TRUE(reg.running());
    Port port;
    ASSERT_EQ(port.status, 0);
    ASSERT_EQ(Identify(), 0);
    EXPECT_EQ(answer[0], 'k');
    EXPECT_EQ(answer[1], 2);
    ASSERT_EQ(Number(), 0);
    EXPECT_EQ(answer[0], '0');
    EXPECT_EQ(answer[1], '7');
}

TEST(Emulator, PlaysAnotherModelOrProgramVersion)
{
    for (auto [model, letter] : {std::pair{"h", 'h'}, {"0x84", '\x84'}, {"d", 'd'}}) {
        RegisterEmulator reg({"--model", model, "--version", "1", "--number", "42", "--baud", "19200"}, 3);
        ASSERT_TRUE(reg.running());
        Port port(3, 19200);
        ASSERT_EQ(Identify(), 0);
        EXPECT_EQ(char(answer[0]), letter);
        EXPECT_EQ(answer[1], 1);
        ASSERT_EQ(Number(), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 2), "42");
    }
}

TEST(Emulator, LineFaultsGiveTheirStatuses)
{
    struct Case {
        const char* fault;
        uint8_t status;
    } cases[] = {
        {"--silent", 20},  // not one byte back
        {"--drop", 21},    // the answer stops halfway
        {"--garble", 23},  // every answer damaged
        {"--nak", 24},
    };
    for (const Case& c : cases) {
        RegisterEmulator reg({c.fault});
        ASSERT_TRUE(reg.running());
        Port port;
        EXPECT_EQ(Identify(), c.status) << c.fault;
    }
}

TEST(Emulator, TheLineComesBackAfterADroppedAnswerWithTheNextCommand)
{
    RegisterEmulator reg({"--drop"});
    Port port;
    EXPECT_EQ(Identify(), 21);
    EXPECT_EQ(Number(), 21);  // it drops every answer, but hears every command
}

TEST(Emulator, AnotherSpeedOnTheLineIsOnlyNoise)
{
    RegisterEmulator reg({"--baud", "19200"});
    Port port(1, 9600);
    EXPECT_EQ(Identify(), 21);
}

TEST(Emulator, BehindAMultiplexerOnlyItsChannelAnswers)
{
    RegisterEmulator reg({"--mux", "3"});
    Port port;
    EXPECT_EQ(Identify(), 20);  // no channel chosen yet
    EXPECT_EQ(UstawKanal(2), 2);
    EXPECT_EQ(Identify(), 20);  // nothing on channel 2
    EXPECT_EQ(UstawKanal(3), 3);
    EXPECT_EQ(Identify(), 0);
    EXPECT_EQ(UstawKanal(5), 0);
}

TEST(Emulator, WithoutAMultiplexerNoChannelIsConfirmed)
{
    RegisterEmulator reg;
    Port port;
    EXPECT_EQ(UstawKanal(1), 0);
    EXPECT_EQ(Identify(), 0);
}

TEST(Emulator, PacesItsAnswersAtTheLineSpeed)
{
    // The identification is 16 bytes out and 12 back; the goods list is some 9 KB at 19200
    // baud, about 5 s, too long for a test: a status answer shows the pacing well enough.
    RegisterEmulator reg({"--pace", "--baud", "9600", "--status", "42"});
    Port port(1, 9600, 5);
    auto start = lineproto::Clock::now();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(RSSequence(0x20, 0, 0, answer, spare), 202);
    auto took = lineproto::Clock::now() - start;
    // 10 exchanges of 10 bytes out and 9 back: 190 bytes, 10 bits each at 9600 baud.
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

// Told to watch a descriptor, the emulator runs while anything can still write to it, whatever
// comes through, and ends at its end of file: a pipe whose last writer (the program run against
// it) has ended. A descriptor that is not open is a bad option.
TEST(Emulator, EndsWhenTheDescriptorItWatchesReachesItsEnd)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Only the read end goes to the emulator; the write end stays this process's own.
    ASSERT_EQ(::fcntl(fds[0], F_SETFD, 0), 0);
    RegisterEmulator reg({"--until-eof", std::to_string(fds[0])});
    ::close(fds[0]);
    ASSERT_TRUE(reg.running());
    {
        Port port;
        ASSERT_EQ(Identify(), 0);
        ASSERT_EQ(::write(fds[1], "x\n", 2), 2);
        EXPECT_FALSE(reg.Ended(300));
        EXPECT_EQ(Identify(), 0);
    }
    ::close(fds[1]);
    EXPECT_TRUE(reg.Ended(3000));
    EXPECT_FALSE(std::filesystem::exists(reg.folder() + "/link"));  // its link file goes with it

    RegisterEmulator notOpen({"--until-eof", "1000"});
    EXPECT_FALSE(notOpen.running());
}
