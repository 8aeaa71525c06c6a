/*
 * Puts the hourglass on the screen, and on one control if given, while a BusyCursor lives. The
 * constructor records the cursors to restore before switching, and the destructor sets them back.
 */
#include "platform/blocking_call.h"

#include "platform/widgets.h"

namespace plat {

BusyCursor::BusyCursor(After after, QWidget* control)
    : control_(control),
      screenAfter_(after == After::Found ? ScreenCursor() : CursorKind::Arrow),
      controlAfter_(after == After::Found && control ? ControlCursor(control) : CursorKind::Arrow)
{
    SetScreenCursor(CursorKind::HourGlass);
    if (control_) SetControlCursor(control_, CursorKind::HourGlass);
}

BusyCursor::~BusyCursor()
{
    SetScreenCursor(screenAfter_);
    if (control_) SetControlCursor(control_, controlAfter_);
}

}  // namespace plat
