// The pictures of both builds: the keyboard picture (JPEG, decoded with libjpeg) and the print
// master (BMP), their sizes and resolutions, and the key faces under every caption box.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/jpeg.h"
#include "platform/layout.h"
#include "support/helpers.h"

namespace {

// Resources are taken from the source tree, one folder per build named by its version, so these
// tests read the files as stored rather than as compiled in.
const std::filesystem::path kResources = std::filesystem::path(DRUVEL_SOURCE_DIR) / "resources";

// Returns an empty array when the file can't be opened, which callers then meet as a null picture
// or a failed size check rather than an exception.
QByteArray Read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For example "1.50" gives the folder resources/1.50 under the source directory.
QString BuildFolder(const char* version)
{
    return QString::fromStdString((kResources / version).string());
}

// A caption box: its control name, its rectangle in the window's layout and the colour of the key
// face expected beneath it.
struct Box {
    QString name;
    QRect rect;    // in the window's layout
    QColor colour;
};

// The caption boxes of a build: the common places, the build's own sizes and colours.
std::vector<Box> Boxes(const char* version)
{
    // Default rectangles (left, top, width, height) for every build; a build's build.ini may
    // replace any of them under geometry/<name>.
    const std::map<QString, QRect> common = {
        {"Edit1", {84, 12, 46, 16}},   {"Edit1a", {84, 28, 46, 16}},   {"Edit2", {153, 12, 49, 16}},
        {"Edit2a", {153, 28, 49, 16}}, {"Edit3", {223, 12, 48, 16}},   {"Edit3a", {223, 28, 48, 16}},
        {"Edit4", {295, 12, 50, 16}},  {"Edit4a", {295, 28, 50, 16}},  {"Edit5", {11, 78, 48, 19}},
        {"Edit5a", {11, 94, 48, 16}},  {"Edit6", {84, 79, 46, 16}},    {"Edit6a", {84, 94, 46, 16}},
        {"Edit7", {152, 79, 49, 16}},  {"Edit7a", {152, 94, 49, 16}},  {"Edit8", {223, 78, 48, 16}},
        {"Edit8a", {223, 94, 48, 16}}, {"Edit9", {295, 78, 50, 16}},   {"Edit9a", {295, 94, 50, 16}},
        {"e0", {105, 346, 26, 16}},    {"e0a", {105, 362, 26, 16}},    {"e1", {105, 280, 26, 16}},
        {"e1a", {105, 296, 28, 17}},   {"e2", {176, 280, 26, 16}},     {"e2a", {176, 296, 28, 18}},
        {"e3", {245, 280, 28, 16}},    {"e3a", {245, 296, 30, 17}},    {"e4", {105, 213, 26, 16}},
        {"e4a", {104, 229, 28, 16}},   {"e5", {176, 213, 26, 16}},     {"e5a", {176, 229, 28, 17}},
        {"e6", {245, 213, 30, 17}},    {"e6a", {245, 229, 30, 17}},    {"e7", {105, 145, 26, 16}},
        {"e7a", {105, 161, 28, 16}},   {"e8", {176, 145, 26, 16}},     {"e8a", {176, 161, 28, 16}},
        {"e9", {245, 145, 26, 16}},    {"e9a", {245, 161, 30, 16}},
    };
    QSettings ini(BuildFolder(version) + "/build.ini", QSettings::IniFormat);
    // Reads a key as space-separated integers, skipping repeated spaces; a missing key gives an
    // empty vector, and a part that isn't a number becomes 0 through toInt.
    auto numbers = [&](const QString& key) {
        QStringList parts = ini.value(key).toString().split(' ', Qt::SkipEmptyParts);
        std::vector<int> n;
        for (const QString& p : parts) n.push_back(p.toInt());
        return n;
    };
    std::vector<Box> boxes;
    for (const auto& [name, rect] : common) {
        std::vector<int> rgb = numbers("colours/" + name);
        EXPECT_EQ(rgb.size(), 3u) << name.toStdString();
        // A box without exactly three colour numbers is reported by the check above and left out,
        // so the count check below fails too rather than the loop using a bad colour.
        if (rgb.size() != 3) continue;
        QRect place = rect;
        std::vector<int> g = numbers("geometry/" + name);
        // Only a full four-number geometry replaces the common rectangle; any other count keeps
        // it.
        if (g.size() == 4) place = QRect(g[0], g[1], g[2], g[3]);
        boxes.push_back({name, place, QColor(rgb[0], rgb[1], rgb[2])});
    }
    // The common table holds 38 names, so this passes only when the build supplies a colour for
    // every one of them.
    EXPECT_EQ(boxes.size(), 38u);
    return boxes;
}

// True when each of red, green and blue lies within the tolerance; alpha is ignored, and tolerance
// 0 demands an exact match.
bool Near(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The share of the area's pixels that have the colour.
double Share(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    // Loops from left to right() and top to bottom() inclusive, which QRect defines so that
    // exactly width × height pixels are counted; an empty area returns 0 instead of dividing by
    // zero.
    int hits = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all)
            if (Near(image.pixel(x, y), colour, tolerance)) ++hits;
    return all ? double(hits) / all : 0;
}

// Expected sizes of a build's keyboard picture and print master, and the master's bits per pixel
// as stored in its BMP header.
struct BuildPictures {
    const char* version;
    QSize picture;
    QSize master;
    int masterBits;
};

const BuildPictures kBuilds[] = {
    {"1.50", {1074, 1216}, {1314, 1219}, 24},
    {"1.40", {1072, 1214}, {1311, 1214}, 8},
};

}  // namespace

