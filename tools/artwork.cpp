// Draws the keyboard pictures and print masters of both builds into resources/<build>/:
//   keyboard.jpg  the picture over which the caption boxes lie (shown at a third of its size)
//   master.bmp    the 300-dpi print master: the insert in its cut-out shape, on white
//
//   druvel-artwork <resources folder>
//
// Everything is drawn in the main window's layout units (the picture shown at 358 x 406) and
// scaled, so that each caption box lies on its key's face: on the picture at three times its
// window position, on the master where the export places the captions,
// X = Trunc(L * width / 437 + 239), Y = Trunc(T * height / 406).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDotsPerMetre = 11811;  // 300 dpi

// The key grid in layout units: five columns, six rows.
constexpr double kColumnLeft[5] = {6, 76, 147, 217, 289};
constexpr double kColumnWidth = 63;
constexpr double kRowTop[6] = {6, 72, 139, 206, 273, 340};
constexpr double kRowHeight = 58;

enum class Kind { Exit, FKey, Digit, Other };

struct Key {
    int row, column;
    Kind kind;
    QString label;  // F-key name, digit, or the legend of another key
    QString lower;  // F-keys: the letter and sign at the bottom; arrows under "wybór"
};

const std::vector<Key>& Keys()
{
    static const std::vector<Key> keys = {
        {0, 0, Kind::Exit, QStringLiteral("WYJDŹ"), {}},
        {0, 1, Kind::FKey, QStringLiteral("F1"), QStringLiteral("A  !")},
        {0, 2, Kind::FKey, QStringLiteral("F2"), QStringLiteral("B  ?")},
        {0, 3, Kind::FKey, QStringLiteral("F3"), QStringLiteral("C  +")},
        {0, 4, Kind::FKey, QStringLiteral("F4"), QStringLiteral("D  -")},
        {1, 0, Kind::FKey, QStringLiteral("F5"), QStringLiteral("E  *")},
        {1, 1, Kind::FKey, QStringLiteral("F6"), QStringLiteral("F  /")},
        {1, 2, Kind::FKey, QStringLiteral("F7"), QStringLiteral("G  %")},
        {1, 3, Kind::FKey, QStringLiteral("F8"), QStringLiteral("H  #")},
        {1, 4, Kind::FKey, QStringLiteral("F9"), QStringLiteral("I  @")},
        {2, 0, Kind::Other, QStringLiteral("ILOŚĆ"), {}},
        {2, 1, Kind::Digit, QStringLiteral("7"), {}},
        {2, 2, Kind::Digit, QStringLiteral("8"), {}},
        {2, 3, Kind::Digit, QStringLiteral("9"), {}},
        {2, 4, Kind::Other, QStringLiteral("CZYŚĆ"), {}},
        {3, 0, Kind::Other, QStringLiteral("CENA"), {}},
        {3, 1, Kind::Digit, QStringLiteral("4"), {}},
        {3, 2, Kind::Digit, QStringLiteral("5"), {}},
        {3, 3, Kind::Digit, QStringLiteral("6"), {}},
        {3, 4, Kind::Other, QStringLiteral("NAZWA"), {}},
        {4, 0, Kind::Other, QStringLiteral("wybór"), QStringLiteral("→")},
        {4, 1, Kind::Digit, QStringLiteral("1"), {}},
        {4, 2, Kind::Digit, QStringLiteral("2"), {}},
        {4, 3, Kind::Digit, QStringLiteral("3"), {}},
        {4, 4, Kind::Other, QStringLiteral("razem"), {}},
        {5, 0, Kind::Other, QStringLiteral("wybór"), QStringLiteral("←")},
        {5, 1, Kind::Digit, QStringLiteral("0"), {}},
        {5, 2, Kind::Other, QStringLiteral("00"), {}},
        {5, 3, Kind::Other, QStringLiteral(","), {}},
        {5, 4, Kind::Other, QStringLiteral("plu"), {}},
    };
    return keys;
}

struct Style {
    QString build;
    QColor fFace[9];     // F1..F9: the colours of the caption boxes over them
    QColor digitFace;    // the digit boxes' colour
    QColor otherFace;    // keys that carry no definition
    QColor totalFace;    // "razem"
    QColor exitFace;     // "WYJDŹ"
    QColor ground;       // the insert
    QColor legend;       // dark legends
    bool smooth;         // antialiased drawing (an 8-bit master is drawn in plain colours)
};

