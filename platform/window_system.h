#pragma once
// What the program needs of the window system around a call that blocks the GUI thread: every
// window painted as it now stands before the call, its picture kept by the server during it, and
// a busy cursor that moves by itself. Only the X window system does anything here; elsewhere the
// calls do nothing and report false.
#include "platform/application.h"

namespace plat::window_system {

// Paints every window as it now stands, for the GUI thread is about to block: the paints already
// due, then round trips to the window system, painting what each brings (the parts that a box
// closed just before uncovered), until one brings nothing. Input of the user stays queued. Where
// the server can keep a window's picture (backing store), it is asked to for the program's
// windows, so that a window closed over them during the call leaves nothing behind.
// DRUVEL_NO_SETTLE=1 in the environment turns it off (a benchmark switch, to measure its cost).
void PaintBeforeBlocking();

// Shows the frames as one cursor on every window of the program, stepped by the window system
// itself. False when this platform cannot.
bool ShowAnimatedCursor(const AnimatedCursor& cursor);

// Stops keeping the animated cursor on the windows; the caller then sets the next cursor through
// Qt, which puts its own on every window.
void EndAnimatedCursor();

// The frames changed: a cursor made from the old ones is no longer used.
void ForgetAnimatedCursor();

}  // namespace plat::window_system
