#include "platform/window_system.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>

namespace {
// Named before the X headers, which define Expose as a macro.
constexpr QEvent::Type kExposeEvent = QEvent::Expose;
}  // namespace

// The X headers come last: they define macros (None, Bool, Expose...) that clash with Qt's names.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace plat::window_system {
namespace {

// Bounds of the painting before a blocking call, for a window system that never goes quiet.
constexpr int kMaxRounds = 20;
constexpr int kCapMs = 500;
// A window manager removes the frame of a box that closed a moment after the box, in a process of
// its own: after a box of ours has closed, the painting waits until this long after the close for
// the exposures that the frame's removal brings.
constexpr int kFrameMs = 5;

QNativeInterface::QX11Application* X11()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

// Counts the window system's events as Qt dispatches them: a round trip that brings none has
// left nothing to paint.
class ActivityCounter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void*, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t") ++events;
        return false;
    }
    long events = 0;
};

// Notes when a window of ours was last unmapped or destroyed (a box closed) since the last
// painting. It lives with the application object and watches from its start.
class ClosedWatcher : public QObject, public QAbstractNativeEventFilter {
public:
    using QObject::QObject;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") return false;
        const uint8_t type = static_cast<xcb_generic_event_t*>(message)->response_type & 0x7F;
        if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) Note();
        return false;
    }
    void Note()
    {
        closed = true;
        since.start();
    }
    bool closed = false;
    QElapsedTimer since;  // since the last close
};

QPointer<ClosedWatcher>& Watcher()
{
    static QPointer<ClosedWatcher> watcher;
    return watcher;
}

void WatchClosedWindows()
{
    if (Watcher()) return;
    Watcher() = new ClosedWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installNativeEventFilter(Watcher());
}
Q_COREAPP_STARTUP_FUNCTION(WatchClosedWindows)

ClosedWatcher& Closed()
{
    if (!Watcher()) {
        WatchClosedWindows();
        Watcher()->Note();  // what came before it watched is not known
    }
    return *Watcher();
}

// True when a window manager holds one of the program's shown windows in a frame of its own.
bool Framed(xcb_connection_t* connection)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->handle() || !window->isVisible() || window->type() == Qt::ForeignWindow) continue;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window->winId())), nullptr);
        const bool framed = tree && tree->parent != tree->root;
        std::free(tree);
        if (framed) return true;
    }
    return false;
}

// After it the server has handled every request sent before, and the events they caused (the
// exposures of a closed box among them) are in the connection's queue. Gives the number of its
// own request: the requests sent between two round trips are the difference less one.
unsigned RoundTrip(xcb_connection_t* connection)
{
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    xcb_flush(connection);
    std::free(xcb_get_input_focus_reply(connection, cookie, nullptr));
    return cookie.sequence;
}

// Asks the server to keep the pictures of the program's windows where it can, so that a window
// closed over them while the GUI thread blocks is repaired by the server itself. Once asked, a
// window keeps it: giving it back after each call would make the server expose the whole window
// and the program repaint it for nothing.
void KeepPictures(Display* display, xcb_connection_t* connection)
{
    if (DoesBackingStore(DefaultScreenOfDisplay(display)) == NotUseful) return;
    const uint32_t value = XCB_BACKING_STORE_WHEN_MAPPED;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->handle() || window->type() == Qt::Desktop || window->type() == Qt::ForeignWindow) continue;
        xcb_change_window_attributes(connection, xcb_window_t(window->winId()), XCB_CW_BACKING_STORE, &value);
    }
}

// Runs the non-input events that come within the time.
void ProcessFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool SettleSwitchedOff()
{
    static const bool off = [] {
        const char* v = std::getenv("DRUVEL_NO_SETTLE");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return off;
}

struct AnimatedState {
    Display* display = nullptr;
    Cursor cursor = 0;
    bool active = false;
    bool redefinePending = false;
    QPointer<QObject> keeper;  // gone with the application object
};

AnimatedState& Animated()
{
    static AnimatedState state;
    return state;
}

void DefineOnAllWindows()
{
    auto& s = Animated();
    if (!s.active || !s.cursor || !X11() || X11()->display() != s.display) return;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (!window->handle() || window->type() == Qt::Desktop || window->type() == Qt::ForeignWindow) continue;
        XDefineCursor(s.display, ::Window(window->winId()), s.cursor);
    }
    XFlush(s.display);
}

