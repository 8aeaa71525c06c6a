#include "platform/picture_rows.h"

#include <cstddef>

namespace plat {
namespace {

// In a little-endian memory an RGB32 pixel's bytes are blue, green, red and 0xFF, so the row is
// those bytes with every fourth left out: a loop that the compiler vectorises (this file is built
// at -O3; on x86-64 in versions for the processor's vector units, chosen when the program loads).
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
#if __has_attribute(target_clones)
__attribute__((target_clones("avx2", "ssse3", "default")))
#endif
#endif
void LittleEndianBgrRow(const uchar* __restrict in, size_t width, uchar* __restrict out)
{
    for (size_t x = 0; x < width; ++x) {
        out[3 * x] = in[4 * x];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
    }
}

}  // namespace

void BgrRow(const QImage& picture, int y, uchar* out)
{
    const size_t width = size_t(picture.width());
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        LittleEndianBgrRow(picture.constScanLine(y), width, out);
    } else {
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (size_t x = 0; x < width; ++x) {
            *out++ = uchar(qBlue(p[x]));
            *out++ = uchar(qGreen(p[x]));
            *out++ = uchar(qRed(p[x]));
        }
    }
}

}  // namespace plat