TEST(Pictures, KeyboardPicturesAreJpegsAtThreeHundredDpi)
{
    for (const BuildPictures& b : kBuilds) {
        QImage picture = plat::DecodeJpeg(Read(BuildFolder(b.version) + "/keyboard.jpg"));
        ASSERT_FALSE(picture.isNull()) << b.version;
        EXPECT_EQ(picture.size(), b.picture) << b.version;
        // 11811 dots per metre is 300 dots per inch (300 / 0.0254, rounded), checked on both axes
        // of each build's picture.
        EXPECT_EQ(picture.dotsPerMeterX(), 11811) << b.version;
        EXPECT_EQ(picture.dotsPerMeterY(), 11811) << b.version;
    }
    // The build's own picture is compiled in.
    EXPECT_EQ(plat::LoadPicture(":/layout/keyboard.jpg").size(), QSize(1074, 1216));
}

TEST(Pictures, BrokenJpegDataGivesNoPicture)
{
    QByteArray good = Read(BuildFolder("1.50") + "/keyboard.jpg");
    ASSERT_GT(good.size(), 1000);
    QByteArray garbledHeader = good;
    // Overwrites 200 bytes right after the two-byte start-of-image marker with 0xFF, wrecking the
    // header while keeping the data's length.
    garbledHeader.replace(2, 200, QByteArray(200, '\xFF'));
    // Empty, non-JPEG, truncated and corrupted data must each give a null image from both
    // decoders, never a partial picture.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", {}},
        {"text", "not a picture at all"},
        {"start of image only", good.left(2)},
        {"header only", good.left(600)},
        {"cut in the middle", good.left(good.size() / 2)},
        {"garbled header", garbledHeader},
    };
    for (const auto& [what, data] : cases) {
        EXPECT_TRUE(plat::DecodeJpeg(data).isNull()) << what;
        EXPECT_TRUE(plat::DecodeJpegStretched(data, {358, 406}).isNull()) << what;
    }
}