Style Style150()
{
    Style s;
    s.build = QStringLiteral("150");
    for (QColor& c : s.fFace) c = QColor(200, 199, 197);
    s.digitFace = QColor(184, 203, 209);
    s.otherFace = QColor(200, 199, 197);
    s.totalFace = QColor(170, 196, 160);
    s.exitFace = QColor(204, 36, 36);
    s.ground = QColor(62, 64, 68);
    s.legend = QColor(30, 32, 36);
    s.smooth = true;
    return s;
}

Style Style140()
{
    Style s;
    s.build = QStringLiteral("140");
    const QColor faces[9] = {{181, 233, 191}, {255, 212, 171}, {196, 218, 226}, {240, 199, 211}, {181, 233, 191},
                             {255, 212, 171}, {196, 218, 226}, {240, 199, 211}, {223, 223, 223}};
    for (int i = 0; i < 9; ++i) s.fFace[i] = faces[i];
    s.digitFace = QColor(249, 223, 22);
    s.otherFace = QColor(236, 236, 236);
    s.totalFace = QColor(181, 233, 191);
    s.exitFace = QColor(214, 40, 40);
    s.ground = QColor(72, 72, 80);
    s.legend = QColor(24, 24, 24);
    s.smooth = true;
    return s;
}

QColor Darker(const QColor& c, int percent)
{
    return QColor(c.red() * (100 - percent) / 100, c.green() * (100 - percent) / 100, c.blue() * (100 - percent) / 100);
}

// Layout units to picture pixels.
struct Scale {
    double sx, sy, ox;
    QPointF P(double x, double y) const { return {ox + x * sx, y * sy}; }
    QRectF R(double x, double y, double w, double h) const { return {ox + x * sx, y * sy, w * sx, h * sy}; }
    double Px(double units) const { return units * sy; }
};

