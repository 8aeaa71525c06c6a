// Export and printing of the caption insert: the 300-dpi print master with the 38 captions drawn
// on it, saved as a BMP picture beside its caption file, and printed at true size.
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "editor/CaptionFile.h"
#include "editor/Unit3.h"
#include "platform/fonts.h"
#include "platform/modal.h"
#include "platform/picture.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "platform/textfile.h"

std::string PrintPictureFile;

namespace {

// The master is wider than the keyboard picture by the strip left of the keys: its nominal width
// is the picture's times this factor, and its keys lie this many pixels to the right.
constexpr double NominalWidthFactor = 1.223;
constexpr int MasterKeysShift = 239;
// Every F-key caption gets a rectangle of Edit1's size, whatever its own box's size.
constexpr int FKeyCellWidth = 46;
constexpr int FKeyCellHeight = 16;
constexpr int PictureDpi = 300;
constexpr const char* PrintPicture = "@#$.bmp";

QString LocalName(std::string_view name)
{
    return QFile::decodeName(QByteArray::fromStdString(plat::ToLocalPath(name)));
}

std::string FileNamePart(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// number × numerator / denominator, rounded half away from zero (how font sizes convert).
int MulDiv(int number, int numerator, int denominator)
{
    return int(std::lround(double(number) * numerator / denominator));
}

// The screen's logical resolution: points of a font turn into pixels at it, on the screen and on
// the exported picture alike.
int ScreenPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// A font's size in whole points, whether it was given in points or in pixels.
int FontPoints(const QFont& font, int pixelsPerInch)
{
    if (font.pointSizeF() > 0) return int(std::lround(font.pointSizeF()));
    return MulDiv(font.pixelSize(), 72, pixelsPerInch);
}

// A copy of the master to draw on, in the memory of the last export's picture, which Image2 holds
// (it is let go, so that drawing does not copy it again). An indexed master (the earlier build's)
// is drawn on in full colour.
QImage DrawingSurface(const QImage& master, plat::Image& last)
{
    if (master.format() != QImage::Format_RGB32 && master.format() != QImage::Format_ARGB32)
        return master.convertToFormat(QImage::Format_RGB32);
    QImage surface = last.Picture();
    last.SetPicture(QImage());
    if (surface.size() != master.size() || surface.format() != master.format() ||
        surface.bytesPerLine() != master.bytesPerLine())
        surface = QImage(master.size(), master.format());
    if (surface.isNull()) return master;  // no memory for one: the painter copies it, as it can
    std::memcpy(surface.bits(), master.constBits(), size_t(master.sizeInBytes()));
    surface.setDotsPerMeterX(master.dotsPerMeterX());
    surface.setDotsPerMeterY(master.dotsPerMeterY());
    surface.setOffset(master.offset());
    surface.setDevicePixelRatio(master.devicePixelRatio());
    return surface;
}

// The part of a caption that can show when it is drawn left to right with `room` pixels to the
// picture's right edge: a long caption is laid out only as far as its characters can reach into
// the picture. The part reaches past the edge by a few of the widest characters, so that the
// characters that do show are shaped and placed as in the whole caption, and the cells' fill
// reaches the edge either way. Each byte of program text is one character.
QString ShownCaption(std::string_view text, const QFontMetrics& metrics, int room)
{
    constexpr size_t Uncut = 64;
    const int enough = std::max(room, 0) + 4 * std::max(metrics.maxWidth(), metrics.height());
    for (size_t length = Uncut; length < text.size(); length *= 2) {
        QString part = plat::ToQt(text.substr(0, length));
        if (metrics.horizontalAdvance(part) >= enough) return part;
    }
    return plat::ToQt(text);
}

QImage LoadPicture(const std::string& name)
{
    QFile file(LocalName(name));
    if (!file.open(QIODevice::ReadOnly))
        throw plat::IOError("Cannot open file \"" + name + "\": " + plat::FromQt(file.errorString()));
    QImage picture;
    if (!picture.load(&file, "BMP")) throw plat::IOError("Cannot read the picture \"" + name + "\"");
    return picture;
}

}  // namespace

void TForm3::BitBtn1Click(QObject*)
{
    std::string target = PrintPictureFile;
    if (target.empty()) {
        if (!plat::Modal().FileDialog(Save)) return;
        if (IsReservedName(FileNamePart(Save.fileName))) {  // in any folder
            plat::ShowMessage(Save.fileName + plat::Ansi(" : zastrzeżona nazwa pliku"));
            return;
        }
        target = Save.fileName;
    }
    target = WithExtension(target, ".bmp");
    Save.fileName = target;

    // Every export draws on a copy of the unchanged master in memory (the BMP reader would give
    // both masters back as they are); only the finished picture takes the target's place, and
    // the caption file follows it.
    plat::PictureFile picture(target);
    QImage surface = DrawingSurface(Image1->Picture(), *Image2);

    const int nominalWidth = int(iWkladka->width() * NominalWidthFactor);
    const int nominalHeight = iWkladka->height();
    const double sx = double(surface.width()) / nominalWidth;
    const double sy = double(surface.height()) / nominalHeight;

    // The boxes' face may be a bitmap one, which does not scale: the platform gives its stand-in.
    QFont font = plat::ScalableFont(Edit1->font());
    const int pixelsPerInch = ScreenPixelsPerInch();
    const int points = int(FontPoints(font, pixelsPerInch) * sy);
    font.setPixelSize(std::max(1, MulDiv(points, pixelsPerInch, 72)));

    CaptionTexts texts;
    {
        QPainter painter(&surface);
        painter.setFont(font);
        painter.setPen(Edit1->palette().color(QPalette::Text));
        const QFontMetrics metrics = painter.fontMetrics();
        // Program text (Windows-1250) has no right-to-left characters, so a caption reads left to
        // right from its start unless the painter itself is set to right to left.
        const bool leftToRight = painter.layoutDirection() != Qt::RightToLeft;
        for (size_t i = 0; i < CaptionBoxCount; ++i) {
            const CaptionBoxEntry& entry = CaptionBoxes()[i];
            plat::Edit* box = entry.Box;
            const QColor brush = box->Color();
            std::string& text = texts[i];
            text = box->Text();
            if (text.empty()) continue;
            if (int(text.size()) < box->MaxLength()) {
                text.append(size_t(box->MaxLength()) - text.size(), ' ');
                box->SetText(text);
            }
            const int left = box->x(), top = box->y();
            const int x = int(left * sx + MasterKeysShift);
            const int y = int(top * sy);
            if (entry.KeyIndex < 9) {
                const int x2 = int((left + FKeyCellWidth) * sx + MasterKeysShift);
                const int y2 = int((top + FKeyCellHeight) * sy);
                painter.fillRect(QRect(x, y, x2 - x, y2 - y), brush);
            }
            // Opaque text: the character cells take the box's colour.
            const QString caption = leftToRight ? ShownCaption(text, metrics, surface.width() - x) : plat::ToQt(text);
            painter.fillRect(QRect(x, y, metrics.horizontalAdvance(caption), metrics.height()), brush);
            painter.drawText(x, y + metrics.ascent(), caption);
        }
    }
    Image2->SetPicture(surface);
    picture.Save(surface);
    // The caption file (as WriteCaptionFile writes it) from the texts just drawn, the boxes' own.
    WriteCaptionTexts(target, texts);
}

void TForm3::bbDrukujClick(QObject* Sender)
{
    plat::Printer& printer = plat::ThePrinter();
    pd.printer = printer.QtPrinter();
    if (!plat::Modal().PrintDialog(pd)) return;

    QImage picture;
    {
        // The next export asks for its name again, however this one ends.
        const auto clear = qScopeGuard([] { PrintPictureFile.clear(); });
        PrintPictureFile = PrintPicture;
        BitBtn1Click(Sender);
        picture = LoadPicture(PrintPicture);
        Image2->SetPicture(picture);
        plat::DeleteFile(PrintPicture);  // a picture left behind does no harm
    }

    printer.SetTitle("KAVEL Orba klawiatura");
    printer.BeginDoc();
    try {
        const int64_t px = printer.PixelsPerInchX();
        const int64_t py = printer.PixelsPerInchY();
        // True size for the picture's 300 dpi, from the printable area's top-left corner.
        const QRect rect(0, 0, int(picture.width() * px / PictureDpi), int(picture.height() * py / PictureDpi));
        printer.StretchDraw(rect, picture);
    } catch (...) {
        printer.EndDoc();
        throw;
    }
    printer.EndDoc();
}
