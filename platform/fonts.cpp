#include "platform/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QRawFont>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace plat {
namespace {

const QString kFaceFolder = QStringLiteral("/usr/share/wine/fonts/");
const QString kBitmapFamily = QStringLiteral("MS Sans Serif");
// The scalable faces nearest in width to the bitmap face, nearest first (measured at the insert's
// 36 pixels against the bitmap face's widths at 12 pixels times three).
const QString kScalableFile = QStringLiteral("tahoma.ttf");
const QString kScalableFamily = QStringLiteral("Tahoma");
const QString kStandIn = QStringLiteral("Liberation Sans");
// The program's texts are Polish: a face that lacks these is not used.
const QString kCentralEuropean = QStringLiteral(u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");

// QLineEdit keeps this much room inside its frame on each side (a constant of Qt's own).
constexpr int kLineEditInnerMargin = 2;

struct Faces {
    bool bitmapLoaded = false;
    QString scalable = kStandIn;  // once LoadScalableFaces has run
};

Faces& Loaded()
{
    static Faces faces;
    return faces;
}

// ---- Bitmap strikes of a TrueType file -----------------------------------------------------
// The file's strikes lie in its EBLC table: a version, a count and one 48-byte record per strike,
// whose offsets count from the table's start, so records can be reordered and dropped freely.

constexpr int kStrikeRecord = 48;
constexpr int kStrikeAscent = 16;  // the horizontal line metrics' ascender, a signed byte
constexpr int kStrikePpemX = 44;
constexpr int kStrikePpemY = 45;

qsizetype StrikeTable(const QByteArray& font)
{
    const auto* p = reinterpret_cast<const uchar*>(font.constData());
    if (font.size() < 12) return -1;
    const int tables = qFromBigEndian<quint16>(p + 4);
    for (int i = 0; i < tables; ++i) {
        const qsizetype entry = 12 + 16 * qsizetype(i);
        if (entry + 16 > font.size()) return -1;
        if (std::equal(p + entry, p + entry + 4, "EBLC")) {
            // In 64 bits: an offset near 4 GiB must not wrap round to the file's start.
            const quint64 offset = qFromBigEndian<quint32>(p + entry + 8);
            if (offset + 8 > quint64(font.size())) return -1;
            const quint64 count = qFromBigEndian<quint32>(p + offset + 4);
            if (offset + 8 + count * kStrikeRecord > quint64(font.size())) return -1;
            return qsizetype(offset);
        }
    }
    return -1;
}

int StrikeCount(const QByteArray& font, qsizetype table)
{
    return int(qFromBigEndian<quint32>(font.constData() + table + 4));
}

// A strike's character height, which is what a font's pixel size asks for: its cell less the
// internal leading. This face's internal leading equals its descent, so it is the ascent.
int StrikeHeight(const QByteArray& font, qsizetype table, int strike)
{
    return int(qint8(font[table + 8 + strike * kStrikeRecord + kStrikeAscent]));
}

// The font with only the one strike, registered as `pixels` high.
QByteArray OneStrike(const QByteArray& font, qsizetype table, int strike, int pixels)
{
    QByteArray copy = font;
    char* records = copy.data() + table + 8;
    std::copy_n(font.constData() + table + 8 + strike * kStrikeRecord, kStrikeRecord, records);
    qToBigEndian<quint32>(1, copy.data() + table + 4);
    records[kStrikePpemX] = char(pixels);
    records[kStrikePpemY] = char(pixels);
    return copy;
}

bool Covers(const QRawFont& face)
{
    if (!face.isValid()) return false;
    return std::all_of(kCentralEuropean.begin(), kCentralEuropean.end(),
                       [&](QChar c) { return face.supportsCharacter(c); });
}

QByteArray Read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt registers a bitmap-only file at its first strike alone and matches a request to the nearest
// registered size. A request is for the largest strike whose character height does not exceed it
// (the smallest strike when none is that small), so each strike goes in as a copy of its own at
// both ends of the heights it serves: at 11 and 12, at 13 and 15, at 16 for this face.

bool LoadBitmapFace(const QByteArray& font)
{
    const qsizetype table = StrikeTable(font);
    if (table < 0) return false;
    struct Strike {
        int index;
        int height;
    };
    std::vector<Strike> strikes;
    for (int i = 0; i < StrikeCount(font, table); ++i) strikes.push_back({i, StrikeHeight(font, table, i)});
    std::sort(strikes.begin(), strikes.end(), [](const Strike& a, const Strike& b) { return a.height < b.height; });
    std::vector<QByteArray> copies;
    int smallest = 0;
    for (size_t i = 0; i < strikes.size(); ++i) {
        const int low = strikes[i].height;
        if (low <= 0 || (i > 0 && low == strikes[i - 1].height)) continue;
        const int high = i + 1 < strikes.size() ? strikes[i + 1].height - 1 : low;
        if (copies.empty()) smallest = low;
        for (int pixels : high > low ? std::vector<int>{low, high} : std::vector<int>{low})
            copies.push_back(OneStrike(font, table, strikes[i].index, pixels));
    }
    if (copies.empty()) return false;
    std::vector<int> ids;
    bool loaded = true;
    for (const QByteArray& copy : copies) {
        const int id = QFontDatabase::addApplicationFontFromData(copy);
        if (id < 0) {
            loaded = false;
            break;
        }
        ids.push_back(id);
    }
    // The copies differ only in their strike records and share the one character map. It is
    // looked at through the font engine that draws the smallest strike, which the screen draws in
    // anyway: an engine of its own for the look was a noticeable part of the start-up.
    if (loaded) {
        const QString family = QFontDatabase::applicationFontFamilies(ids.front()).value(0);
        QFont first(family);
        first.setPixelSize(smallest);
        loaded = !family.isEmpty() && Covers(QRawFont::fromFont(first));
    }
    if (!loaded)
        for (int id : ids) QFontDatabase::removeApplicationFont(id);
    return loaded;
}

namespace {

bool LoadScalableFace(const QByteArray& font)
{
    if (font.isEmpty() || !Covers(QRawFont(font, 12))) return false;
    const int id = QFontDatabase::addApplicationFontFromData(font);
    return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kScalableFamily);
}

}  // namespace

void LoadStoredFaces()
{
    static const bool loaded = [] {
        Faces& faces = Loaded();
        faces.bitmapLoaded = LoadBitmapFace(Read(kFaceFolder + QStringLiteral("ms_sans_serif.ttf")));
        // Without the bitmap face, the nearest installed one: Arial's metrics.
        if (!faces.bitmapLoaded) QFont::insertSubstitutions(kBitmapFamily, {kStandIn, QStringLiteral("Arial")});
        return true;
    }();
    (void)loaded;
}

void LoadScalableFaces()
{
    LoadStoredFaces();
    static const bool loaded = [] {
        if (LoadScalableFace(Read(kFaceFolder + kScalableFile))) Loaded().scalable = kScalableFamily;
        return true;
    }();
    (void)loaded;
}

bool BitmapSansSerifLoaded()
{
    LoadStoredFaces();
    return Loaded().bitmapLoaded;
}

QFont ScalableFont(const QFont& font)
{
    LoadScalableFaces();
    const QFontInfo drawn(font);
    if (QFontDatabase::isScalable(drawn.family(), drawn.styleName())) return font;
    QFont scalable = font;
    scalable.setFamilies({Loaded().scalable});
    return scalable;
}

void UseWholeWidth(QLineEdit* edit)
{
    edit->setTextMargins(-kLineEditInnerMargin, 0, -kLineEditInnerMargin, 0);
}

}  // namespace plat