QFont Font(double pixels, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

void DrawText(QPainter& p, const QRectF& box, int flags, const QString& text, QFont font, const QColor& colour)
{
    if (!p.testRenderHint(QPainter::TextAntialiasing)) font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
}

void DrawKey(QPainter& p, const Scale& s, const Style& st, const Key& key, int fIndex)
{
    double x = kColumnLeft[key.column], y = kRowTop[key.row], w = kColumnWidth, h = kRowHeight;
    QColor face = key.kind == Kind::FKey ? st.fFace[fIndex]
                  : key.kind == Kind::Digit ? st.digitFace
                  : key.kind == Kind::Exit ? st.exitFace
                  : key.label == QLatin1String("razem") ? st.totalFace
                  : (key.label == QLatin1String("00") || key.label == QLatin1String(",")) ? st.digitFace
                                                                                          : st.otherFace;
    // The cap: a darker rim with a deeper lower lip, and the flat face inside it.
    double radius = s.Px(5);
    p.setPen(Qt::NoPen);
    p.setBrush(Darker(face, 45));
    p.drawRoundedRect(s.R(x, y, w, h), radius, radius);
    p.setBrush(Darker(face, 22));
    p.drawRoundedRect(s.R(x + 1, y + 1, w - 2, h - 2), radius, radius);
    p.setBrush(face);
    QRectF faceRect = s.R(x + 3, y + 3, w - 6, h - 9);
    p.drawRoundedRect(faceRect, radius * 0.7, radius * 0.7);

    switch (key.kind) {
    case Kind::FKey: {
        // Faint name at the top, where the two caption lines lie; letter and sign at the bottom.
        DrawText(p, s.R(x + 3, y + 7, w - 6, 14), Qt::AlignHCenter | Qt::AlignVCenter, key.label, Font(s.Px(12), true),
                 Darker(face, 12));
        DrawText(p, s.R(x + 9, y + 40, w - 18, 11), Qt::AlignHCenter | Qt::AlignVCenter, key.lower, Font(s.Px(9), true),
                 Darker(face, 62));
        break;
    }
    case Kind::Digit:
        // The large digit at the upper left; the caption boxes stand to its right.
        DrawText(p, s.R(x + 3, y + 3, 27, 36), Qt::AlignHCenter | Qt::AlignVCenter, key.label, Font(s.Px(29), true),
                 st.legend);
        break;
    case Kind::Exit:
        DrawText(p, s.R(x + 3, y + 3, w - 6, h - 9), Qt::AlignCenter, key.label, Font(s.Px(11), true), Qt::white);
        break;
    case Kind::Other:
        if (!key.lower.isEmpty()) {
            DrawText(p, s.R(x + 3, y + 8, w - 6, 16), Qt::AlignCenter, key.label, Font(s.Px(11), true), st.legend);
            DrawText(p, s.R(x + 3, y + 22, w - 6, 22), Qt::AlignCenter, key.lower, Font(s.Px(20), true), st.legend);
        } else {
            bool big = key.label == QLatin1String("00") || key.label == QLatin1String(",");
            DrawText(p, s.R(x + 3, y + 3, w - 6, h - 9), Qt::AlignCenter, key.label, Font(s.Px(big ? 24 : 11), true),
                     st.legend);
        }
        break;
    }
}

void DrawKeys(QPainter& p, const Scale& s, const Style& st)
{
    int f = 0;
    for (const Key& key : Keys()) DrawKey(p, s, st, key, key.kind == Kind::FKey ? f++ : 0);
}

void Prepare(QPainter& p, const Style& st)
{
    p.setRenderHint(QPainter::Antialiasing, st.smooth);
    p.setRenderHint(QPainter::TextAntialiasing, st.smooth);
}

QImage KeyboardPicture(const Style& st, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(st.ground);
    QPainter p(&image);
    Prepare(p, st);
    Scale s{width / 358.0, height / 406.0, 0};
    // A lighter edge round the insert.
    p.setPen(QPen(Darker(st.ground, -30), s.Px(1.5)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(s.R(1, 1, 356, 404), s.Px(6), s.Px(6));
    DrawKeys(p, s, st);
    p.end();
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

QImage PrintMaster(const Style& st, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    Prepare(p, st);
    Scale s{width / 437.0, height / 406.0, 239};

    // The insert's cut-out shape: the key field, a strip on its left that narrows downwards, and
    // a small tab on the strip's left edge.
    const double left = s.P(1, 0).x(), right = s.P(356, 0).x(), top = s.Px(1), bottom = s.Px(405);
    const double stripTop = s.Px(8), stripBottom = s.Px(398), tabTop = s.Px(60), tabBottom = s.Px(170);
    auto stripEdge = [&](double y) { return 40 + (190 - 40) * (y - stripTop) / (stripBottom - stripTop); };
    QPainterPath shape;
    shape.moveTo(left, top);
    shape.lineTo(right, top);
    shape.lineTo(right, bottom);
    shape.lineTo(left, bottom);
    shape.lineTo(left, stripBottom);
    shape.lineTo(190, stripBottom);
    shape.lineTo(stripEdge(tabBottom), tabBottom);
    shape.lineTo(8, tabBottom);
    shape.lineTo(8, tabTop);
    shape.lineTo(stripEdge(tabTop), tabTop);
    shape.lineTo(40, stripTop);
    shape.lineTo(left, stripTop);
    shape.closeSubpath();
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(st.ground);
    p.drawPath(shape);

    // The part number, sideways on the tab.
    p.save();
    p.translate(36, (tabTop + tabBottom) / 2);
    p.rotate(-90);
    DrawText(p, QRectF(-(tabBottom - tabTop) / 2, -18, tabBottom - tabTop, 36), Qt::AlignCenter, QStringLiteral("ORBA WK-%1").arg(st.build),
             Font(26, true), Qt::white);
    p.restore();

    DrawKeys(p, s, st);
    p.end();
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

// An 8-bit copy with exactly the picture's colours, which must be 256 or fewer.
QImage Indexed(const QImage& image)
{
    QVector<QRgb> table;
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = line[x] | 0xFF000000u;
            if (!seen.contains(c)) {
                seen.insert(c);
                table.push_back(c);
            }
        }
    }
    if (table.size() > 256) return {};
    std::sort(table.begin(), table.end());
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    indexed.setDotsPerMeterX(image.dotsPerMeterX());
    indexed.setDotsPerMeterY(image.dotsPerMeterY());
    return indexed;
}

bool Write(const QImage& image, const QString& file, const char* format, int quality = -1)
{
    if (image.isNull() || !image.save(file, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("wrote %s (%d x %d)\n", qPrintable(file), image.width(), image.height());
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: druvel-artwork <resources folder>\n");
        return 2;
    }
    QDir resources(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    Style s150 = Style150();
    ok &= Write(KeyboardPicture(s150, 1074, 1216), resources.filePath(QStringLiteral("1.50/keyboard.jpg")), "JPG", 92);
    ok &= Write(PrintMaster(s150, 1314, 1219), resources.filePath(QStringLiteral("1.50/master.bmp")), "BMP");

    Style s140 = Style140();
    ok &= Write(KeyboardPicture(s140, 1072, 1214), resources.filePath(QStringLiteral("1.40/keyboard.jpg")), "JPG", 92);
    s140.smooth = false;
    ok &= Write(Indexed(PrintMaster(s140, 1311, 1214)), resources.filePath(QStringLiteral("1.40/master.bmp")), "BMP");
    return ok ? 0 : 1;
}
