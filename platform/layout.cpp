#include "platform/layout.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QResource>
#include <QSettings>
#include <QVariant>
#include <QWidget>
#include <QtEndian>
#include <algorithm>

#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/jpeg.h"
#include "platform/widgets.h"

namespace plat {
namespace {

// The numbers of a value such as "200 199 197", parted by blanks, tabs or commas; QSettings gives a
// value with commas as a list, so both forms are taken. Read by hand: a regular expression built
// for each of the layout's values was a noticeable part of the start-up.
QList<int> Numbers(const QVariant& value, qsizetype count)
{
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(' '))
                                                                  : value.toString();
    const auto separator = [](QChar c) {
        const char16_t u = c.unicode();
        return u == ' ' || u == ',' || (u >= '\t' && u <= '\r');
    };
    QList<int> numbers;
    for (qsizetype i = 0; i < text.size();) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        bool ok = false;
        const int n = QStringView(text).sliced(i, end - i).toInt(&ok);
        if (!ok) return {};
        numbers << n;
        i = end;
    }
    return numbers.size() == count ? numbers : QList<int>{};
}

// The form's controls by name, letter case not regarded, as Form::FindComponent finds them (the
// first of a name wins): gathered once, where a search of every control for each of the
// layout's values was a noticeable part of the start-up.
class Controls {
public:
    explicit Controls(const Form& form)
    {
        for (QWidget* child : form.findChildren<QWidget*>()) {
            const QString name = child->objectName().toCaseFolded();
            if (!byName_.contains(name)) byName_.insert(name, child);
        }
    }

    QWidget* Named(const QString& name, const QString& section) const
    {
        QWidget* control = byName_.value(name.toCaseFolded());
        if (!control) throw LayoutError(QStringLiteral("[%1] names no control %2").arg(section, name).toStdString());
        return control;
    }

private:
    QHash<QString, QWidget*> byName_;
};

}  // namespace

bool IsStoredFontProperty(const QByteArray& name)
{
    return name == "fontFamily" || name == "fontPixelSize";
}

void ApplyStoredFont(QWidget* w)
{
    QVariant family = w->property("fontFamily");
    QVariant pixels = w->property("fontPixelSize");
    if (!family.isValid() && !pixels.isValid()) return;
    QFont font = w->font();
    if (family.isValid()) font.setFamilies({family.toString()});
    if (pixels.isValid() && pixels.toInt() > 0) font.setPixelSize(pixels.toInt());
    w->setFont(font);
}

void ApplyStoredFonts(QWidget* root)
{
    LoadStoredFaces();
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) ApplyStoredFont(w);
    // The caption boxes' sizes leave no room for QLineEdit's inner margins.
    for (Edit* edit : root->findChildren<Edit*>())
        if (!edit->hasFrame()) UseWholeWidth(edit);
}

void AutoSizeLabels(QWidget* root)
{
    for (Label* label : root->findChildren<Label*>())
        if (label->AutoSize()) label->adjustSize();
}

QImage LoadPicture(const QString& file)
{
    QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return DecodeJpeg(f.readAll());
    }
    return QImage(file);
}

QString ShownPictureFile(const QString& file)
{
    const QFileInfo info(file);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-shown.rgb32");
}

namespace {

// A shown picture's file: this mark, then its width, height and dots per metre across and down,
// each a little-endian 32-bit number, then its rows of pixels as Format_RGB32 holds them, each
// pixel a little-endian 32-bit number. Copied as it is, where a PNG took half the time of
// decoding the whole JPEG.
constexpr char kShownMark[8] = {'D', 'R', 'U', 'V', 'R', 'G', 'B', '1'};
constexpr qint64 kShownHeader = sizeof kShownMark + 4 * 4;
constexpr quint32 kShownMaxSide = 16384;

}  // namespace

bool SaveShownPicture(const QImage& picture, const QString& file)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes(kShownHeader + qint64(rgb.width()) * rgb.height() * 4, Qt::Uninitialized);
    char* p = bytes.data();
    std::copy_n(kShownMark, sizeof kShownMark, p);
    const quint32 header[4] = {quint32(rgb.width()), quint32(rgb.height()), quint32(rgb.dotsPerMeterX()),
                               quint32(rgb.dotsPerMeterY())};
    qToLittleEndian<quint32>(header, 4, p + sizeof kShownMark);
    for (int y = 0; y < rgb.height(); ++y)
        qToLittleEndian<quint32>(rgb.constScanLine(y), rgb.width(), p + kShownHeader + qint64(y) * rgb.width() * 4);
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

