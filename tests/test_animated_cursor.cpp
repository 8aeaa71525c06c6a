// The animated busy cursor "hourglas.ani": the reader of the file format, fed good and broken
// files, and its use at start-up.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QPixmap>
#include <QtEndian>
#include <filesystem>
#include <functional>
#include <random>

#include "editor/Unit3.h"
#include "platform/animated_cursor.h"
#include "platform/application.h"
#include "support/child.h"
#include "support/helpers.h"

namespace {

// Appends v little-endian, the byte order of the RIFF and icon formats.
void U16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void U32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray Chunk(const char* id, const QByteArray& data)
{
    QByteArray c(id, 4);
    U32(c, uint32_t(data.size()));
    c.append(data);
    // RIFF pads odd-sized chunk data to an even length, while the size field keeps the unpadded
    // count.
    if (data.size() & 1) c.append('\0');
    return c;
}

// A 32 x 32 cursor (type 2) or icon (type 1) of one colour, 32 bits per pixel.
QByteArray Frame(QRgb colour, uint16_t type = 2, uint16_t hotX = 5, uint16_t hotY = 7)
{
    QByteArray bitmap;
    U32(bitmap, 40);
    U32(bitmap, 32);
    U32(bitmap, 64);  // the colour and the mask
    U16(bitmap, 1);
    U16(bitmap, 32);
    for (int i = 0; i < 6; ++i) U32(bitmap, 0);
    for (int i = 0; i < 32 * 32; ++i) U32(bitmap, colour);
    // 32 rows of a 1-bit mask take 4 bytes each, all zero.
    bitmap.append(QByteArray(32 * 4, '\0'));  // mask: every pixel shown

    QByteArray file;
    // Icon directory: reserved 0, the type and one entry, then the entry's width 32, height 32,
    // colour count and reserved byte.
    U16(file, 0);
    U16(file, type);
    U16(file, 1);
    file.append(char(32)).append(char(32)).append('\0').append('\0');
    // In a cursor these two fields are the hot spot; in an icon they are the planes and the bits
    // per pixel.
    U16(file, type == 2 ? hotX : 1);
    U16(file, type == 2 ? hotY : 32);
    U32(file, uint32_t(bitmap.size()));
    // The image starts right after the 6-byte header and the 16-byte entry, at offset 22.
    U32(file, 22);
    file.append(bitmap);
    return file;
}

struct AniSpec {
    uint32_t frames = 2;
    uint32_t steps = 3;
    uint32_t displayRate = 3;  // jiffies
    uint32_t flags = 3;        // icons, with a sequence
    std::vector<QByteArray> icons = {Frame(0xFFFF0000u), Frame(0xFF0000FFu)};
    std::optional<std::vector<uint32_t>> rate = std::vector<uint32_t>{6, 12, 18};
    std::optional<std::vector<uint32_t>> seq = std::vector<uint32_t>{0, 1, 0};
};

QByteArray Ani(const AniSpec& details)
{
    QByteArray header;
    // The anih header is nine 32-bit fields, 36 bytes: its size, frames, steps, four unused zeros,
    // the display rate and the flags.
    U32(header, 36);
    U32(header, details.frames);
    U32(header, details.steps);
    for (int i = 0; i < 4; ++i) U32(header, 0);
    U32(header, details.displayRate);
    U32(header, details.flags);
    QByteArray body("ACON", 4);
    body.append(Chunk("anih", header));
    QByteArray info("INFO", 4);
    info.append(Chunk("INAM", "Busy"));
    body.append(Chunk("LIST", info));  // a list the reader has no use for
    if (details.rate) {
        QByteArray r;
        for (uint32_t v : *details.rate) U32(r, v);
        body.append(Chunk("rate", r));
    }
    if (details.seq) {
        QByteArray s;
        for (uint32_t v : *details.seq) U32(s, v);
        body.append(Chunk("seq ", s));
    }
    QByteArray frames("fram", 4);
    for (const QByteArray& icon : details.icons) frames.append(Chunk("icon", icon));
    body.append(Chunk("LIST", frames));
    QByteArray file("RIFF", 4);
    // The RIFF size counts everything after the size field, starting with ACON.
    U32(file, uint32_t(body.size()));
    return file.append(body);
}

QRgb Colour(const QCursor& cursor)
{
    // Alpha is forced to opaque so that only the colour is compared.
    return cursor.pixmap().toImage().pixel(10, 10) | 0xFF000000u;
}

}  // namespace

