#include "platform/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cstdint>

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

void Put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void Put32(std::string& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((v >> shift) & 0xFF));
}

// Rows are handed to the file in pieces of about this size, so that no copy of the whole picture
// is made on the way.
constexpr size_t WritePiece = 64 * 1024;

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
    // file: bottom-up, blue, green, red, each row padded with zeros to four bytes.
    const uint32_t width = uint32_t(picture.width()), height = uint32_t(picture.height());
    const uint32_t row = (width * 24 + 31) / 32 * 4;
    const uint32_t headers = 14 + 40;
    std::string out;
    out.reserve(std::max<size_t>(WritePiece, row) + row);
    out += "BM";
    Put32(out, headers + row * height);
    Put32(out, 0);
    Put32(out, headers);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // uncompressed
    Put32(out, row * height);
    Put32(out, uint32_t(picture.dotsPerMeterX()));
    Put32(out, uint32_t(picture.dotsPerMeterY()));
    Put32(out, 0);
    Put32(out, 0);
    for (uint32_t y = height; y-- > 0;) {
        const size_t start = out.size();
        out.resize(start + row);
        char* b = out.data() + start;
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x) {
            *b++ = char(qBlue(p[x]));
            *b++ = char(qGreen(p[x]));
            *b++ = char(qRed(p[x]));
        }
        std::fill(b, out.data() + start + row, '\0');
        if (out.size() >= WritePiece) {
            file_.Write(out);
            out.clear();
        }
    }
    file_.Write(out);
    file_.Commit();
}

}  // namespace plat
