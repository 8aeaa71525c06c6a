#pragma once
// What the application-wide cursor needs of the window system before the GUI thread blocks in a
// long call: every window painted as it now stands, and a busy cursor that moves by itself.
// Only the X window system does anything here; elsewhere the calls do nothing and report false.
#include "platform/application.h"

namespace plat::window_system {

// Hands every pending request to the window system and paints the parts of the windows that it
// exposes meanwhile (a box that has just closed), waiting a bounded time for it to go quiet.
// Input of the user stays queued.
void SettleBeforeBlocking();

// Shows the frames as one cursor on every window of the program, stepped by the window system
// itself. False when this platform cannot.
bool ShowAnimatedCursor(const AnimatedCursor& cursor);

// Stops keeping the animated cursor on the windows; the caller then sets the next cursor through
// Qt, which puts its own on every window.
void EndAnimatedCursor();

// The frames changed: a cursor made from the old ones is no longer used.
void ForgetAnimatedCursor();

}  // namespace plat::window_system
