#pragma once
// Stored layouts. A Designer form (.ui, compiled by uic) holds what the builds share; an ini file
// in each build's layout folder holds what differs, by component name:
//
//   [window]    caption=<the window's caption>
//   [pictures]  <image control>=<file beside the ini file>   (JPEG or BMP)
//   [colours]   <control>=<red> <green> <blue>
//   [geometry]  <control>=<left> <top> <width> <height>
//
// Designer stores fonts in points only; a control whose font is given in pixels carries the
// dynamic properties "fontFamily" and "fontPixelSize" instead. The faces come from fonts.h.
#include <QImage>
#include <QString>
#include <stdexcept>

class QWidget;

namespace plat {

class Form;

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fonts of the layout, and borderless edits that use their whole width.
void ApplyStoredFonts(QWidget* root);
// The font that a control's "fontFamily" and "fontPixelSize" give, if it has either.
void ApplyStoredFont(QWidget* control);
bool IsStoredFontProperty(const QByteArray& name);

// Every label that sizes itself to its text takes that size (once its font is in place).
void AutoSizeLabels(QWidget* root);

// Applies the build's part of the layout; a control or picture that it names and that is not
// there, or a value that does not parse, is a defect of the build and raises LayoutError. The
// picture of a hidden image control is read when it is first used (Image::SetPictureFile).
void ApplyBuildLayout(Form& form, const QString& iniFile);

// A picture file: JPEG through libjpeg, anything else through Qt's readers (BMP). Null when it
// cannot be read.
QImage LoadPicture(const QString& file);
// The same picture as painting it stretched into a rectangle of `size` (without smoothing) draws
// it, pixel for pixel: the one made beforehand (ShownPictureFile) when it is of that size, else
// read from the file (ReadPictureStretched).
QImage LoadPicture(const QString& file, QSize size);
// The picture of a file as painting it stretched into `size` draws it, read from the file itself;
// a JPEG is never held whole on the way.
QImage ReadPictureStretched(const QString& file, QSize size);
// Where the build puts a shown picture made beforehand from a layout's picture file, beside it:
// "keyboard.jpg" gives "keyboard-shown.rgb32".
QString ShownPictureFile(const QString& file);
// A shown picture's file, written as RGB32 pixels with a small header so that it is read with a
// copy of its rows, and read back: null when the file is not one or is of another size.
bool SaveShownPicture(const QImage& picture, const QString& file);
QImage ReadShownPicture(const QString& file, QSize size);

}  // namespace plat
