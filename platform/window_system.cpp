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

// How long the window system must stay silent before the windows count as painted, and the most
// a settling may take. A window manager unmaps a closed box's frame a moment after the box.
constexpr int kQuietMs = 40;
constexpr int kCapMs = 500;
constexpr int kStepMs = 5;

QNativeInterface::QX11Application* X11()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

// Counts the window system's events as Qt dispatches them: a quiet window system sends none.
class ActivityCounter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void*, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t") ++events;
        return false;
    }
    long events = 0;
};

void RoundTrip(xcb_connection_t* connection)
{
    xcb_flush(connection);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Runs the non-input events that come within the step, waking on each.
void ProcessFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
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

void SettleBeforeBlocking()
{
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();

    ActivityCounter counter;
    QCoreApplication::instance()->installNativeEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    // Paints already due go out first; after the round trip the server has handled every
    // request (a closed box's unmap among them) and the exposures it caused are on their way.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    RoundTrip(connection);
    long seen = -1;
    qint64 lastActivity = clock.elapsed();
    while (clock.elapsed() < kCapMs) {
        ProcessFor(kStepMs);
        if (counter.events != seen) {
            seen = counter.events;
            lastActivity = clock.elapsed();
        } else if (clock.elapsed() - lastActivity >= kQuietMs) {
            break;
        }
    }
    QCoreApplication::instance()->removeNativeEventFilter(&counter);
    // The paints of the last exposures reach the screen before the caller blocks.
    RoundTrip(connection);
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
