#pragma once
// The application object: event dispatch with exception routing, title, hint pauses and the
// application-wide cursor.
#include <QCursor>
#include <QObject>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Every event handler of a form runs through Dispatch: an exception that leaves the handler goes
// to the application's exception handler and never unwinds through Qt's own frames.
using ExceptionHandler = std::function<void(QObject* sender, const std::exception& e)>;
void SetExceptionHandler(ExceptionHandler handler);
void HandleException(QObject* sender, const std::exception& e);
void HandleCurrentException(QObject* sender);  // call from inside a catch block

template <class F>
void Dispatch(QObject* sender, F&& handler)
{
    try {
        handler();
    } catch (...) {
        HandleCurrentException(sender);
    }
}

// Asks the application to end: a running message loop (nested ones included) returns, and a
// program block that has not reached its loop yet sees Terminated() and goes no further.
void Terminate();
bool Terminated();
void ResetTerminate();  // for a new run in the same process

// The application's title (the default is the executable's name, as on the original platform).
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

struct HintTiming {
    int pauseMs = 500;
    int hidePauseMs = 2500;
};
HintTiming& Hints();

// The application-wide cursor, as one value for the whole program. Setting it only sets the
// cursor; the windows are painted before the blocking call that follows (plat::AfterPainting).
enum class CursorKind { Default, Arrow, HourGlass };
void SetScreenCursor(CursorKind kind);
CursorKind ScreenCursor();
QCursor CursorFor(CursorKind kind);  // the shape that a widget shows for the kind

// The cursor table's hourglass entry: replaced by an animated cursor when one is loaded. Under X
// the server steps its frames, so it moves while the GUI thread blocks; elsewhere a timer does.
struct AnimatedCursor {
    std::vector<QCursor> frames;
    std::vector<int> delaysMs;  // one per frame
};
void ReplaceHourGlass(AnimatedCursor cursor);
bool HourGlassReplaced();

}  // namespace plat
