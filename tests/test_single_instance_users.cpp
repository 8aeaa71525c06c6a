// The single-instance lock against a copy that was killed and against other users: those take a
// uid of their own (this test program started again, as root, which drops to that uid), so the
// tests that need them run only as root.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/single_instance.h"
#include "support/helpers.h"

using plat::SingleInstanceLock;
using State = SingleInstanceLock::State;
namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "KAVELORBA123";

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The role this process plays when a test has started it again.
std::string Role()
{
    return Env("DRUVEL_LOCK_ROLE");
}

// Becomes the user of the uid in DRUVEL_LOCK_UID, for good.
bool BecomeOtherUser()
{
    uid_t uid = uid_t(std::stoul(Env("DRUVEL_LOCK_UID")));
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(uid)) == 0 && ::setuid(uid) == 0 && ::geteuid() == uid;
}

// Starts this test program again in a role, with extra environment.
void StartAs(QProcess& process, const char* role, const char* test, const std::vector<std::pair<QString, QString>>& env = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DRUVEL_LOCK_ROLE"), QString::fromLatin1(role));
    for (const auto& [k, v] : env) e.insert(k, v);
    process.setProcessEnvironment(e);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
}

bool Finished(QProcess& p, int ms = 20000)
{
    return WaitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
}

// Uids that no account of the machine uses, one pair per run of this program.
uid_t UnusedUid(int n)
{
    return uid_t(3900000000u + unsigned(::getpid() % 100000) * 4 + unsigned(n));
}

bool Reaches(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// A second copy of this user finds the first, and its request reaches it.
void ExpectOneCopyAtATime()
{
    SingleInstanceLock first, second;
    ASSERT_EQ(first.Acquire(kName), State::First);
    std::string heard;
    first.OnRaiseRequest = [&](const std::string& title) { heard = title; };
    ASSERT_EQ(second.Acquire(kName), State::OtherRunning);
    EXPECT_TRUE(second.RequestRaise("druvel-150"));
    EXPECT_TRUE(WaitFor([&] { return heard == "druvel-150"; }));
}

}  // namespace

TEST(LockAfterAKill, TheNextCopyIsTheFirstAtOnceAndAnswersRequests)
{
    if (Role() == "holder") {
        SingleInstanceLock lock;
        ASSERT_EQ(lock.Acquire(kName), State::First);
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    if (!Role().empty()) GTEST_SKIP();
    QProcess holder;
    StartAs(holder, "holder", "LockAfterAKill.*");
    ASSERT_TRUE(WaitFor([&] {
        holder.waitForReadyRead(20);
        return holder.readAll().contains("holding") || holder.state() == QProcess::NotRunning;
    }, 20000));
    {
        SingleInstanceLock probe;
        ASSERT_EQ(probe.Acquire(kName), State::OtherRunning);
    }
    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));

    // No wait and no retry: the kernel let go of the lock with the process, and the request
    // channel the holder left behind is replaced.
    ExpectOneCopyAtATime();
}

