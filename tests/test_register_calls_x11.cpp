// A blocking register call on a real X server that can keep a window's picture (backing store):
// before the call blocks, every window is painted as it stands, with the user's input kept for
// after the call; during it, a window of another program closed over ours leaves ours whole. The
// GUI thread processes no event after the call until the test has looked, as while a call blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/blocking_call.h"
#include "ground/kuvalin.h"
#include "ground/virno.h"
#include "libs/protocol/register_cmd.h"
#include "support/helpers.h"
// The X headers last: their macros clash with Qt's names.
#include "support/xvfb.h"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

const XvfbScreen& kScreen = XvfbScreen::ForThisProgram({"+bs"});

using Clock = std::chrono::steady_clock;

constexpr QRgb kGreen = 0xFF00A000u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// A plain window of one colour at a place of its own, drawn by Qt.
std::unique_ptr<QWidget> Solid(QRgb colour, const QRect& geometry, Qt::WindowFlags flags = {})
{
    auto w = std::make_unique<QWidget>(nullptr, flags);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(colour));
    w->setPalette(p);
    w->setGeometry(geometry);
    return w;
}

// A register call that returns at once (its delete list does not exist), made as every blocking
// call is: after the painting.
uint8_t QuickRegisterCall()
{
    std::array<char, 256> missing{};
    std::snprintf(missing.data(), missing.size(), "no-such-list.plk");
    return plat::AfterPainting(__KDefKlaw, missing.data());
}

// The test's own connection to the screen: what it shows, and the user's pointer.
class Observer {
public:
    Observer() : display_(XOpenDisplay(kScreen.display().c_str())) {}
    ~Observer()
    {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    // The colours of the screen's pixels in the area, all one colour: that colour, else 0.
    QRgb Colour(const QRect& area)
    {
        XImage* x = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
        if (!x) return 0;
        const QRgb first = QRgb(XGetPixel(x, 0, 0)) | 0xFF000000u;
        QRgb result = first;
        for (int y = 0; y < area.height() && result; ++y)
            for (int c = 0; c < area.width(); ++c)
                if ((QRgb(XGetPixel(x, c, y)) | 0xFF000000u) != first) {
                    result = 0;
                    break;
                }
        XDestroyImage(x);
        return result;
    }

    void Move(QPoint global)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), global.x(), global.y(), CurrentTime);
        XSync(display_, False);
    }

    // A real click of the user's, as the server gets it from the mouse.
    void Click(QPoint global)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);  // the server has queued the events for the program
    }

private:
    Display* display_;
};

class RegisterCallOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_XVFB(kScreen);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(x.display());
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(x.display(), &event, &error, &major, &minor)) << "the server has no XTest";
        window = Solid(kGreen, QRect(100, 100, 400, 300));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(WaitFor([&] { return x.Colour(Inner()) == kGreen; })) << "the window never showed";
    }

    // The window's area on the screen, less a margin.
    QRect Inner() const { return QRect(window->mapToGlobal(QPoint(10, 10)), window->size() - QSize(20, 20)); }

    TempFolder folder;  // the call's files
    Observer x;
    std::unique_ptr<QWidget> window;
};

}  // namespace

TEST_F(RegisterCallOnX, AClickBeforeTheCallIsHandledAfterItNotDuringThePaint)
{
    // A click that would open a question inside the hourglass and hold the call up.
    QPushButton button("Kasowanie", window.get());
    button.setGeometry(20, 20, 120, 40);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(WaitFor([&] { return x.Colour(QRect(button.mapToGlobal(QPoint(0, 0)), QSize(4, 4))) != kGreen; }));

    const QPoint centre = button.mapToGlobal(button.rect().center());
    x.Click(centre);
    EXPECT_NE(QuickRegisterCall(), 0);
    EXPECT_EQ(clicks, 0) << "the click was handled before the call";
    // Input held back during the painting reaches the program with the window system's next
    // event: here the user's next move.
    x.Move(centre + QPoint(1, 0));
    EXPECT_TRUE(WaitFor([&] { return clicks == 1; })) << "the click was lost";
}

