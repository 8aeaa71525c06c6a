#include "platform/jpeg.h"

#include <QPainter>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace plat {
namespace {

// Larger pictures than this are refused rather than allocated.
constexpr JDIMENSION kMaxSide = 16384;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
};

void OnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void Silent(j_common_ptr) {}

// Which of n source rows painting them stretched to m rows draws on each: a picture of its row
// numbers, drawn as the image control draws its picture (from 24-bit RGB, without smoothing).
// The same holds for columns, since a stretch maps rows and columns each on their own.
std::vector<int> Samples(int n, int m)
{
    QImage numbers(1, n, QImage::Format_RGB888);
    for (int i = 0; i < n; ++i) numbers.setPixel(0, i, qRgb(i >> 16, (i >> 8) & 0xFF, i & 0xFF));
    QImage drawn(1, m, QImage::Format_RGB32);
    {
        QPainter painter(&drawn);
        painter.drawImage(QRect(0, 0, 1, m), numbers);
    }
    std::vector<int> rows(static_cast<size_t>(m));
    for (int j = 0; j < m; ++j) rows[size_t(j)] = std::min(int(drawn.pixel(0, j) & 0xFFFFFF), n - 1);
    return rows;
}

// Where a stretched picture is wanted, the rows and columns that it draws of the whole one.
struct Stretch {
    QSize size;
    std::vector<int> rows, columns;
};

// Only plain data lives in this frame, so the jump back from libjpeg's error exit skips no
// destructor; the picture itself, the stretch and the row buffer are owned by the caller.
bool Decode(const unsigned char* data, unsigned long size, QImage* out, Stretch* stretch, std::vector<JSAMPLE>* row)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = Silent;
    err.truncated = false;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width == 0 || cinfo.image_height == 0 ||
        cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide ||
        cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Painting enlarged samples otherwise than reducing does: a larger picture is drawn from the
    // whole one.
    if (stretch && (stretch->size.width() > int(cinfo.output_width) ||
                    stretch->size.height() > int(cinfo.output_height)))
        stretch = nullptr;
    if (!stretch) {
        *out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
        if (out->isNull()) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW line = out->scanLine(int(cinfo.output_scanline));
            if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) break;
        }
    } else {
        *out = QImage(stretch->size, QImage::Format_RGB32);
        stretch->rows = Samples(int(cinfo.output_height), stretch->size.height());
        stretch->columns = Samples(int(cinfo.output_width), stretch->size.width());
        row->resize(size_t(cinfo.output_width) * 3);
        if (out->isNull()) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        // The rows drawn come in the order of the picture's own, each from the one it samples.
        size_t next = 0;
        while (cinfo.output_scanline < cinfo.output_height && next < stretch->rows.size()) {
            const int y = int(cinfo.output_scanline);
            JSAMPROW line = row->data();
            if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) break;
            for (; next < stretch->rows.size() && stretch->rows[next] == y; ++next) {
                auto* target = reinterpret_cast<QRgb*>(out->scanLine(int(next)));
                for (size_t x = 0; x < stretch->columns.size(); ++x) {
                    const JSAMPLE* p = line + 3 * stretch->columns[x];
                    target[x] = qRgb(p[0], p[1], p[2]);
                }
            }
            if (next < stretch->rows.size() && stretch->rows[next] < y) break;  // not in order
        }
        if (next < stretch->rows.size()) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        // What is left of the picture is read for its faults, not kept.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW line = row->data();
            if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) break;
        }
    }
    bool whole = cinfo.output_scanline == cinfo.output_height && !err.truncated;
    if (whole) jpeg_finish_decompress(&cinfo);
    whole = whole && !err.truncated;
    if (whole && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1) {  // dots per inch
            out->setDotsPerMeterX(int(cinfo.X_density / 0.0254 + 0.5));
            out->setDotsPerMeterY(int(cinfo.Y_density / 0.0254 + 0.5));
        } else if (cinfo.density_unit == 2) {  // dots per centimetre
            out->setDotsPerMeterX(cinfo.X_density * 100);
            out->setDotsPerMeterY(cinfo.Y_density * 100);
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return whole;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    if (data.isEmpty()) return {};
    QImage image;
    if (!Decode(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                &image, nullptr, nullptr))
        return {};
    return image;
}

QImage DecodeJpegStretched(const QByteArray& data, QSize size)
{
    if (data.isEmpty() || size.isEmpty()) return {};
    QImage image;
    Stretch stretch{size, {}, {}};
    std::vector<JSAMPLE> row;
    if (!Decode(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                &image, &stretch, &row))
        return {};
    if (image.size() == size) return image;
    QImage drawn(size, QImage::Format_RGB32);
    {
        QPainter painter(&drawn);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    return drawn;
}

}  // namespace plat
