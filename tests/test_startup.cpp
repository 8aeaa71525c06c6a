// The program block: one run from start-up to the end, a second copy started while one runs, a
// copy started after the running one was killed, and a copy of another user.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "editor/Program.h"
#include "editor/Unit3.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/single_instance.h"
#include "platform/textfile.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

namespace {

// The role this process plays when a test has started it as another copy of the program.
std::string Role()
{
    // Empty when the variable is unset, which marks the process the test runner started itself;
    // every test checks this to choose between its main body, a copy's role, or a skip.
    const char* role = std::getenv("DRUVEL_TEST_ROLE");
    return role ? role : "";
}

// Starts this test program again, running the same test in another role.
void StartCopy(QProcess& process, const char* role, const char* test)
{
    // The copy inherits this process's whole environment, so it sees the same home and runtime
    // settings and looks for the same lock; only the role variable is added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRUVEL_TEST_ROLE"), QString::fromLatin1(role));
    process.setProcessEnvironment(env);
    // Merged channels let a test read the copy's gtest output and its printed lines from one
    // stream, either while it runs or after it exits.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The gtest filter limits the copy to the one named test, which then takes the branch for its
    // role.
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
}

// Counts the windows that are shown.
struct WindowsShown : QObject {
    int count = 0;
    // A filter on the application object sees events of every object, so windows created inside
    // RunProgram are counted; the destructor removes it so later tests are not counted.
    WindowsShown() { qApp->installEventFilter(this); }
    ~WindowsShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) ++count;
        // Returning false lets the Show event reach the widget, so the filter only observes.
        return false;
    }
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before and after each test so that the termination state of an earlier run cannot
        // carry into this one.
        plat::ResetTerminate();
        deadline_.setSingleShot(true);
        // Only Deadline() starts the timer; on timeout it records a failure and closes the main
        // window if it still exists, which ends the message loop so the test returns instead of
        // hanging.
        QObject::connect(&deadline_, &QTimer::timeout, [] {
            ADD_FAILURE() << "the run did not end";
            if (Form3) Form3->Close();
        });
    }
    void TearDown() override { plat::ResetTerminate(); }
    // Ends the message loop of a run that would not end by itself.
    void Deadline() { deadline_.start(30000); }

    TempFolder folder;
    QTimer deadline_;
};

}  // namespace

