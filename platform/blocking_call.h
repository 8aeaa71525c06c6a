#pragma once
// Around a call that blocks the GUI thread until the register's line has answered.
#include <utility>

#include "platform/window_system.h"

namespace plat {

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