TEST_F(RegisterCallOnX, WhatEachRoundOfPaintingUncoversIsPaintedBeforeTheCall)
{
    // Two boxes over the window: the first closes as the painting begins (a close that was still
    // due), and the second when the first has gone, so each is seen only a round trip later.
    auto first = Solid(kRed, QRect(150, 150, 200, 100), Qt::Tool | Qt::FramelessWindowHint);
    auto second = Solid(kBlue, QRect(200, 260, 200, 100), Qt::Tool | Qt::FramelessWindowHint);
    for (QWidget* box : {first.get(), second.get()}) {
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    }
    ASSERT_TRUE(WaitFor([&] { return x.Colour(QRect(160, 160, 180, 80)) == kRed; }));
    ASSERT_TRUE(WaitFor([&] { return x.Colour(QRect(210, 270, 180, 80)) == kBlue; }));
    struct CloseAfter : QObject {
        QWidget* next;
        explicit CloseAfter(QWidget* n) : next(n) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide) QTimer::singleShot(0, next, &QWidget::hide);
            return false;
        }
    } closeSecond(second.get());
    first->installEventFilter(&closeSecond);
    QTimer::singleShot(0, first.get(), &QWidget::hide);

    QuickRegisterCall();
    EXPECT_TRUE(second->isHidden());
    EXPECT_EQ(x.Colour(Inner()), kGreen) << "a closed box's picture is left on the window";
}

TEST_F(RegisterCallOnX, AWindowOfAnotherProgramClosedOverOursDuringTheCallLeavesOursWhole)
{
    Display* own = x.display();
    ASSERT_NE(DoesBackingStore(DefaultScreenOfDisplay(own)), NotUseful) << "Xvfb was started without +bs";
    // Another program's window, placed without a window manager's say.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF0000;
    const ::Window other = XCreateWindow(own, DefaultRootWindow(own), 150, 150, 200, 100, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    QuickRegisterCall();

    // The GUI thread blocks, as in a call, while the other window comes and goes.
    auto during = std::async(std::launch::async, [&] {
        XMapRaised(own, other);
        XSync(own, False);
        const auto until = Clock::now() + std::chrono::seconds(5);
        bool shown = false;
        while (!(shown = x.Colour(QRect(160, 160, 180, 80)) == kRed) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        XUnmapWindow(own, other);
        XSync(own, False);
        return std::make_pair(shown, x.Colour(Inner()));
    });
    const auto [shown, after] = during.get();
    XDestroyWindow(own, other);
    XSync(own, False);
    EXPECT_TRUE(shown) << "the other window never showed";
    EXPECT_EQ(after, kGreen) << "the other window's area was not kept";
}

// Each of the calls that block until the line answers, made after the painting: work that was due
// before the call (here a queued one) has been done when the call returns, though the call itself
// handles no event, and the status is the call's own. Without a port or files each returns at once.
TEST_F(RegisterCallOnX, EveryBlockingCallPaintsFirst)
{
    std::array<char, 256> request{}, output{};
    std::snprintf(request.data(), request.size(), "no-such-request");
    std::snprintf(output.data(), output.size(), "no-such-output");
    std::array<uint8_t, 256> answer{}, parameters{};
    const struct {
        const char* call;
        std::function<uint8_t()> painted, plain;
    } calls[] = {
        {"__TowarMax", [&] { return plat::AfterPainting(__TowarMax, request.data(), output.data()); },
         [&] { return __TowarMax(request.data(), output.data()); }},
        {"__OPlat", [&] { return plat::AfterPainting(__OPlat, request.data(), output.data()); },
         [&] { return __OPlat(request.data(), output.data()); }},
        {"__ODefKlaw", [&] { return plat::AfterPainting(__ODefKlaw, request.data(), output.data()); },
         [&] { return __ODefKlaw(request.data(), output.data()); }},
        {"__ZDefKlaw", [&] { return plat::AfterPainting(__ZDefKlaw, request.data()); },
         [&] { return __ZDefKlaw(request.data()); }},
        {"__KDefKlaw", [&] { return plat::AfterPainting(__KDefKlaw, request.data()); },
         [&] { return __KDefKlaw(request.data()); }},
        {"UstawKanal", [&] { return plat::AfterPainting(UstawKanal, 1); }, [&] { return UstawKanal(1); }},
        {"RSSequence", [&] { return plat::AfterPainting(RSSequence, lineproto::kCmdIdentify, 0, 0, answer.data(), parameters.data()); },
         [&] { return RSSequence(lineproto::kCmdIdentify, 0, 0, answer.data(), parameters.data()); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        bool due = false;
        QTimer::singleShot(0, [&] { due = true; });
        const uint8_t status = c.painted();
        EXPECT_TRUE(due) << "the call did not paint first";
        QCoreApplication::processEvents();
        EXPECT_EQ(status, c.plain());
    }
}

// The painting comes before the call, not after it.
TEST_F(RegisterCallOnX, ThePaintingIsDoneWhenTheCallBegins)
{
    bool due = false, doneAtCall = false;
    QTimer::singleShot(0, [&] { due = true; });
    const auto call = [&](int status) {
        doneAtCall = due;
        return status;
    };
    EXPECT_EQ(plat::AfterPainting(call, 7), 7);
    EXPECT_TRUE(doneAtCall);
}