TEST_F(Startup, ARunShowsTheWindowThenLoadsOnceThenRunsTheLoopUntilTheWindowCloses)
{
    if (!Role().empty()) GTEST_SKIP();
    ScopedModal modal;
    WindowsShown shown;
    int loads = 0;
    bool windowShownDuringLoad = false, dialogHidden = false, loopRan = false;
    // RunProgram gets the start-up load as a callback; the checks inside it prove the order:
    // window already visible, dialog created but hidden, and StartupLoadPending cleared before the
    // load runs.
    int result = RunProgram([&] {
        ++loads;
        windowShownDuringLoad = Form3 && Form3->isVisible();
        dialogHidden = OknoKomunik && !OknoKomunik->isVisible();
        EXPECT_FALSE(StartupLoadPending);
        // A zero-length timer fires only once the message loop handles events, so loopRan shows
        // that the loop ran after the load; closing Form3 there ends the run.
        QTimer::singleShot(0, qApp, [&] {
            loopRan = true;
            Form3->Close();
        });
        Deadline();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(windowShownDuringLoad);
    EXPECT_TRUE(dialogHidden);
    EXPECT_TRUE(loopRan);
    // One window is shown over the whole run: the main window, not the dialog.
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(plat::Hints().pauseMs, 10);
    EXPECT_EQ(plat::Hints().hidePauseMs, 1000);
    // Both globals are null after the run, so RunProgram clears them before it returns.
    EXPECT_EQ(Form3, nullptr);
    EXPECT_EQ(OknoKomunik, nullptr);
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(Startup, AnExceptionOutOfTheStartUpLoadAsksAsAnyOtherAndYesEndsBeforeTheLoop)
{
    if (!Role().empty()) GTEST_SKIP();
    // No first, then Yes: after No the run goes on to its loop, after Yes it ends before the loop,
    // so the timer never fires and loopRan stays false.
    for (plat::MsgAnswer answer : {plat::MsgAnswer::No, plat::MsgAnswer::Yes}) {
        // Reset at the start of each round so the first round's answer cannot affect the second.
        plat::ResetTerminate();
        ScopedModal modal;
        modal->answers.push_back(answer);
        bool loopRan = false;
        RunProgram([&] {
            QTimer::singleShot(0, qApp, [&] {
                loopRan = true;
                if (Form3) Form3->Close();
            });
            Deadline();
            // Thrown after the timer and the deadline are set, so after a No the loop still has a
            // way to end.
            throw plat::IOError("cannot read \"towary.txt\"");
        });
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
        EXPECT_EQ(modal->messages[0].text, A("Wystąpił wyjątek: \rcannot read \"towary.txt\"\r"
                                             "Aplikacja może pracować niestabilnie.\rCzy zakończyć program?"));
        EXPECT_EQ(loopRan, answer == plat::MsgAnswer::No);
        // Processing events here runs a timer left queued by a run that ended before its loop
        // while loopRan is still in scope; Form3 is null by then, which the check in that lambda
        // allows for.
        QCoreApplication::processEvents();  // the timer of a run that ended before its loop
    }
}

TEST_F(Startup, ASecondCopyEndsWithoutAWindowAndBringsTheFirstForward)
{
    // As the second copy, RunProgram must return 0 without calling the load, showing a window,
    // message or form, or creating the dialog.
    if (Role() == "second") {
        ScopedModal modal;
        WindowsShown shown;
        bool loaded = false;
        EXPECT_EQ(RunProgram([&] { loaded = true; }), 0);
        EXPECT_EQ(shown.count, 0);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(modal->messages.empty());
        EXPECT_TRUE(modal->formsShown.empty());
        EXPECT_EQ(OknoKomunik, nullptr);
        return;
    }
    ScopedModal modal;
    QProcess second;
    bool restored = false;
    // The first copy minimizes its window and then starts the second; the poll ends the run only
    // once the second has exited and the window is no longer minimized, that is, after the second
    // copy's request restored it.
    RunProgram([&] {
        Form3->showMinimized();
        StartCopy(second, "second", "Startup.ASecondCopyEndsWithoutAWindowAndBringsTheFirstForward");
        // Parented to Form3 so it is deleted along with the window.
        auto* poll = new QTimer(Form3);
        QObject::connect(poll, &QTimer::timeout, [&] {
            if (second.state() != QProcess::NotRunning || Form3->isMinimized()) return;
            restored = true;
            Form3->Close();
        });
        poll->start(10);
        Deadline();
    });
    // Waits for the second copy in case the run ended through the deadline while the copy was
    // still running.
    second.waitForFinished(10000);
    EXPECT_TRUE(restored);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
}

TEST_F(Startup, AfterTheRunningCopyIsKilledTheNextCopyStartsAsTheFirst)
{
    if (Role() == "holder") {
        // The holder starts the deadline so that, if it is never killed, it closes itself after 30
        // s.
        RunProgram([this] {
            Deadline();
            // The working folder too: the killed copy cannot remove it, its starter does.
            std::printf("ready %s\n", folder.path().c_str());
            // Flushed at once because the starter reads the pipe while this copy keeps running
            // until it is killed.
            std::fflush(stdout);
        });
        return;
    }
    if (!Role().empty()) GTEST_SKIP();
    QProcess holder;
    StartCopy(holder, "holder", "Startup.AfterTheRunningCopyIsKilledTheNextCopyStartsAsTheFirst");
    QByteArray said;
    // Collects output until a whole "ready <path>" line has arrived or the holder has exited;
    // waitForReadyRead paces the polling.
    ASSERT_TRUE(WaitFor([&] {
        holder.waitForReadyRead(50);
        said += holder.readAll();
        qsizetype at = said.indexOf("ready ");
        return (at >= 0 && said.indexOf('\n', at) >= 0) || holder.state() == QProcess::NotRunning;
    }, 20000));
    // The holder must still be running: had it exited, the lock would be free and the probe below
    // would prove nothing.
    ASSERT_EQ(holder.state(), QProcess::Running);
    const qsizetype ready = said.indexOf("ready ");
    ASSERT_GE(ready, 0) << said.toStdString();
    // Adding 6 skips "ready " and the length runs up to the newline, so "ready /tmp/x\n" found at
    // 0 gives mid(6, 6), which is "/tmp/x".
    const std::filesystem::path holderFolder = said.mid(ready + 6, said.indexOf('\n', ready) - ready - 6).toStdString();
    {
        plat::SingleInstanceLock probe;
        // The probe runs while the holder is alive and is released at the end of this block,
        // before the kill.
        EXPECT_EQ(probe.Acquire("KAVELORBA123"), plat::SingleInstanceLock::State::OtherRunning);
    }
    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));
    std::error_code ec;
    // Only a path with the test folders' prefix is removed, so a garbled line cannot lead the test
    // to delete anything else.
    if (holderFolder.string().starts_with("/tmp/druvel-test-")) std::filesystem::remove_all(holderFolder, ec);
    EXPECT_FALSE(std::filesystem::exists(holderFolder)) << holderFolder;

    ScopedModal modal;
    WindowsShown shown;
    bool loaded = false;
    // The next run must reach the load and show its window without waiting for the killed holder.
    RunProgram([&] {
        loaded = true;
        QTimer::singleShot(0, qApp, [] { Form3->Close(); });
        Deadline();
    });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(shown.count, 1);
}

// Without the fixture's working folder, which the other user could not leave.
TEST(StartupOfAnotherUser, IsNeitherBlockedNorAbleToRaiseThisUsersCopy)
{
    if (Role() == "otheruser") {
        // Another user, with the same environment: this user's runtime folder is not theirs.
        ASSERT_EQ(::setgid(65534), 0);
        ASSERT_EQ(::setuid(65534), 0);
        plat::SingleInstanceLock own;
        // The other user gets First, so the lock this user holds does not block them.
        EXPECT_EQ(own.Acquire("KAVELORBA123"), plat::SingleInstanceLock::State::First);
        std::string socketPath = std::getenv("DRUVEL_TEST_SOCKET");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Connecting must fail: the other user cannot reach this user's request socket.
        EXPECT_NE(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
        // The folder is read before Release and removed after it, so none of the other user's
        // files remain.
        std::string folder = plat::SingleInstanceLock::PrivateFolder();
        own.Release();
        std::filesystem::remove_all(folder);
        return;
    }
    if (!Role().empty()) GTEST_SKIP();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    plat::SingleInstanceLock running;
    ASSERT_EQ(running.Acquire("KAVELORBA123"), plat::SingleInstanceLock::State::First);
    int requests = 0;
    running.OnRaiseRequest = [&](const std::string&) { ++requests; };
    // qputenv changes this process's environment, which StartCopy then copies into the child.
    qputenv("DRUVEL_TEST_SOCKET", QByteArray::fromStdString(plat::SingleInstanceLock::PrivateFolder() + "/KAVELORBA123.sock"));
    QProcess other;
    StartCopy(other, "otheruser", "StartupOfAnotherUser.IsNeitherBlockedNorAbleToRaiseThisUsersCopy");
    ASSERT_TRUE(WaitFor([&] { return other.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    // Delivers any raise request that reached this copy, so a count of zero means no request came,
    // not that one is still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0);
}
