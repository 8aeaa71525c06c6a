// The single-instance lock of the platform and the main window's guard built on it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "editor/cCiaOnlyOne.h"
#include "platform/application.h"
#include "platform/single_instance.h"
#include "support/helpers.h"

using plat::SingleInstanceLock;
using State = SingleInstanceLock::State;

namespace {

// Guard tests set the terminate flag and clear the title, so each test resets the flag and
// restores the saved title.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::ResetTerminate();
        title_ = plat::ApplicationTitle();
    }
    void TearDown() override
    {
        plat::ResetTerminate();
        plat::SetApplicationTitle(title_);
    }
    std::string title_;
};

// The entry's own permission bits, with links not followed; 0 when lstat fails.
mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST_F(SingleInstance, OneHolderAtATimeAndTheNextAfterItLetsGo)
{
    // Locks go by name: the same name has one holder, another name is independent, and a failed
    // Acquire may be retried on the same object once the holder releases.
    SingleInstanceLock first, second, third;
    EXPECT_EQ(first.Acquire("KAVELORBA123"), State::First);
    EXPECT_EQ(second.Acquire("KAVELORBA123"), State::OtherRunning);
    EXPECT_EQ(third.Acquire("another name"), State::First);
    first.Release();
    EXPECT_EQ(second.Acquire("KAVELORBA123"), State::First);
}

TEST_F(SingleInstance, TheRunningCopyHearsTheRequestWithTheTitle)
{
    SingleInstanceLock first, second;
    std::vector<std::string> requests;
    ASSERT_EQ(first.Acquire("KAVELORBA123"), State::First);
    first.OnRaiseRequest = [&](const std::string& title) { requests.push_back(title); };
    ASSERT_EQ(second.Acquire("KAVELORBA123"), State::OtherRunning);
    // A title of 300 characters arrives cut to 255; requests arrive later, hence the wait, and in
    // the order they were sent.
    EXPECT_TRUE(second.RequestRaise("druvel-150"));
    EXPECT_TRUE(second.RequestRaise(std::string(300, 'x')));
    ASSERT_TRUE(WaitFor([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests[0], "druvel-150");
    EXPECT_EQ(requests[1], std::string(255, 'x'));
}

TEST_F(SingleInstance, ARequestChannelLeftBehindIsReplaced)
{
    std::string folder = SingleInstanceLock::PrivateFolder();
    ASSERT_FALSE(folder.empty());
    // A plain file at the channel's path must not keep the new holder from hearing requests.
    WriteAll(folder + "/KAVELORBA123.sock", "left by a copy that was killed");
    SingleInstanceLock first, second;
    int requests = 0;
    ASSERT_EQ(first.Acquire("KAVELORBA123"), State::First);
    first.OnRaiseRequest = [&](const std::string&) { ++requests; };
    ASSERT_EQ(second.Acquire("KAVELORBA123"), State::OtherRunning);
    EXPECT_TRUE(second.RequestRaise("t"));
    EXPECT_TRUE(WaitFor([&] { return requests == 1; }));
}

TEST_F(SingleInstance, WithNoneRunningThereIsNoOneToAsk)
{
    SingleInstanceLock lock;
    // Before Acquire there is no one to ask.
    EXPECT_FALSE(lock.RequestRaise("t"));
    ASSERT_EQ(lock.Acquire("KAVELORBA123"), State::First);
    EXPECT_FALSE(lock.RequestRaise("t"));  // the holder does not ask itself
}

TEST_F(SingleInstance, TheFolderIsTheUsersOwnAndPrivate)
{
    std::string folder = SingleInstanceLock::PrivateFolder();
    // Under XDG_RUNTIME_DIR, private to the user, with the lock file readable and writable by its
    // owner only.
    EXPECT_EQ(folder, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/druvel");
    EXPECT_EQ(Mode(folder), mode_t(0700));
    SingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("KAVELORBA123"), State::First);
    EXPECT_EQ(Mode(folder + "/KAVELORBA123.lock"), mode_t(0600));

    TempFolder scratch;
    std::filesystem::create_directory("open");
    ::chmod("open", 0755);
    std::filesystem::create_directory("mine");
    ::chmod("mine", 0700);
    std::filesystem::create_directory_symlink(scratch.path() / "mine", "link");
    WriteAll("file", "x");
    struct Case {
        std::string path;
        bool safe;
    } cases[] = {
        {(scratch.path() / "new").string(), true},  {(scratch.path() / "mine").string(), true},
        {(scratch.path() / "open").string(), false}, {(scratch.path() / "link").string(), false},
        {(scratch.path() / "file").string(), false}, {"relative", false},
        {"", false},
    };
    // MakePrivateFolder accepts a new path, which it creates as 0700, or an existing 0700 folder;
    // it refuses a folder open to others, a link even to a private folder, a plain file, a
    // relative path and an empty one.
    for (const Case& c : cases) EXPECT_EQ(SingleInstanceLock::MakePrivateFolder(c.path), c.safe) << c.path;
    EXPECT_EQ(Mode((scratch.path() / "new").string()), mode_t(0700));
}

TEST_F(SingleInstance, NamesBecomeFileNamesThatStayDistinct)
{
    // FileName keeps a plain name, removes slashes without colliding with the same name spelled
    // with underscores, changes "..", and caps the length at 80 while keeping long names apart.
    EXPECT_EQ(SingleInstanceLock::FileName("KAVELORBA123"), "KAVELORBA123");
    std::string path = SingleInstanceLock::FileName("/usr/bin/druvel-150");
    EXPECT_EQ(path.find('/'), std::string::npos);
    EXPECT_NE(path, SingleInstanceLock::FileName("_usr_bin_druvel-150"));
    EXPECT_NE(SingleInstanceLock::FileName(".."), "..");
    EXPECT_LE(SingleInstanceLock::FileName(std::string(500, 'a')).size(), 80u);
    EXPECT_NE(SingleInstanceLock::FileName(std::string(500, 'a')), SingleInstanceLock::FileName(std::string(501, 'a')));
}

TEST_F(SingleInstance, AGuardThatFindsAnotherCopyAsksItToComeForwardAndEndsThisOne)
{
    QWidget running;
    TCiaOnlyOne first(&running);
    first.Unique = "KAVELORBA123";
    // The first guard takes the lock, finding no other copy.
    first.Loaded();
    EXPECT_FALSE(first.OtherInstanceFound());
    EXPECT_FALSE(plat::Terminated());
    running.show();
    running.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return running.isMinimized(); }));

    TCiaOnlyOne second(nullptr);
    second.Unique = "KAVELORBA123";
    second.Loaded();
    // The second guard finds the first one's lock, sends a raise request and sets the terminate
    // flag.
    EXPECT_TRUE(second.OtherInstanceFound());
    EXPECT_TRUE(plat::Terminated());
    EXPECT_EQ(plat::ApplicationTitle(), "");  // the second copy gave its title away
    plat::SetApplicationTitle(title_);       // both copies live in this process here
    // The running copy's title is the program's own, so it comes out of the taskbar.
    EXPECT_TRUE(WaitFor([&] { return !running.isMinimized(); }));
}

