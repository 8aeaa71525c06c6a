// The register emulator seen through the serial-port library: identity, number, the line's
// faults it plays on request, the multiplexer, the pacing of the line and its end with a pipe;
// how it saves its key memory and its link file.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "libs/protocol/register_cmd.h"
#include "libs/protocol/serial.h"
#include "ground/register_status.h"
#include "support/helpers.h"
#include "ground/kuvalin.h"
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
    return RSSequence(lineproto::kCmdIdentify, 4, 0, answer, spare);
}

uint8_t Number()
{
    return RSSequence(lineproto::kCmdNumber, 3, 0, answer, spare);
}

uint8_t ClearKey(uint8_t code)
{
    uint8_t params[256] = {code};
    return RSSequence(lineproto::kCmdClearKeys, 0, 1, answer, params);
}

namespace fs = std::filesystem;

// The emulator started by hand on a link file and a key memory the test has laid out, with at
// most fileBlocks blocks of 512 bytes for any file it writes (-1: no limit); COM1 names its line.
class HandRun {
public:
    HandRun(const fs::path& link, const fs::path& state, int fileBlocks = -1)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        std::string limit = fileBlocks < 0 ? "unlimited" : std::to_string(fileBlocks);
        // A write past the limit fails with EFBIG instead of ending the emulator.
        std::vector<std::string> args{"/bin/sh", "-c", "ulimit -f " + limit + "; trap '' XFSZ; exec \"$@\"",
                                      "sh", RegisterEmulator::Program(), "--link", link, "--state", state, "--no-pace"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        errors_ = err[0];
        // The line's path comes first, before the link file is written.
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
        ::close(out[0]);
        ::setenv("DRUVEL_COM1", path_.c_str(), 1);
    }
    ~HandRun()
    {
        Stop();
        if (errors_ >= 0) ::close(errors_);
        ::unsetenv("DRUVEL_COM1");
    }
    void Stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& path() const { return path_; }
    // Its exit status once it has ended by itself, or -1 when it still runs after a while.
    int Exit()
    {
        int status = 0;
        if (pid_ <= 0 || !WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 3000)) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What it said on its error output, once it has ended (it is stopped first).
    std::string Errors()
    {
        Stop();
        std::string all;
        char buf[512];
        ssize_t n;
        while (errors_ >= 0 && (n = ::read(errors_, buf, sizeof buf)) > 0) all.append(buf, size_t(n));
        return all;
    }

private:
    int errors_ = -1;
    pid_t pid_ = -1;
    std::string path_;
};

// A fresh folder of its own, gone afterwards.
struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/druvel-emulator-files-XXXXXX";
        if (const char* dir = ::mkdtemp(pattern)) path = dir;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const char kMemoryStart[] = "# druvel-register: key definitions of register 1\r\n";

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
        {"--silent", kStatusSendTimeout},   // not one byte back
        {"--drop", kStatusReceiveTimeout},  // the answer stops halfway
        {"--garble", kStatusBadAnswer},     // every answer damaged
        {"--nak", kStatusNak},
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
    EXPECT_EQ(Identify(), kStatusReceiveTimeout);
    EXPECT_EQ(Number(), kStatusReceiveTimeout);  // it drops every answer, but hears every command
}

TEST(Emulator, AnotherSpeedOnTheLineIsOnlyNoise)
{
    RegisterEmulator reg({"--baud", "19200"});
    Port port(1, 9600);
    EXPECT_EQ(Identify(), kStatusReceiveTimeout);
}

