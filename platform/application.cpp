/*
 * Holds application-wide state in function-local statics: the exception handler, the title
 * override, the terminate flag, the hint timing and the screen cursor. SetScreenCursor drives Qt's
 * override cursor stack with a single entry, tracked by overridden. For the hourglass it lets the
 * window system step a loaded animation, and otherwise falls back to a single-shot timer on the
 * GUI thread. ReplaceHourGlass gives every frame a positive delay before the timer reads the
 * delays. Exceptions from handlers go to the installed handler or to an error message, and none
 * leave HandleException.
 */
#include "platform/application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <optional>

#include "platform/modal.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace plat {
namespace {

ExceptionHandler& Handler()
{
    static ExceptionHandler handler;
    return handler;
}

std::optional<std::string>& Title()
{
    static std::optional<std::string> title;  // unset: the platform's default
    return title;
}

struct CursorState {
    CursorKind kind = CursorKind::Default;
    // Whether this code has pushed an override cursor, so that the next one changes it instead of
    // pushing a second entry that a single restore would leave behind.
    bool overridden = false;
    AnimatedCursor hourGlass;
    QTimer* timer = nullptr;
    size_t frame = 0;
};

CursorState& Cursors()
{
    static CursorState state;
    return state;
}

void ApplyOverride(const QCursor& cursor)
{
    auto& s = Cursors();
    if (s.overridden)
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
    s.overridden = true;
}

void StopAnimation()
{
    auto& s = Cursors();
    if (s.timer) s.timer->stop();
}

void StartAnimation()
{
    auto& s = Cursors();
    // A single frame needs no stepping.
    if (s.hourGlass.frames.size() < 2) return;
    if (!s.timer) {
        s.timer = new QTimer(QCoreApplication::instance());
        // Single-shot because each frame has its own delay; every tick restarts the timer with the
        // delay of the frame it has just shown.
        s.timer->setSingleShot(true);
        QObject::connect(s.timer, &QTimer::timeout, [] {
            auto& st = Cursors();
            // A tick that arrives after the cursor has left the hourglass stops the stepping here.
            if (st.kind != CursorKind::HourGlass) return;
            // Wraps around: with 3 frames, frame 2 is followed by frame 0.
            st.frame = (st.frame + 1) % st.hourGlass.frames.size();
            ApplyOverride(st.hourGlass.frames[st.frame]);
            st.timer->start(st.hourGlass.delaysMs[st.frame]);
        });
    }
    s.frame = 0;
    s.timer->start(s.hourGlass.delaysMs[0]);
}

}  // namespace

void SetExceptionHandler(ExceptionHandler handler)
{
    Handler() = std::move(handler);
}

void HandleException(QObject* sender, const std::exception& e)
{
    // An exception thrown by the installed handler is swallowed so that it cannot unwind into Qt.
    if (Handler()) {
        try {
            Handler()(sender, e);
        } catch (...) {
            // An exception inside the exception handler has nowhere left to go.
        }
        return;
    }
    try {
        ShowError(FromQt(QString::fromUtf8(e.what())));
    } catch (...) {
    }
}

void HandleCurrentException(QObject* sender)
{
    try {
        // Rethrows the exception being handled, which is why this must run inside a catch block;
        // anything that is not a std::exception is reported as an unknown exception.
        throw;
    } catch (const std::exception& e) {
        HandleException(sender, e);
    } catch (...) {
        HandleException(sender, std::runtime_error("Unknown exception"));
    }
}

namespace {
bool terminated = false;
}

void Terminate()
{
    // The flag is set first so that code which has not yet entered a loop still sees the request.
    terminated = true;
    QCoreApplication::exit(0);  // does nothing while no loop runs; the flag then tells
}

bool Terminated()
{
    return terminated;
}

void ResetTerminate()
{
    terminated = false;
}

std::string ApplicationTitle()
{
    if (Title()) return *Title();
    if (!QCoreApplication::instance()) return {};
    // With no title set, this is the executable's file name without its folder and last suffix;
    // before an application object exists, it is empty.
    return FromQt(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

void SetApplicationTitle(const std::string& title)
{
    Title() = title;
}

HintTiming& Hints()
{
    static HintTiming timing;
    return timing;
}

QCursor CursorFor(CursorKind kind)
{
    switch (kind) {
    case CursorKind::HourGlass:
        // Shows the first frame of a loaded animation, or else Qt's wait cursor.
        if (!Cursors().hourGlass.frames.empty()) return Cursors().hourGlass.frames.front();
        return QCursor(Qt::WaitCursor);
    case CursorKind::Arrow:
    case CursorKind::Default:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

void SetScreenCursor(CursorKind kind)
{
    auto& s = Cursors();
    s.kind = kind;
    // Any stepping is stopped for every kind, even when no GUI application exists yet.
    StopAnimation();
    window_system::EndAnimatedCursor();
    if (!QGuiApplication::instance()) return;
    if (kind == CursorKind::Default) {
        // Default pops the override entry so that widgets show their own cursors again.
        if (s.overridden) QGuiApplication::restoreOverrideCursor();
        s.overridden = false;
        return;
    }
    ApplyOverride(CursorFor(kind));
    if (kind != CursorKind::HourGlass) return;
    // The window system steps the frames where it can, since the GUI thread is about to block;
    // a timer on that thread is the fallback.
    if (s.hourGlass.frames.size() < 2 || !window_system::ShowAnimatedCursor(s.hourGlass)) StartAnimation();
}

CursorKind ScreenCursor()
{
    return Cursors().kind;
}

void ReplaceHourGlass(AnimatedCursor cursor)
{
    if (cursor.frames.empty()) return;
    // Missing delays become 100 ms and non-positive ones are raised to 100 ms, so the timer never
    // runs with a zero delay.
    cursor.delaysMs.resize(cursor.frames.size(), 100);
    for (int& d : cursor.delaysMs)
        if (d <= 0) d = 100;
    Cursors().hourGlass = std::move(cursor);
    // The window system's copy is dropped so that the next hourglass uses the new frames.
    window_system::ForgetAnimatedCursor();
}

bool HourGlassReplaced()
{
    return !Cursors().hourGlass.frames.empty();
}

}  // namespace plat