// Decoded stretched a row at a time, the keyboard picture is what painting the whole picture
// stretched draws: smaller (as shown), the same size, larger, and narrower than it is high.
TEST(Pictures, AJpegDecodedStretchedIsTheWholePictureDrawnStretched)
{
    for (const BuildPictures& b : kBuilds) {
        const QByteArray data = Read(BuildFolder(b.version) + "/keyboard.jpg");
        const QImage whole = plat::DecodeJpeg(data);
        ASSERT_FALSE(whole.isNull()) << b.version;
        // Sizes cover shrinking to the shown 358 x 406, the picture's own size, enlarging, and
        // extreme shapes one pixel wide or three high.
        for (QSize size : {QSize(358, 406), whole.size(), QSize(1500, 1700), QSize(1, 700), QSize(999, 3)}) {
            QImage drawn(size, QImage::Format_RGB32);
            {
                QPainter painter(&drawn);
                // The painter is scoped so its drawing is finished before the image is compared.
                painter.drawImage(drawn.rect(), whole);
            }
            const QImage stretched = plat::DecodeJpegStretched(data, size);
            EXPECT_EQ(stretched.size(), size) << b.version;
            // QImage equality compares every pixel, so the stretched decode must reproduce the
            // painter's scaling exactly, not approximately.
            EXPECT_TRUE(stretched == drawn) << b.version << " at " << size.width() << " x " << size.height();
        }
    }
}

// The build makes each keyboard picture at its shown size beforehand: exactly the pixels (and the
// resolution) that reading the stored picture stretched to that size gives.
TEST(Pictures, TheShownKeyboardPictureMadeInTheBuildIsTheStoredOneReadStretched)
{
    for (const BuildPictures& b : kBuilds) {
        SCOPED_TRACE(b.version);
        const QString made = QString::fromStdString(
            (std::filesystem::path(DRUVEL_BINARY_DIR) / "resources" / b.version / "keyboard-shown.rgb32").string());
        // The prebuilt raw RGB32 file in the binary tree is read at 358 x 406; a null image means
        // it could not be read at that size.
        const QImage shown = plat::ReadShownPicture(made, {358, 406});
        ASSERT_FALSE(shown.isNull()) << made.toStdString();
        const QImage read = plat::ReadPictureStretched(BuildFolder(b.version) + "/keyboard.jpg", {358, 406});
        ASSERT_EQ(shown.size(), QSize(358, 406));
        EXPECT_EQ(shown.format(), read.format());
        // Format, every pixel and both resolutions must match the stored JPEG read stretched to
        // the same size.
        EXPECT_TRUE(shown == read);
        EXPECT_EQ(shown.dotsPerMeterX(), read.dotsPerMeterX());
        EXPECT_EQ(shown.dotsPerMeterY(), read.dotsPerMeterY());
    }
    // The build's own is compiled in beside the stored picture, where the program looks for it.
    EXPECT_FALSE(plat::ReadShownPicture(plat::ShownPictureFile(":/layout/keyboard.jpg"), {358, 406}).isNull());
}

TEST(Pictures, PrintMastersAreUncompressedBottomUpBitmapsAtThreeHundredDpi)
{
    // Little-endian readers for the BMP header; each byte is cast to uint8_t first so a negative
    // char cannot sign-extend into the higher bits.
    auto u16 = [](const QByteArray& d, int at) { return int(uint8_t(d[at])) | int(uint8_t(d[at + 1])) << 8; };
    auto s32 = [](const QByteArray& d, int at) {
        return int32_t(uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
                       uint32_t(uint8_t(d[at + 3])) << 24);
    };
    for (const BuildPictures& b : kBuilds) {
        QByteArray bmp = Read(BuildFolder(b.version) + "/master.bmp");
        ASSERT_GE(bmp.size(), 54) << b.version;
        EXPECT_EQ(bmp.left(2), "BM");
        // Offsets follow the BMP header layout: file size at 2, header size at 14, width 18,
        // height 22, planes 26, bits per pixel 28, compression 30 and the two resolutions at 38
        // and 42.
        EXPECT_EQ(s32(bmp, 2), bmp.size());
        EXPECT_EQ(s32(bmp, 14), 40) << "information header";
        EXPECT_EQ(s32(bmp, 18), b.master.width());
        EXPECT_EQ(s32(bmp, 22), b.master.height()) << "positive: rows bottom-up";
        EXPECT_EQ(u16(bmp, 26), 1);
        EXPECT_EQ(u16(bmp, 28), b.masterBits);
        EXPECT_EQ(s32(bmp, 30), 0) << "uncompressed";
        EXPECT_EQ(s32(bmp, 38), 11811);
        EXPECT_EQ(s32(bmp, 42), 11811);
        QImage master = plat::LoadPicture(BuildFolder(b.version) + "/master.bmp");
        EXPECT_EQ(master.size(), b.master);
        // The insert's cut-out on white, with its ground reaching out left of the keys.
        EXPECT_EQ(master.pixelColor(2, 2), QColor(Qt::white));
        EXPECT_EQ(master.pixelColor(b.master.width() / 2, b.master.height() - 1), QColor(Qt::white));
        // A qGray value below 100 out of 255 counts as dark.
        EXPECT_LT(qGray(master.pixel(150, 300)), 100) << "the strip left of the keys";
    }
}

