#pragma once
// Around a call that blocks the GUI thread until the register's line has answered.
#include <utility>

#include "platform/window_system.h"

class QWidget;

namespace plat {

// The hourglass while the calls of one block run: on the screen and, when given, on a control
// that keeps a cursor of its own. On every way out of the block, an exception included, the
// arrow comes back (not the default cursor), or with After::Found the cursor found there.
class BusyCursor {
public:
    enum class After { Arrow, Found };
    explicit BusyCursor(After after = After::Arrow, QWidget* control = nullptr);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    QWidget* control_;
    CursorKind screenAfter_;
    CursorKind controlAfter_;
};

// Makes the call once every window is painted as it stands (window_system::PaintBeforeBlocking),
// so that the screen shows what the user last did for as long as the call blocks; the call's own
// result. The register libraries are called through it by their own names:
//     LastErrorCode = plat::AfterPainting(__TowarMax, request.data(), output.data());
template <class Call, class... Args>
decltype(auto) AfterPainting(Call&& call, Args&&... args)
{
    window_system::PaintBeforeBlocking();
    return std::forward<Call>(call)(std::forward<Args>(args)...);
}

}  // namespace plat