namespace {

// The picture of a shown picture's file held in `bytes`, of `length` bytes; null when they are
// not one, or one of another size. When `lasting` (the bytes stay where they are as long as the
// program runs), the picture is held on them in place where they are its pixels as they lie in
// memory, and not copied; anything that paints on it gets a copy of its own.
QImage ShownPicture(const uchar* p, qint64 length, QSize size, bool lasting)
{
    if (size.isEmpty() || length < kShownHeader ||
        !std::equal(kShownMark, kShownMark + sizeof kShownMark, reinterpret_cast<const char*>(p)))
        return {};
    quint32 header[4];
    qFromLittleEndian<quint32>(p + sizeof kShownMark, 4, header);
    if (header[0] != quint32(size.width()) || header[1] != quint32(size.height()) || header[0] > kShownMaxSide ||
        header[1] > kShownMaxSide || length != kShownHeader + qint64(header[0]) * header[1] * 4)
        return {};
    const uchar* pixels = p + kShownHeader;
    QImage picture;
    if (lasting && QSysInfo::ByteOrder == QSysInfo::LittleEndian && quintptr(pixels) % alignof(quint32) == 0) {
        picture = QImage(pixels, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
    } else {
        picture = QImage(size, QImage::Format_RGB32);
        if (picture.isNull()) return {};
        for (int y = 0; y < size.height(); ++y)
            qFromLittleEndian<quint32>(pixels + qint64(y) * size.width() * 4, size.width(), picture.scanLine(y));
    }
    picture.setDotsPerMeterX(int(header[2]));
    picture.setDotsPerMeterY(int(header[3]));
    return picture;
}

}  // namespace

QImage ReadShownPicture(const QString& file, QSize size)
{
    // A compiled-in resource stored as it is lies in the program's memory for as long as it runs:
    // the picture is drawn from there. Copied at start-up, its 0.6 MB took a page fault for every
    // 4 KiB.
    const QResource resource(file);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return ShownPicture(resource.data(), resource.size(), size, true);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray read = f.readAll();
    return ShownPicture(reinterpret_cast<const uchar*>(read.constData()), read.size(), size, false);
}

QImage ReadPictureStretched(const QString& file, QSize size)
{
    QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray data = f.readAll();
        QImage drawn = DecodeJpegStretched(data, size);
        if (!drawn.isNull()) return drawn;
    }
    const QImage whole = LoadPicture(file);
    if (whole.isNull() || size.isEmpty()) return {};
    QImage drawn(size, whole.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.drawImage(QRect(QPoint(0, 0), size), whole);
    }
    return drawn;
}

QImage LoadPicture(const QString& file, QSize size)
{
    // Decoding the whole keyboard picture to show a ninth of its pixels was a fifth of the
    // start-up: the build makes the shown one beforehand.
    QImage made = ReadShownPicture(ShownPictureFile(file), size);
    return made.isNull() ? ReadPictureStretched(file, size) : made;
}

void ApplyBuildLayout(Form& form, const QString& iniFile)
{
    if (!QFileInfo::exists(iniFile)) throw LayoutError("no build layout " + iniFile.toStdString());
    QSettings ini(iniFile, QSettings::IniFormat);
    QString folder = QFileInfo(iniFile).path();
    const Controls controls(form);

    ini.beginGroup(QStringLiteral("window"));
    if (ini.contains(QStringLiteral("caption"))) form.setWindowTitle(ini.value(QStringLiteral("caption")).toString());
    ini.endGroup();

    ini.beginGroup(QStringLiteral("colours"));
    for (const QString& name : ini.childKeys()) {
        QWidget* control = controls.Named(name, QStringLiteral("colours"));
        QList<int> rgb = Numbers(ini.value(name), 3);
        if (rgb.isEmpty() || !control->setProperty("Color", QColor(rgb[0], rgb[1], rgb[2])))
            throw LayoutError("colour of " + name.toStdString());
    }
    ini.endGroup();

    ini.beginGroup(QStringLiteral("geometry"));
    for (const QString& name : ini.childKeys()) {
        QWidget* control = controls.Named(name, QStringLiteral("geometry"));
        QList<int> g = Numbers(ini.value(name), 4);
        if (g.isEmpty()) throw LayoutError("geometry of " + name.toStdString());
        control->setGeometry(g[0], g[1], g[2], g[3]);
    }
    ini.endGroup();

    // The pictures come after the geometry: a shown picture is held at the size it is drawn.
    ini.beginGroup(QStringLiteral("pictures"));
    for (const QString& name : ini.childKeys()) {
        auto* image = qobject_cast<Image*>(controls.Named(name, QStringLiteral("pictures")));
        QString file = folder + QLatin1Char('/') + ini.value(name).toString();
        if (!image || !QFileInfo::exists(file)) throw LayoutError("picture " + file.toStdString() + " for " + name.toStdString());
        image->SetPictureFile(file);
        // A picture that is never shown (the print master) is read when it is first used: read
        // here it would take a third of the start-up's work and a quarter of its memory.
        if (image->isVisibleTo(&form) && image->Picture().isNull())
            throw LayoutError("picture " + file.toStdString() + " for " + name.toStdString());
    }
    ini.endGroup();
}

}  // namespace plat