TEST_F(SingleInstance, ADifferentTitleLeavesTheRunningWindowWhereItIs)
{
    QWidget running;
    TCiaOnlyOne first(&running);
    first.Unique = "KAVELORBA123";
    first.Loaded();
    running.show();
    running.showMinimized();
    SingleInstanceLock other;
    ASSERT_EQ(other.Acquire("KAVELORBA123"), State::OtherRunning);
    ASSERT_TRUE(other.RequestRaise("druvel-140"));
    // Another title is ignored: the window stays minimised through the whole wait, which is
    // expected to time out.
    EXPECT_FALSE(WaitFor([&] { return !running.isMinimized(); }, 300));
}

TEST_F(SingleInstance, TheGuardsNameLosesBlanksAndBackslashesAndDefaultsToTheExecutable)
{
    TCiaOnlyOne named(nullptr);
    named.Unique = "KAVEL ORBA\\123";
    named.Loaded();
    // Loaded turns blanks and backslashes into underscores.
    EXPECT_EQ(named.Unique, "KAVEL_ORBA_123");
    TCiaOnlyOne unnamed(nullptr);
    unnamed.Loaded();
    // With no name given, the executable's path is used, with blanks replaced.
    EXPECT_EQ(unnamed.Unique, QCoreApplication::applicationFilePath().replace(' ', '_').toStdString());
    EXPECT_FALSE(unnamed.OtherInstanceFound());
    unnamed.Destroy();
    TCiaOnlyOne again(nullptr);  // after Destroy the lock is free
    again.Unique = unnamed.Unique;
    again.Loaded();
    EXPECT_FALSE(again.OtherInstanceFound());
}
