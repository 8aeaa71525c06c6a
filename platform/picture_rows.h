#pragma once
// The pixels of a picture's row as a 24-bit BMP file holds them.
#include <QImage>

namespace plat {

// Row y of an RGB32 picture as blue, green, red for each pixel: 3 × width bytes at out.
void BgrRow(const QImage& picture, int y, uchar* out);

}  // namespace plat