// Qt puts its own cursor on a window when a control's cursor changes, when a window is shown and
// when the pointer moves between controls: the animated one goes back on after each.
class CursorKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!Animated().active) return false;
        switch (event->type()) {
        case QEvent::CursorChange:
        case QEvent::Show:
        case kExposeEvent:
        case QEvent::PlatformSurface:
            DefineOnAllWindows();
            break;
        case QEvent::Enter:
        case QEvent::Leave:
            // Qt sets the cursor of the control entered after these events.
            if (!Animated().redefinePending) {
                Animated().redefinePending = true;
                QTimer::singleShot(0, this, [] {
                    Animated().redefinePending = false;
                    DefineOnAllWindows();
                });
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

Cursor MakeCursor(Display* display, const AnimatedCursor& frames)
{
    XcursorImages* images = XcursorImagesCreate(int(frames.frames.size()));
    if (!images) return 0;
    for (size_t i = 0; i < frames.frames.size(); ++i) {
        const QPixmap pixmap = frames.frames[i].pixmap();
        if (pixmap.isNull()) {
            XcursorImagesDestroy(images);
            return 0;
        }
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        XcursorImage* x = XcursorImageCreate(image.width(), image.height());
        if (!x) {
            XcursorImagesDestroy(images);
            return 0;
        }
        const QPoint hot = frames.frames[i].hotSpot();
        x->xhot = XcursorDim(hot.x() >= 0 && hot.x() < image.width() ? hot.x() : image.width() / 2);
        x->yhot = XcursorDim(hot.y() >= 0 && hot.y() < image.height() ? hot.y() : image.height() / 2);
        x->delay = XcursorUInt(i < frames.delaysMs.size() ? frames.delaysMs[i] : 100);
        // Both are premultiplied ARGB in one 32-bit word per pixel.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(x->pixels + size_t(y) * size_t(image.width()), image.constScanLine(y),
                        size_t(image.width()) * 4);
        images->images[images->nimage++] = x;
    }
    const Cursor cursor = XcursorImagesLoadCursor(display, images);
    XcursorImagesDestroy(images);
    return cursor;
}

}  // namespace

void PaintBeforeBlocking()
{
    if (SettleSwitchedOff()) return;
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11 || !x11->connection() || !x11->display()) return;
    if (QThread::currentThread() != qGuiApp->thread()) return;  // only the GUI thread paints
    xcb_connection_t* connection = x11->connection();

    KeepPictures(x11->display(), connection);
    ClosedWatcher& closed = Closed();
    ActivityCounter counter;
    QCoreApplication::instance()->installNativeEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    // The paints already due go out first. Each round then handles what the last round trip
    // brought (exposures to paint) and what was due meanwhile (a box closing), and its own round
    // trip sees done what that sent. A round that handled no event and sent nothing ends it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    unsigned sequence = RoundTrip(connection);
    bool waitedForFrames = false;
    for (int round = 0; round < kMaxRounds && clock.elapsed() < kCapMs; ++round) {
        const long before = counter.events;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const unsigned next = RoundTrip(connection);
        const bool sent = next != sequence + 1;
        sequence = next;
        if (counter.events != before || sent) continue;
        // Quiet. A box of ours that closed may still have a frame of the window manager's on
        // the screen: its removal is given a moment, once.
        if (waitedForFrames || !closed.closed || !Framed(connection)) break;
        waitedForFrames = true;
        // The moment counts from the close: a box that closed earlier has had it already.
        if (const qint64 left = kFrameMs - closed.since.elapsed(); left > 0) ProcessFor(int(left));
        sequence = RoundTrip(connection);
    }
    closed.closed = false;
    QCoreApplication::instance()->removeNativeEventFilter(&counter);
}

bool ShowAnimatedCursor(const AnimatedCursor& cursor)
{
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11 || !x11->display() || cursor.frames.empty()) return false;
    auto& s = Animated();
    if (s.cursor && s.display != x11->display()) s.cursor = 0;  // made on a connection now gone
    if (!s.cursor) {
        s.display = x11->display();
        s.cursor = MakeCursor(s.display, cursor);
        if (!s.cursor) return false;
    }
    if (!s.keeper) {
        s.keeper = new CursorKeeper(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(s.keeper);
    }
    s.active = true;
    DefineOnAllWindows();
    return true;
}

void EndAnimatedCursor()
{
    Animated().active = false;
}

void ForgetAnimatedCursor()
{
    auto& s = Animated();
    s.active = false;
    if (s.cursor && X11() && X11()->display() == s.display) XFreeCursor(s.display, s.cursor);
    s.cursor = 0;
}

}  // namespace plat::window_system
