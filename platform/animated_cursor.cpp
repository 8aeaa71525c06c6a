/*
 * Turns an animated cursor file held in memory into one cursor and one delay per step of its
 * animation. ReadAnimatedCursor walks the RIFF chunks through a bounds-checked little-endian view.
 * It keeps the header, the optional rate and sequence chunks and the icon chunks of the frame
 * lists. It decodes each frame once with DecodeFrame, then expands the steps from those frames.
 * LoadAnimatedCursor reads a regular file, up to the size bound, into the same parser. A cut-short
 * chunk, an out-of-range count or a frame that cannot be decoded gives nothing rather than a
 * partial cursor.
 */
#include "platform/animated_cursor.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/text.h"
#include "platform/textfile.h"

namespace plat {
namespace {

// Bounds that no sensible cursor file comes near; a file beyond them is refused.
constexpr qint64 kMaxFileSize = MaxAnimatedCursorFileSize;
constexpr uint32_t kMaxFrames = 1024;
constexpr uint32_t kMaxSteps = 4096;
constexpr uint32_t kMaxJiffies = 60 * 60;  // one minute
constexpr int kCursorSize = 32;             // the usual default cursor size

// A bounds-checked view of little-endian data.
class Bytes {
public:
    Bytes(const char* data, size_t size) : data_(reinterpret_cast<const uint8_t*>(data)), size_(size) {}
    size_t size() const { return size_; }
    // Written as a subtraction so that offset plus count cannot overflow; with size 10, offset 8
    // and count 4 it fails, since 4 is more than the 2 bytes left.
    bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
    // The readers below check nothing themselves; their callers check the range with Has or a
    // chunk size first.
    uint8_t U8(size_t at) const { return data_[at]; }
    std::string Str4(size_t at) const { return std::string(reinterpret_cast<const char*>(data_ + at), 4); }
    uint16_t U16(size_t at) const { return uint16_t(data_[at] | data_[at + 1] << 8); }
    uint32_t U32(size_t at) const
    {
        return uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8 | uint32_t(data_[at + 2]) << 16 |
               uint32_t(data_[at + 3]) << 24;
    }
    bool Tag(size_t at, const char* tag) const { return Has(at, 4) && std::memcmp(data_ + at, tag, 4) == 0; }
    // The offset is relative to this view and is not checked here; callers pass ranges that have
    // already been checked.
    Bytes Sub(size_t offset, size_t count) const
    {
        return Bytes(reinterpret_cast<const char*>(data_ + offset), count);
    }
    QByteArray Copy() const { return QByteArray(reinterpret_cast<const char*>(data_), qsizetype(size_)); }

private:
    const uint8_t* data_;
    size_t size_;
};

struct Chunk {
    size_t offset;  // of the chunk's data
    size_t size;
};

// The chunks of a RIFF body, in order; nothing when one of them runs past the end.
std::optional<std::vector<std::pair<std::string, Chunk>>> Chunks(const Bytes& b, size_t from, size_t to)
{
    std::vector<std::pair<std::string, Chunk>> chunks;
    size_t at = from;
    while (at < to) {
        // The 8-byte chunk header must fit inside the body as well as inside the data.
        if (!b.Has(at, 8) || at + 8 > to) return std::nullopt;
        std::string id = b.Str4(at);
        size_t size = b.U32(at + 4);
        // Cannot underflow, because the check above keeps at plus 8 within to.
        if (size > to - at - 8) return std::nullopt;
        chunks.push_back({id, {at + 8, size}});
        // Padding may step past to, which only ends the loop: a 3-byte chunk at 12 with to at 23
        // passes, since 3 fits in 23 - 12 - 8, and at becomes 24.
        at += 8 + size + (size & 1);  // chunks are padded to an even length
    }
    return chunks;
}

// One frame: an ICO or CUR file. The image nearest the default cursor size is taken; a cursor's
// hot spot comes from its directory entry.
std::optional<QCursor> DecodeFrame(const Bytes& icon)
{
    // The first word must be zero and the type must be 1 (icon) or 2 (cursor), followed by count
    // directory entries of 16 bytes each.
    if (!icon.Has(0, 6) || icon.U16(0) != 0) return std::nullopt;
    uint16_t type = icon.U16(2), count = icon.U16(4);
    if ((type != 1 && type != 2) || count == 0 || !icon.Has(6, size_t(count) * 16)) return std::nullopt;
    int best = -1, bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        size_t e = 6 + size_t(i) * 16;
        int w = icon.U8(e), h = icon.U8(e + 1);
        if (w == 0) w = 256;
        if (h == 0) h = 256;
        uint32_t bytes = icon.U32(e + 8), offset = icon.U32(e + 12);
        // One entry with empty or out-of-range image data refuses the whole frame, not just that
        // entry.
        if (bytes == 0 || !icon.Has(offset, bytes)) return std::nullopt;
        int distance = std::abs(w - kCursorSize) + std::abs(h - kCursorSize);
        // The sum of both size differences is compared, and a tie keeps the earlier entry: 48x48
        // and 16x16 both score 32.
        if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    size_t e = 6 + size_t(best) * 16;
    // Only a cursor entry holds hot spot words at bytes 4 and 6; in an icon entry those bytes mean
    // something else, so the hot spot is 0.
    int hotX = type == 2 ? icon.U16(e + 4) : 0;
    int hotY = type == 2 ? icon.U16(e + 6) : 0;

    // Qt's ICO reader decodes the image; it is handed a one-image icon file made of the chosen entry.
    uint32_t bytes = icon.U32(e + 8), offset = icon.U32(e + 12);
    QByteArray single;
    single.reserve(6 + 16 + qsizetype(bytes));
    const char head[6] = {0, 0, 1, 0, 1, 0};
    single.append(head, 6);
    QByteArray entry = icon.Sub(e, 16).Copy();
    entry[4] = 1, entry[5] = 0;  // planes
    entry[6] = 0, entry[7] = 0;  // bit count: taken from the image itself
    // The image data directly follows the new 6-byte header and the single 16-byte entry, so it
    // starts at offset 22.
    const char at22[4] = {22, 0, 0, 0};
    entry.replace(12, 4, QByteArray(at22, 4));
    single.append(entry);
    single.append(icon.Sub(offset, bytes).Copy());
    QBuffer buffer(&single);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage image = reader.read();
    if (image.isNull() || image.width() > 256 || image.height() > 256) return std::nullopt;
    // Keeps a directory hot spot inside the decoded image; with a 32-pixel-wide image, an x of 40
    // becomes 31.
    hotX = std::clamp(hotX, 0, image.width() - 1);
    hotY = std::clamp(hotY, 0, image.height() - 1);
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

int JiffiesToMs(uint32_t jiffies)
{
    // Converts at 60 jiffies a second, capped at one minute, with integer division: 10 jiffies
    // give 166 ms.
    return int(std::min(jiffies, kMaxJiffies) * 1000 / 60);
}

}  // namespace

std::optional<AnimatedCursor> ReadAnimatedCursor(const QByteArray& data)
{
    if (data.size() > kMaxFileSize) return std::nullopt;
    Bytes b(data.constData(), size_t(data.size()));
    if (!b.Tag(0, "RIFF") || !b.Tag(8, "ACON")) return std::nullopt;
    // The RIFF size counts the bytes after its own 8-byte header; anything under 12 has no room
    // for the form type, and bytes past the end are ignored.
    size_t riffEnd = size_t(b.U32(4)) + 8;
    if (riffEnd > b.size() || riffEnd < 12) return std::nullopt;  // cut short
    auto chunks = Chunks(b, 12, riffEnd);
    if (!chunks) return std::nullopt;

    std::optional<Chunk> header, rate, seq;
    std::vector<Chunk> icons;
    // A later chunk with the same id replaces an earlier one, while icons from several frame lists
    // are added in order.
    for (const auto& [id, chunk] : *chunks) {
        if (id == "anih") {
            header = chunk;
        } else if (id == "rate") {
            rate = chunk;
        } else if (id == "seq ") {
            seq = chunk;
        } else if (id == "LIST" && chunk.size >= 4 && b.Tag(chunk.offset, "fram")) {
            auto frames = Chunks(b, chunk.offset + 4, chunk.offset + chunk.size);
            if (!frames) return std::nullopt;
            for (const auto& [frameId, frame] : *frames)
                if (frameId == "icon") icons.push_back(frame);
        }
    }
    if (!header || header->size < 36) return std::nullopt;
    size_t h = header->offset;
    // Header words at offsets 4, 8, 28 and 32 give the frame count, the step count, the default
    // rate in jiffies and the flags.
    uint32_t frames = b.U32(h + 4), steps = b.U32(h + 8), displayRate = b.U32(h + 28), flags = b.U32(h + 32);
    if (!(flags & 1)) return std::nullopt;  // raw bitmap frames instead of icons: not supported
    if (frames == 0 || frames > kMaxFrames || icons.size() < frames) return std::nullopt;
    // A step count of 0 means one step per frame.
    if (steps == 0) steps = frames;
    if (steps > kMaxSteps) return std::nullopt;
    if (rate && rate->size < size_t(steps) * 4) return std::nullopt;
    if (seq && seq->size < size_t(steps) * 4) return std::nullopt;
    // Without a sequence, step s shows frame s, so more steps than frames would index past the
    // decoded frames.
    if (!seq && steps > frames) return std::nullopt;

    std::vector<QCursor> decoded;
    // Only the first frames icons are decoded; any further icons are ignored.
    for (uint32_t i = 0; i < frames; ++i) {
        auto cursor = DecodeFrame(b.Sub(icons[i].offset, icons[i].size));
        if (!cursor) return std::nullopt;
        decoded.push_back(*cursor);
    }
    AnimatedCursor result;
    for (uint32_t s = 0; s < steps; ++s) {
        // With 2 frames and a sequence of 0, 1, 1, 0, the four steps show frames 0, 1, 1 and 0.
        uint32_t frame = seq ? b.U32(seq->offset + size_t(s) * 4) : s;
        if (frame >= frames) return std::nullopt;
        result.frames.push_back(decoded[frame]);
        result.delaysMs.push_back(JiffiesToMs(rate ? b.U32(rate->offset + size_t(s) * 4) : displayRate));
    }
    return result;
}

std::optional<AnimatedCursor> LoadAnimatedCursor(const std::string& name)
{
    // Only a regular file is read, and no more than the bound and one byte, whatever the file
    // claims.
    int fd = -1;
    try {
        fd = OpenRegularFile(name, kMaxFileSize);
    } catch (const IOError&) {
        return std::nullopt;
    }
    QByteArray data;
    bool failed = false;
    // The loop only stops once the data is past the bound, whatever size the file reports, so a
    // longer file is refused below.
    while (data.size() <= kMaxFileSize) {
        char chunk[64 * 1024];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 is the end of the file and ends the loop without an error.
        failed = n < 0;
        if (n <= 0) break;
        data.append(chunk, qsizetype(n));
    }
    ::close(fd);
    if (failed || data.size() > kMaxFileSize) return std::nullopt;
    return ReadAnimatedCursor(data);
}

}  // namespace plat
