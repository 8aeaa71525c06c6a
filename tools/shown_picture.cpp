// Makes the picture of a layout's image control as the program shows it, stretched to the
// control's size, so that the program need not decode the whole picture at start-up:
//
//   druvel-shown-picture <build.ini> <form.ui> <control> <output>
//
// The picture file is the one the build layout's [pictures] names for the control, beside the
// ini file; the size is the control's place in the layout's [geometry], or else in the form. The
// output must be the name the program looks for (plat::ShownPictureFile).
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QXmlStreamReader>
#include <cstdio>
#include <optional>

#include "platform/layout.h"

namespace {

[[noreturn]] void Fail(const QString& what)
{
    std::fprintf(stderr, "druvel-shown-picture: %s\n", qPrintable(what));
    std::exit(1);
}

struct Control {
    QSize size;
    bool stretch = false;
};

// The control's own properties in the form (not those of controls inside it).
std::optional<Control> FromForm(const QString& file, const QString& name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader xml(&f);
    int depth = 0, inside = -1;  // the element depth of the control's <widget>
    QString property;
    Control control;
    bool found = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto element = xml.name();
            if (inside < 0 && element == QLatin1String("widget") && xml.attributes().value("name") == name) {
                inside = depth;
                found = true;
            } else if (inside > 0 && depth == inside + 1 && element == QLatin1String("property")) {
                property = xml.attributes().value("name").toString();
            } else if (inside > 0 && depth > inside + 1 && property == QLatin1String("geometry")) {
                if (element == QLatin1String("width")) control.size.setWidth(xml.readElementText().toInt());
                else if (element == QLatin1String("height")) control.size.setHeight(xml.readElementText().toInt());
                else continue;
                --depth;  // readElementText has read the end of the element
            } else if (inside > 0 && depth == inside + 2 && property == QLatin1String("Stretch") &&
                       element == QLatin1String("bool")) {
                control.stretch = xml.readElementText() == QLatin1String("true");
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == inside + 1) property.clear();
            if (depth == inside) inside = -1;
            --depth;
        }
    }
    if (xml.hasError() || !found) return std::nullopt;
    return control;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: druvel-shown-picture <build.ini> <form.ui> <control> <output>\n");
        return 2;
    }
    // The picture is drawn by Qt's raster painter, as in the program; no application object or
    // screen is needed for that.
    const QString ini = QString::fromLocal8Bit(argv[1]), form = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]), output = QString::fromLocal8Bit(argv[4]);

    std::optional<Control> control = FromForm(form, name);
    if (!control) Fail(form + " holds no control " + name);
    if (!control->stretch) Fail(name + " does not stretch its picture");
    QSettings layout(ini, QSettings::IniFormat);
    const QString file = layout.value("pictures/" + name).toString();
    if (file.isEmpty()) Fail(ini + " names no picture for " + name);
    // A value with commas comes from QSettings as a list.
    const QVariant geometry = layout.value("geometry/" + name);
    if (geometry.isValid()) {
        const QString text = geometry.typeId() == QMetaType::QStringList ? geometry.toStringList().join(' ')
                                                                        : geometry.toString();
        const QStringList g = text.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
        bool width = false, height = false;
        if (g.size() == 4) control->size = QSize(g[2].toInt(&width), g[3].toInt(&height));
        if (!width || !height) Fail(ini + ": geometry of " + name);
    }
    if (control->size.isEmpty()) Fail("no size for " + name);

    const QString picture = QFileInfo(ini).path() + '/' + file;
    if (QFileInfo(plat::ShownPictureFile(picture)).fileName() != QFileInfo(output).fileName())
        Fail(output + " is not where the program looks for the shown picture of " + file);
    const QImage shown = plat::ReadPictureStretched(picture, control->size);
    if (shown.isNull()) Fail("cannot read " + picture);
    if (!plat::SaveShownPicture(shown, output)) Fail("cannot write " + output);
    return 0;
}
