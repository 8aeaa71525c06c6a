// The busy cursor on a real X server, seen from a connection of the test's own: an animated
// hourglass keeps moving while the GUI thread blocks, on the top-level window and on a native
// child, also after a control's own cursor was set; and the arrow comes back after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/widgets.h"
// The X headers last: their macros clash with Qt's names.
#include "support/xvfb.h"
#include <X11/extensions/Xfixes.h>

namespace {

const XvfbScreen& kScreen = XvfbScreen::ForThisProgram();

using Clock = std::chrono::steady_clock;

constexpr unsigned long kRed = 0xFFFF0000ul, kBlue = 0xFF0000FFul;

QCursor Solid(Qt::GlobalColor colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QCursor(pixmap, 5, 7);
}

struct CursorImage {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    unsigned long Centre() const { return pixels.empty() ? 0 : pixels[size_t(height / 2 * width + width / 2)] & 0xFFFFFFFFul; }
    bool operator==(const CursorImage&) const = default;
};

// The test's own connection to the screen: where the pointer is and what cursor it shows.
class Observer {
public:
    Observer() : display_(XOpenDisplay(kScreen.display().c_str())) {}
    ~Observer()
    {
        if (display_) XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }

    void Warp(QPoint global)
    {
        XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, global.x(), global.y());
        XSync(display_, False);
    }

    CursorImage Image()
    {
        CursorImage image;
        if (XFixesCursorImage* x = XFixesGetCursorImage(display_)) {
            image.width = x->width;
            image.height = x->height;
            image.xhot = x->xhot;
            image.yhot = x->yhot;
            image.pixels.assign(x->pixels, x->pixels + size_t(x->width) * x->height);
            XFree(x);
        }
        return image;
    }

    // The first image that the condition accepts, or nothing by the deadline.
    std::optional<CursorImage> WaitFor(const std::function<bool(const CursorImage&)>& accept,
                                       std::chrono::milliseconds deadline = std::chrono::seconds(3))
    {
        const auto until = Clock::now() + deadline;
        do {
            CursorImage image = Image();
            if (accept(image)) return image;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < until);
        return std::nullopt;
    }

    // The centre colours the cursor shows until both frames were seen or the deadline passed.
    std::set<unsigned long> FramesSeen(std::chrono::milliseconds deadline)
    {
        std::set<unsigned long> seen;
        WaitFor(
            [&](const CursorImage& image) {
                seen.insert(image.Centre());
                return seen.count(kRed) && seen.count(kBlue);
            },
            deadline);
        return seen;
    }

private:
    Display* display_;
};

// The centre colours seen, for a failure's message.
std::string Colours(const std::set<unsigned long>& seen)
{
    std::string s;
    char hex[24];
    for (unsigned long c : seen) {
        std::snprintf(hex, sizeof hex, " %08lx", c);
        s += hex;
    }
    return s;
}

class BusyCursorOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_XVFB(kScreen);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(x.open());
        plat::ReplaceHourGlass({{Solid(Qt::red), Solid(Qt::blue)}, {40, 40}});

        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 400, 300);
        child = new QWidget(window.get());
        child->setGeometry(200, 0, 200, 300);
        child->setAttribute(Qt::WA_NativeWindow);  // an X window of its own
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        // The pointer over the root window shows the server's own cursor; over the window the
        // program's arrow.
        x.Warp({20, 20});
        const auto root = x.WaitFor([](const CursorImage& i) { return i.width > 0; });
        ASSERT_TRUE(root);
        plat::SetScreenCursor(plat::CursorKind::Arrow);
        x.Warp(window->mapToGlobal(QPoint(100, 150)));
        const auto shown = x.WaitFor([&](const CursorImage& i) { return i.width > 0 && i != *root; });
        ASSERT_TRUE(shown) << "the arrow never showed over the window";
        arrow = *shown;
        ASSERT_NE(arrow.Centre(), kRed);
    }

    void TearDown() override
    {
        plat::SetScreenCursor(plat::CursorKind::Default);
        window.reset();
    }

    // Blocks the GUI thread, as a register call does, while the observer watches the frames
    // over the window and then over its native child.
    std::pair<std::set<unsigned long>, std::set<unsigned long>> FramesWhileBlocked()
    {
        const QPoint overChild = child->mapToGlobal(QPoint(100, 150));
        auto watch = std::async(std::launch::async, [this, overChild] {
            auto onWindow = x.FramesSeen(std::chrono::seconds(2));
            x.Warp(overChild);
            auto onChild = x.FramesSeen(std::chrono::seconds(2));
            return std::make_pair(onWindow, onChild);
        });
        return watch.get();  // no event is processed meanwhile
    }

    Observer x;
    std::unique_ptr<QWidget> window;
    QWidget* child = nullptr;
    CursorImage arrow;
};

}  // namespace

TEST_F(BusyCursorOnX, TheAnimatedHourGlassMovesWhileTheGuiThreadBlocksAndTheArrowComesBack)
{
    plat::SetScreenCursor(plat::CursorKind::HourGlass);
    const auto [onWindow, onChild] = FramesWhileBlocked();
    EXPECT_TRUE(onWindow.count(kRed) && onWindow.count(kBlue)) << "colours seen over the window:" << Colours(onWindow);
    EXPECT_TRUE(onChild.count(kRed) && onChild.count(kBlue)) << "colours seen over the native child:" << Colours(onChild);

    plat::SetScreenCursor(plat::CursorKind::Arrow);
    EXPECT_TRUE(x.WaitFor([&](const CursorImage& i) { return i == arrow; })) << "the arrow did not come back";
    x.Warp(window->mapToGlobal(QPoint(100, 150)));
    EXPECT_TRUE(x.WaitFor([&](const CursorImage& i) { return i == arrow; }));
}

TEST_F(BusyCursorOnX, AControlsOwnBusyCursorSetAfterTheHourGlassKeepsItMoving)
{
    // As a register read sets the picture's cursor after the application's.
    plat::SetScreenCursor(plat::CursorKind::HourGlass);
    plat::SetControlCursor(child, plat::CursorKind::HourGlass);
    plat::SetControlCursor(window.get(), plat::CursorKind::HourGlass);
    const auto [onWindow, onChild] = FramesWhileBlocked();
    EXPECT_TRUE(onWindow.count(kRed) && onWindow.count(kBlue)) << "colours seen over the window:" << Colours(onWindow);
    EXPECT_TRUE(onChild.count(kRed) && onChild.count(kBlue)) << "colours seen over the native child:" << Colours(onChild);

    plat::SetScreenCursor(plat::CursorKind::Arrow);
    plat::SetControlCursor(child, plat::CursorKind::Arrow);
    plat::SetControlCursor(window.get(), plat::CursorKind::Arrow);
    EXPECT_TRUE(x.WaitFor([&](const CursorImage& i) { return i == arrow; })) << "the arrow did not come back";
}
