#pragma once
// JPEG pictures, decoded with libjpeg.
#include <QByteArray>
#include <QImage>

namespace plat {

// The picture in 24-bit RGB with the resolution its header records; a null image when the data
// is not a JPEG that can be read whole (corrupt, cut short, or an unsupported colour model).
QImage DecodeJpeg(const QByteArray& data);

// The picture as painting it stretched into a rectangle of `size` (without smoothing) draws it,
// pixel for pixel, decoded a row at a time and never held whole; null as above.
QImage DecodeJpegStretched(const QByteArray& data, QSize size);

}  // namespace plat