TEST(AnimatedCursor, StepsFollowTheSequenceWithTheirOwnRates)
{
    auto cursor = plat::ReadAnimatedCursor(Ani({}));
    ASSERT_TRUE(cursor);
    ASSERT_EQ(cursor->frames.size(), 3u);
    // Rates are in jiffies of 1/60 s, so 6, 12 and 18 give 100, 200 and 300 ms, one per sequence
    // step.
    EXPECT_EQ(cursor->delaysMs, (std::vector<int>{100, 200, 300}));
    EXPECT_EQ(Colour(cursor->frames[0]), 0xFFFF0000u);
    EXPECT_EQ(Colour(cursor->frames[1]), 0xFF0000FFu);
    // The sequence 0, 1, 0 repeats the red frame as the third step.
    EXPECT_EQ(Colour(cursor->frames[2]), 0xFFFF0000u);
    EXPECT_EQ(cursor->frames[0].hotSpot(), QPoint(5, 7));
    EXPECT_EQ(cursor->frames[0].pixmap().size(), QSize(32, 32));
}

TEST(AnimatedCursor, WithoutSequenceAndRatesTheFramesRunInOrderAtTheHeadersRate)
{
    AniSpec details;
    details.steps = 0;
    details.flags = 1;
    details.rate.reset();
    details.seq.reset();
    details.icons = {Frame(0xFF00FF00u, 1), Frame(0xFF0000FFu, 1)};  // icons rather than cursors
    auto cursor = plat::ReadAnimatedCursor(Ani(details));
    ASSERT_TRUE(cursor);
    ASSERT_EQ(cursor->frames.size(), 2u);
    // Without a rate chunk each frame takes the header's 3 jiffies, which is 50 ms.
    EXPECT_EQ(cursor->delaysMs, (std::vector<int>{50, 50}));
    EXPECT_EQ(Colour(cursor->frames[0]), 0xFF00FF00u);
    // An icon frame has no hot spot of its own, and the reader puts it at 0, 0.
    EXPECT_EQ(cursor->frames[0].hotSpot(), QPoint(0, 0));
}

TEST(AnimatedCursor, EveryCutShortFileIsRefused)
{
    QByteArray whole = Ani({});
    // Every proper prefix of a good file, from zero bytes up, must be refused.
    for (qsizetype n = 0; n < whole.size(); ++n) EXPECT_FALSE(plat::ReadAnimatedCursor(whole.left(n))) << n;
}

TEST(AnimatedCursor, MalformedFilesAreRefused)
{
    auto with = [](auto change) {
        AniSpec details;
        change(details);
        return Ani(details);
    };
    QByteArray garbledIcon = Frame(0xFFFF0000u);
    // Overwrites the 40-byte bitmap header at offset 22 with 0x7F bytes.
    garbledIcon.replace(22, 40, QByteArray(40, '\x7F'));
    QByteArray iconPastItsEnd = Frame(0xFFFF0000u);
    // The low byte of the offset field at 18 becomes 0x70, which is 112, so the image of unchanged
    // size would end 90 bytes past the data.
    iconPastItsEnd[18] = '\x70';  // the image's offset
    QByteArray notRiff = Ani({});
    notRiff[0] = 'X';
    QByteArray notAcon = Ani({});
    // Bytes 0 to 7 hold RIFF and its size, so byte 8 starts the form type ACON.
    notAcon[8] = 'X';
    QByteArray riffTooLong = Ani({});
    // Raising the low byte of the RIFF size by 2 claims more bytes than the file holds.
    riffTooLong[4] = char(riffTooLong[4] + 2);
    QByteArray chunkTooLong = Ani({});
    // RIFF, its size and ACON take bytes 0 to 11 and anih takes 12 to 15, so byte 19 is the top
    // byte of that chunk's size.
    chunkTooLong[19] = '\x7F';  // the "anih" chunk's size

    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not RIFF", notRiff},
        {"not ACON", notAcon},
        {"RIFF size past the end", riffTooLong},
        {"chunk past the end", chunkTooLong},
        {"no frames", with([](AniSpec& s) { s.frames = 0; })},
        {"fewer icons than frames", with([](AniSpec& s) { s.frames = 3; })},
        {"absurd frame count", with([](AniSpec& s) { s.frames = 0x7FFFFFFF; })},
        {"sequence past the frames", with([](AniSpec& s) { s.seq = std::vector<uint32_t>{0, 2, 1}; })},
        {"sequence too short", with([](AniSpec& s) { s.seq = std::vector<uint32_t>{0}; })},
        {"rates too short", with([](AniSpec& s) { s.rate = std::vector<uint32_t>{6}; })},
        {"more steps than frames without a sequence", with([](AniSpec& s) { s.seq.reset(); })},
        {"raw frames", with([](AniSpec& s) { s.flags = 2; })},
        {"icon not an icon", with([](AniSpec& s) { s.icons[1] = QByteArray("plain text, no icon"); })},
        {"icon image garbled", with([&](AniSpec& s) { s.icons[0] = garbledIcon; })},
        {"icon image past its end", with([&](AniSpec& s) { s.icons[0] = iconPastItsEnd; })},
        {"no header", Ani({}).replace("anih", "xxxx")},
    };
    for (const auto& [what, data] : cases) EXPECT_FALSE(plat::ReadAnimatedCursor(data)) << what;
}