TEST(Pictures, EveryCaptionBoxLiesOnAFaceOfItsOwnColour)
{
    for (const BuildPictures& b : kBuilds) {
        QImage picture = plat::DecodeJpeg(Read(BuildFolder(b.version) + "/keyboard.jpg"));
        // Converted to RGB32 so the 8-bit master of 1.40 and the 24-bit one of 1.50 are read
        // through pixel() the same way.
        QImage master = plat::LoadPicture(BuildFolder(b.version) + "/master.bmp").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        ASSERT_FALSE(master.isNull());
        // The picture is shown stretched into 358 x 406; the export places the captions on the
        // master at X = Trunc(L * Sx + 239), Y = Trunc(T * Sy).
        double px = picture.width() / 358.0, py = picture.height() / 406.0;
        // For 1.50, sx = 1314 / 437 ≈ 3.007 and sy = 1219 / 406 ≈ 3.002, so a box at layout left
        // 84 lands at master X = Trunc(84 × 3.007 + 239) = 491.
        double sx = master.width() / 437.0, sy = master.height() / 406.0;
        for (const Box& box : Boxes(b.version)) {
            QRect r = box.rect;
            // Both edges are scaled rather than the width, and one is taken off the far corner
            // because QRect's corner points are inclusive; in 1.50 px = 1074 / 358 = 3, so Edit1
            // at left 84, width 46 covers picture columns 252 to 389.
            QRect onPicture(QPoint(int(r.left() * px), int(r.top() * py)),
                            QPoint(int((r.left() + r.width()) * px) - 1, int((r.top() + r.height()) * py) - 1));
            // Tolerance 10 allows for JPEG compression noise, while the uncompressed master below
            // is checked with tolerance 0; in both, more than 85 percent of the area must match.
            EXPECT_GT(Share(picture, onPicture, box.colour, 10), 0.85) << b.version << " picture " << box.name.toStdString();
            bool fKey = box.name.startsWith("Edit");
            // Boxes named Edit… are measured on the master at a fixed 46 x 16 whatever their
            // layout size; the others keep their own width and height.
            int w = fKey ? 46 : r.width(), h = fKey ? 16 : r.height();
            QRect onMaster(QPoint(int(r.left() * sx + 239), int(r.top() * sy)),
                           QPoint(int((r.left() + w) * sx + 239) - 1, int((r.top() + h) * sy) - 1));
            EXPECT_GT(Share(master, onMaster, box.colour, 0), 0.85) << b.version << " master " << box.name.toStdString();
        }
        // A digit's hit area reaches a box width to the left, over the large digit on the face.
        QRect digit7(QPoint(int(79 * px), int(145 * py)), QPoint(int(105 * px), int(177 * py)));
        EXPECT_LT(Share(picture, digit7, QColor(Qt::black), 60), 0.6) << "a digit, not a black area";
        EXPECT_GT(Share(picture, digit7, QColor(Qt::black), 60), 0.1) << "the large digit is there";
    }
}