TEST(Emulator, BehindAMultiplexerOnlyItsChannelAnswers)
{
    RegisterEmulator reg({"--mux", "3"});
    Port port;
    EXPECT_EQ(Identify(), kStatusSendTimeout);  // no channel chosen yet
    EXPECT_EQ(UstawKanal(2), 2);
    EXPECT_EQ(Identify(), kStatusSendTimeout);  // nothing on channel 2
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

// The key memory and the link file take their new content whole, through the file they are: what
// is planted at a name beside them is never written, and a link, a mode and other names of the
// file stay as they were.
TEST(Emulator, ItsFilesAreReplacedAsTheFilesTheyAre)
{
    using Plant = std::function<void(const fs::path& file)>;
    using Check = std::function<void(const fs::path& file, const std::string& content)>;
    auto victim = [](const fs::path& file) { return fs::path(file.string() + ".victim"); };
    struct Case {
        const char* what;
        Plant plant;
        Check check;
    } cases[] = {
        {"a link planted at the name with .new",
         [&](const fs::path& file) {
             WriteAll(victim(file), "not to be touched\n");
             fs::create_symlink(victim(file), file.string() + ".new");
         },
         [&](const fs::path& file, const std::string& content) {
             EXPECT_EQ(ReadAll(victim(file)), "not to be touched\n");
             EXPECT_FALSE(fs::is_symlink(file));
             EXPECT_EQ(ReadAll(file).substr(0, content.size()), content);
         }},
        {"the file is a link",
         [&](const fs::path& file) {
             WriteAll(victim(file), "old\n");
             fs::create_symlink(victim(file).filename(), file);
         },
         [&](const fs::path& file, const std::string& content) {
             EXPECT_TRUE(fs::is_symlink(file));
             EXPECT_EQ(ReadAll(victim(file)).substr(0, content.size()), content);
         }},
        {"the file is owner-only",
         [&](const fs::path& file) {
             WriteAll(file, "old\n");
             ::chmod(file.c_str(), 0600);
         },
         [&](const fs::path& file, const std::string& content) {
             struct stat st {};
             ASSERT_EQ(::stat(file.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(ReadAll(file).substr(0, content.size()), content);
         }},
        {"the file has another name",
         [&](const fs::path& file) {
             WriteAll(file, "old\n");
             fs::create_hard_link(file, victim(file));
         },
         [&](const fs::path& file, const std::string& content) {
             EXPECT_TRUE(fs::equivalent(file, victim(file)));
             EXPECT_EQ(ReadAll(victim(file)).substr(0, content.size()), content);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        ASSERT_FALSE(folder.path.empty());
        fs::path link = folder.path / "link", state = folder.path / "keys.txt";
        c.plant(link);
        c.plant(state);
        HandRun reg(link, state);
        ASSERT_FALSE(reg.path().empty());
        Port port;
        ASSERT_EQ(Identify(), 0);  // the link file is written before the line is heard
        {
            SCOPED_TRACE("the link file");
            c.check(link, reg.path() + "\n");
            EXPECT_EQ(ReadAll(link), reg.path() + "\n");
        }
        ASSERT_EQ(ClearKey(237), 0);
        {
            SCOPED_TRACE("the key memory");
            c.check(state, kMemoryStart);
            EXPECT_NE(ReadAll(state).find("\r\n$237\t0\r\n"), std::string::npos);
        }
    }
}

// A save that fails is said on the error output, in the register's answer or the emulator's exit,
// and leaves the old file as it was, with nothing beside it.
TEST(Emulator, AFailedSaveIsToldAndKeepsTheOldFile)
{
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    fs::path link = folder.path / "link", state = folder.path / "keys.txt";
    // Goods on the F keys, alone and with both Alt keys: a memory well over 512 bytes.
    std::string memory = kMemoryStart;
    for (int code : {237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254})
        memory += "$" + std::to_string(code) + "\t1\t1\t0\t0\t0\r\n";
    WriteAll(link, "old link\n");
    WriteAll(state, memory);
    auto names = [&] {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(folder.path)) all.insert(e.path().filename());
        return all;
    };
    {
        // Room for the line's path (a dozen bytes) but not for the key memory.
        HandRun reg(link, state, 1);
        ASSERT_FALSE(reg.path().empty());
        Port port;
        ASSERT_EQ(Identify(), 0);
        EXPECT_EQ(ReadAll(link), reg.path() + "\n");
        EXPECT_EQ(ClearKey(237), lineproto::RegisterStatusCode(lineproto::kRawMemoryLost));
        EXPECT_EQ(ReadAll(state), memory);
        EXPECT_NE(reg.Errors().find("cannot save the key definitions in " + state.string() + ": File too large"), std::string::npos)
            << reg.Errors();
    }
    WriteAll(link, "old link\n");
    std::set<std::string> before = names();
    HandRun reg(link, state, 0);
    ASSERT_FALSE(reg.path().empty());
    EXPECT_EQ(reg.Exit(), 1);
    EXPECT_EQ(reg.Errors(), "druvel-register: cannot write " + link.string() + ": File too large\n");
    EXPECT_EQ(ReadAll(link), "old link\n");
    EXPECT_EQ(names(), before);
}