TEST(AnimatedCursor, RandomDamageNeverCrashes)
{
    QByteArray whole = Ani({});
    // A fixed seed makes every run damage the same bytes; the test passes as long as no call
    // crashes.
    std::mt19937 random(1234);
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged = whole;
        int changes = 1 + int(random() % 4);
        // Each round changes 1 to 4 random bytes of a fresh copy.
        for (int c = 0; c < changes; ++c) damaged[qsizetype(random() % damaged.size())] = char(random() & 0xFF);
        (void)plat::ReadAnimatedCursor(damaged);
    }
}

// Only a regular file within the bound is read; whatever else bears the name gives nothing, at
// once (in a child, so that a hang or a growth without end cannot take the tests down).
TEST(AnimatedCursor, OnlyARegularFileWithinTheBoundIsRead)
{
    TempFolder folder;
    const std::string good = Ani({}).toStdString();
    WriteAll("hourglas.ani", good);
    // A good regular file loads, so the failures below come from the kind of file alone.
    ASSERT_TRUE(plat::LoadAnimatedCursor("hourglas.ani"));

    struct Kind {
        const char* what;
        std::function<bool()> make;
    } kinds[] = {
        {"named pipe", [] { return MakeFifo("hourglas.ani"); }},
        {"folder", [] { return std::filesystem::create_directory("hourglas.ani"); }},
        {"endless device", [] { return ::symlink("/dev/zero", "hourglas.ani") == 0; }},
        {"file over the bound", [&] {
             // A good cursor that the bytes past its end make too large.
             WriteAll("hourglas.ani", good);
             // One byte over MaxAnimatedCursorFileSize; truncate extends the file with zeros.
             return ::truncate("hourglas.ani", off_t(plat::MaxAnimatedCursorFileSize) + 1) == 0;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // remove_all clears a folder as well as a file or link left by the kind before.
        std::filesystem::remove_all("hourglas.ani");
        ASSERT_TRUE(kind.make());
        // The child returns 1 only when loading gave a cursor.
        EXPECT_EQ(RunInChild([] { return plat::LoadAnimatedCursor("hourglas.ani") ? 1 : 0; }, 5), 0);
    }
    std::filesystem::remove_all("hourglas.ani");
    WriteAll("hourglas.ani", good);
    // Cutting the padded file back to exactly the bound must still load, since the good data sits
    // at its start.
    ASSERT_EQ(::truncate("hourglas.ani", off_t(plat::MaxAnimatedCursorFileSize)), 0);
    EXPECT_TRUE(plat::LoadAnimatedCursor("hourglas.ani"));  // at the bound it still reads
}

// One test, because a replaced busy cursor stays for the rest of the process.
TEST(AnimatedCursor, StartUpTakesTheFileOfTheCurrentFolderWhenItReads)
{
    TempFolder folder;
    // With no file the hourglass stays Qt::WaitCursor.
    InitializeUnit3();  // no file
    EXPECT_FALSE(plat::HourGlassReplaced());
    EXPECT_EQ(plat::CursorFor(plat::CursorKind::HourGlass).shape(), Qt::WaitCursor);
    EXPECT_TRUE(StartupLoadPending);

    // A file cut to 100 bytes is refused and leaves the hourglass as it was.
    WriteAll("hourglas.ani", Ani({}).left(100).toStdString());
    InitializeUnit3();
    EXPECT_FALSE(plat::HourGlassReplaced());

    WriteAll("hourglas.ani", Ani({}).toStdString());
    InitializeUnit3();
    EXPECT_TRUE(plat::HourGlassReplaced());
    // Once replaced, the hourglass shows as a bitmap cursor rather than Qt::WaitCursor.
    EXPECT_EQ(plat::CursorFor(plat::CursorKind::HourGlass).shape(), Qt::BitmapCursor);
    plat::SetScreenCursor(plat::CursorKind::HourGlass);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::HourGlass);
    // Puts the arrow back so that the replaced hourglass does not stay on screen.
    plat::SetScreenCursor(plat::CursorKind::Arrow);
}
