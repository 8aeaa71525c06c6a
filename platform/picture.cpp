#include "platform/picture.h"
#include "platform/picture_rows.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {
namespace {

QByteArray QtBmpBytes(const QImage& picture, const std::string& name)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) throw IOError("Cannot write file \"" + name + "\"");
    return bytes;
}

char* Put16(char* out, uint16_t v)
{
    *out++ = char(v & 0xFF);
    *out++ = char(v >> 8);
    return out;
}

char* Put32(char* out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) *out++ = char((v >> shift) & 0xFF);
    return out;
}

// Rows go to the file in pieces of at least this size, which the file takes without a copy of its
// own, so that no copy of the whole picture is made on the way.
constexpr size_t WritePiece = 64 * 1024;
constexpr uint32_t Headers = 14 + 40;

}  // namespace

PictureFile::PictureFile(std::string_view name) : file_(name), name_(name) {}

void PictureFile::Save(const QImage& picture)
{
    if (picture.format() != QImage::Format_RGB32 || picture.isNull()) {
        const QByteArray bytes = QtBmpBytes(picture, name_);
        file_.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
        file_.Commit();
        return;
    }
    // An RGB picture goes out as Qt's writer puts it, a 24-bit BMP, row by row straight into the
    // file: bottom-up, blue, green, red, each row padded with zeros to four bytes. The rows pass
    // through one buffer of a few rows, filled in place.
    const uint32_t width = uint32_t(picture.width()), height = uint32_t(picture.height());
    const uint32_t row = (width * 24 + 31) / 32 * 4;
    const size_t rowsPerPiece = (WritePiece + row - 1) / row;
    const size_t capacity = Headers + rowsPerPiece * row;
    const std::unique_ptr<char[]> buffer(new char[capacity]);
    char* out = buffer.get();
    *out++ = 'B';
    *out++ = 'M';
    out = Put32(out, Headers + row * height);
    out = Put32(out, 0);
    out = Put32(out, Headers);
    out = Put32(out, 40);
    out = Put32(out, width);
    out = Put32(out, height);
    out = Put16(out, 1);
    out = Put16(out, 24);
    out = Put32(out, 0);  // uncompressed
    out = Put32(out, row * height);
    out = Put32(out, uint32_t(picture.dotsPerMeterX()));
    out = Put32(out, uint32_t(picture.dotsPerMeterY()));
    out = Put32(out, 0);
    out = Put32(out, 0);
    const size_t pixels = size_t(width) * 3;
    for (uint32_t y = height; y-- > 0;) {
        if (size_t(out - buffer.get()) + row > capacity) {
            file_.Write(std::string_view(buffer.get(), size_t(out - buffer.get())));
            out = buffer.get();
        }
        BgrRow(picture, int(y), reinterpret_cast<uchar*>(out));
        std::fill(out + pixels, out + row, '\0');
        out += row;
    }
    file_.Write(std::string_view(buffer.get(), size_t(out - buffer.get())));
    file_.Commit();
}

}  // namespace plat
