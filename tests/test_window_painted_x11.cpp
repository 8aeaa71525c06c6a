// On a real X server, with and without a window manager: while the start-up load blocks in its
// register call against the paced register emulator, a screenshot taken from a connection of
// the test's own shows the main window whole, with nothing left of the question box that closed
// just before. Under a window manager the test lets the program go on only once the manager has
// removed the box's frame (how soon it does is the manager's affair): what the frame uncovered
// is then for the painting's round trips before the call to bring and paint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "editor/Unit3.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/modal.h"
#include "support/helpers.h"
#include "support/no_ports.h"
#include "support/register_emulator.h"
// The X headers last: their macros clash with Qt's names.
#include "support/xvfb.h"
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const XvfbScreen& kScreen = XvfbScreen::ForThisProgram();

// A part of the screen as the X server holds it, read through a connection of the caller's own.
QImage Screenshot(Display* display, const QRect& area)
{
    XImage* x = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                          unsigned(area.height()), AllPlanes, ZPixmap);
    if (!x) return {};
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int c = 0; c < area.width(); ++c) image.setPixel(c, y, QRgb(XGetPixel(x, c, y)) | 0xFF000000u);
    XDestroyImage(x);
    return image;
}

// True while this process holds the device open: the register library is inside its call.
bool LineOpen(const std::string& device)
{
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone) == device) return true;
    }
    return false;
}

// The window that holds the given one as a child of the root: a window manager's frame of it, or
// the window itself where none frames it.
::Window TopLevelOf(Display* display, ::Window window)
{
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
}

// True while the window exists and is shown on the screen.
bool Viewable(Display* display, ::Window window)
{
    static bool failed;
    failed = false;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    XWindowAttributes attributes{};
    const bool got = XGetWindowAttributes(display, window, &attributes) && !failed;
    XSetErrorHandler(previous);
    return got && attributes.map_state == IsViewable;
}

// The pixels where two pictures of one size differ, as the rectangle around them.
QRect Difference(const QImage& a, const QImage& b)
{
    QRect d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) d |= QRect(x, y, 1, 1);
    return d;
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// The real message boxes, answered with a click on Yes (or OK) once they are on the screen; the
// first one's place is kept.
class ClickingModal : public plat::ModalService {
public:
    // before: the whole screen before any box was shown.
    ClickingModal(Display* display, QImage before) : display_(display), before_(std::move(before)) {}

    plat::MsgAnswer Message(const plat::MessageSpec& details) override
    {
        QTimer poll;
        poll.setInterval(10);
        QImage previous;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            // Clicked once the screen shows it drawn, as a user sees it before answering (with a
            // deadline, after which the test fails on what it sees).
            const QRect area(box->mapToGlobal(QPoint(0, 0)), box->size());
            const QImage shown = Screenshot(display_, area);
            const bool drawn = shown == previous && shown != before_.copy(area);
            previous = shown;
            if (!drawn && clock.elapsed() < 5000) return;
            poll.stop();
            if (!boxArea) boxArea = area;
            if (const ::Window top = TopLevelOf(display_, ::Window(box->winId())); top != ::Window(box->winId()))
                frame = top;
            QAbstractButton* answer = box->button(QMessageBox::Yes);
            (answer ? answer : box->button(QMessageBox::Ok))->click();
        });
        poll.start();
        const plat::MsgAnswer answer = real_->Message(details);
        if (frame) WaitForTheFrameToGo();
        return answer;
    }
    bool FileDialog(plat::FileDialogSpec& details) override { return real_->FileDialog(details); }
    bool FontDialog(plat::FontSpec& details) override { return real_->FontDialog(details); }
    bool PrintDialog(plat::PrintSpec& details) override { return real_->PrintDialog(details); }
    void ShowModal(plat::Form& form) override { real_->ShowModal(form); }

    std::optional<QRect> boxArea;
    ::Window frame = 0;        // the window manager's frame of the box, if one framed it
    bool frameStayed = false;  // the window manager never removed it

private:
    // Holds the program, processing nothing, until the window manager has removed the frame of
    // the box that closed: the exposures its removal brings wait in the program's queue.
    void WaitForTheFrameToGo()
    {
        XFlush(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display());  // the close itself
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Viewable(display_, frame) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frameStayed = Viewable(display_, frame);
    }

    Display* display_;
    QImage before_;
    std::unique_ptr<plat::ModalService> real_ = plat::MakeQtModalService();
};