// Another user took /tmp/druvel-<uid> before this user's first copy, as a folder of theirs open to
// all, or as a link to one: this user's copies still find each other, in a folder of their own.
TEST(LockOfAnotherUser, ANameTakenInTmpDoesNotUndoTheLock)
{
    if (Role() == "squatted") {
        ASSERT_TRUE(BecomeOtherUser());
        std::string folder = SingleInstanceLock::PrivateFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.rfind(Env("HOME") + "/", 0), 0u) << folder;
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ExpectOneCopyAtATime();
        // Nothing of this user's lands in the taken folder.
        EXPECT_TRUE(fs::is_empty(Env("DRUVEL_LOCK_TAKEN")));
        return;
    }
    if (!Role().empty()) GTEST_SKIP();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play other users";
    const uid_t user = UnusedUid(0), squatter = UnusedUid(1);
    const std::string taken = "/tmp/druvel-" + std::to_string(user);
    const std::string theirs = "/tmp/druvel-test-theirs-" + std::to_string(squatter);
    TempFolder scratch;
    const std::string home = (scratch.path() / "home").string();
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), user, gid_t(user)), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);

    for (bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link" : "a folder");
        std::error_code ec;
        fs::remove_all(taken, ec);
        fs::remove_all(theirs, ec);
        fs::create_directory(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), squatter, gid_t(squatter)), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
        if (asLink) {
            ASSERT_EQ(::symlink(theirs.c_str(), taken.c_str()), 0);
            ASSERT_EQ(::lchown(taken.c_str(), squatter, gid_t(squatter)), 0);
        } else {
            fs::create_directory(taken);
            ASSERT_EQ(::chown(taken.c_str(), squatter, gid_t(squatter)), 0);
            ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
        }
        QProcess copy;
        StartAs(copy, "squatted", "LockOfAnotherUser.ANameTakenInTmpDoesNotUndoTheLock",
                {{"DRUVEL_LOCK_UID", QString::number(user)},
                 {"HOME", QString::fromStdString(home)},
                 {"XDG_CACHE_HOME", QString()},
                 {"DRUVEL_LOCK_TAKEN", QString::fromStdString(taken)}});
        ASSERT_TRUE(Finished(copy));
        EXPECT_EQ(copy.exitCode(), 0) << copy.readAll().toStdString();
        fs::remove_all(taken, ec);
        fs::remove_all(theirs, ec);
    }
}

// Another user, while this user's copy holds the lock, tries to take its place: to open, remove
// or replace the lock file and the request socket, or to put files of their own beside them.
// Nothing of it works, and the lock goes on as before.
TEST(LockOfAnotherUser, CannotReplaceTheLockOrItsSocket)
{
    if (Role() == "intruder") {
        ASSERT_TRUE(BecomeOtherUser());
        const std::string folder = Env("DRUVEL_LOCK_FOLDER");
        const std::string lock = folder + "/" + kName + ".lock", socket = folder + "/" + kName + ".sock";
        EXPECT_LT(::open(lock.c_str(), O_RDWR), 0);
        EXPECT_LT(::open(lock.c_str(), O_RDONLY), 0);
        EXPECT_NE(::unlink(lock.c_str()), 0);
        EXPECT_NE(::unlink(socket.c_str()), 0);
        EXPECT_NE(::rename(socket.c_str(), (folder + "/old.sock").c_str()), 0);
        EXPECT_LT(::open((folder + "/mine").c_str(), O_CREAT | O_WRONLY, 0666), 0);
        EXPECT_NE(::mkdir((folder + "/mine.d").c_str(), 0777), 0);
        EXPECT_FALSE(Reaches(socket));
        // Their own copy runs, in their own folder.
        SingleInstanceLock own;
        EXPECT_EQ(own.Acquire(kName), State::First);
        EXPECT_NE(SingleInstanceLock::PrivateFolder(), folder);
        std::string ownFolder = SingleInstanceLock::PrivateFolder();
        own.Release();
        fs::remove_all(ownFolder);
        return;
    }
    if (!Role().empty()) GTEST_SKIP();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    SingleInstanceLock running;
    ASSERT_EQ(running.Acquire(kName), State::First);
    int requests = 0;
    running.OnRaiseRequest = [&](const std::string&) { ++requests; };
    const std::string folder = SingleInstanceLock::PrivateFolder();

    QProcess intruder;
    StartAs(intruder, "intruder", "LockOfAnotherUser.CannotReplaceTheLockOrItsSocket",
            {{"DRUVEL_LOCK_UID", QString::number(UnusedUid(2))}, {"DRUVEL_LOCK_FOLDER", QString::fromStdString(folder)}});
    ASSERT_TRUE(Finished(intruder));
    EXPECT_EQ(intruder.exitCode(), 0) << intruder.readAll().toStdString();
    EXPECT_EQ(requests, 0);

    SingleInstanceLock second;
    EXPECT_EQ(second.Acquire(kName), State::OtherRunning);
    EXPECT_TRUE(second.RequestRaise("t"));
    EXPECT_TRUE(WaitFor([&] { return requests == 1; }));
}
