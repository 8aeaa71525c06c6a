#pragma once
// Animated cursor files (RIFF "ACON", the .ani format): an "anih" header, the frames as ICO or
// CUR images in a "fram" list, and optional "rate" and "seq " chunks.
#include <QByteArray>
#include <optional>
#include <string>

#include "platform/application.h"

namespace plat {

// One entry per step of the animation, with its delay. Nothing when the data is cut short,
// malformed or holds a frame that cannot be decoded.
std::optional<AnimatedCursor> ReadAnimatedCursor(const QByteArray& data);

// Far beyond any cursor file; a larger file is refused.
inline constexpr qint64 MaxAnimatedCursorFileSize = 8 * 1024 * 1024;

// The same for a file (program text, relative to the current folder); nothing when it is missing,
// is not a regular file or is larger than MaxAnimatedCursorFileSize.
std::optional<AnimatedCursor> LoadAnimatedCursor(const std::string& name);

}  // namespace plat