class PaintedWhileBlocked : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_XVFB(kScreen);
        ASSERT_TRUE(kPortsPointNowhere);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        display = XOpenDisplay(kScreen.display().c_str());
        ASSERT_TRUE(display);
        plat::ResetTerminate();
        RegisterNoText = "";
        UndefineAllKeys();
        GoodsList.clear();
    }

    void TearDown() override
    {
        if (previous) plat::SetModalService(std::move(previous));
        OknoKomunik = nullptr;
        dialog.reset();
        form.reset();
        GoodsList.clear();
        reg.reset();
        if (display) XCloseDisplay(display);
        plat::SetScreenCursor(plat::CursorKind::Default);
    }

    // The register at the line's own pace, and the settings for it. Its goods list takes
    // seconds to come: the test switches the register off once it has looked.
    void StartRegister()
    {
        reg.emplace(std::vector<std::string>{"--pace", "--number", "7"});
        ASSERT_TRUE(reg->running());
        WriteAll("KONFIG.TXT", "$7\tcom1:9600:mux0:1\t1\r\n");
    }

    // The main window shown as the program shows it, and the screen's picture of it once the
    // screen shows what the window draws.
    void ShowMainWindow()
    {
        form = std::make_unique<TForm3>();
        dialog = std::make_unique<TOknoKomunik>(form.get());
        OknoKomunik = dialog.get();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        area = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
        ASSERT_TRUE(QRect(0, 0, 1024, 768).contains(area)) << Describe(area);
        ASSERT_TRUE(WaitFor([&] {
            area = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
            expected = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return Screenshot(display, area) == expected;
        })) << "the screen never showed the main window as it draws itself";
    }

    // Runs the start-up load answered Yes; the screenshot is taken while its first register call
    // blocks, that is while the request file stands and the library has the register's line open.
    void LoadAndLookDuringTheCall()
    {
        auto* clicking = new ClickingModal(display, Screenshot(display, QRect(0, 0, 1024, 768)));
        previous = plat::SetModalService(std::unique_ptr<plat::ModalService>(clicking));
        const fs::path request = fs::current_path() / "123.@#$";
        const std::string line = reg->path();
        auto look = std::async(std::launch::async, [&, request, line]() -> std::optional<QImage> {
            Display* own = XOpenDisplay(kScreen.display().c_str());
            if (!own) return std::nullopt;
            std::optional<QImage> shot;
            const auto blocked = [&] { return fs::exists(request) && LineOpen(line); };
            const auto until = Clock::now() + std::chrono::seconds(15);
            while (!blocked() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (blocked()) {
                shot = Screenshot(own, area);
                callStillRan = fs::exists(request);
            }
            reg->Stop();  // the call then ends with a line error
            XCloseDisplay(own);
            return shot;
        });
        LoadRegisterLists();
        during = look.get();
        boxArea = clicking->boxArea;
        boxFramed = clicking->frame != 0;
        frameStayed = clicking->frameStayed;
    }

    // The main window lies in a frame of the window manager's rather than on the root window.
    bool Framed()
    {
        return WaitFor([&] {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, ::Window(form->winId()), &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            return parent != root;
        });
    }

    void ExpectNothingOfTheBox()
    {
        ASSERT_TRUE(boxArea) << "the question box was never on the screen";
        ASSERT_TRUE(area.intersects(*boxArea)) << "the box did not lie over the main window";
        ASSERT_TRUE(during) << "no screenshot during the call";
        EXPECT_TRUE(callStillRan) << "the register call ended before the screenshot";
        const QRect left = Difference(*during, expected);
        if (!left.isEmpty()) {
            during->save(QString::fromStdString(::testing::TempDir()) + "druvel-during-call.png");
            expected.save(QString::fromStdString(::testing::TempDir()) + "druvel-expected.png");
        }
        EXPECT_TRUE(left.isEmpty()) << "the screen differs from the window in " << Describe(left)
                                    << " (the box lay at " << Describe(boxArea->translated(-area.topLeft()))
                                    << "); pictures in " << ::testing::TempDir();
    }

    TempFolder folder;
    Display* display = nullptr;
    std::optional<RegisterEmulator> reg;
    std::unique_ptr<TForm3> form;
    std::unique_ptr<TOknoKomunik> dialog;
    std::unique_ptr<plat::ModalService> previous;
    QRect area;
    QImage expected;
    std::optional<QImage> during;
    std::optional<QRect> boxArea;
    bool boxFramed = false;
    bool frameStayed = false;
    bool callStillRan = false;
};

}  // namespace

TEST_F(PaintedWhileBlocked, WithoutAWindowManagerTheClosedQuestionLeavesNothingDuringTheLoad)
{
    ASSERT_NO_FATAL_FAILURE(StartRegister());
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    LoadAndLookDuringTheCall();
    EXPECT_FALSE(boxFramed);
    ExpectNothingOfTheBox();
}

TEST_F(PaintedWhileBlocked, UnderAWindowManagerTheClosedQuestionAndItsFrameLeaveNothingDuringTheLoad)
{
    // twm, placing every window itself rather than asking the user where, with the one font
    // that every X server has (it ends when a font it wants is missing).
    WriteAll("twmrc", "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\nTitleFont \"fixed\"\n"
                      "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
    XvfbScreen::WindowManager wm({"twm", "-f", (folder.path() / "twmrc").string()});
    if (!wm.installed()) GTEST_SKIP() << "twm is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(wm.Start()) << "twm did not take the screen";
    ASSERT_NO_FATAL_FAILURE(StartRegister());
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    ASSERT_TRUE(Framed()) << "twm does not manage the main window";
    LoadAndLookDuringTheCall();
    ASSERT_TRUE(boxFramed) << "twm did not frame the question box";
    ASSERT_FALSE(frameStayed) << "twm never removed the question box's frame";
    ExpectNothingOfTheBox();
    EXPECT_TRUE(wm.running()) << "twm ended during the test";
}
