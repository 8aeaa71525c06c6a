#pragma once
// The faces the stored layouts name. Their sizes were made for "MS Sans Serif", a narrow bitmap
// face; Debian's fonts-wine carries one with the same widths, which is loaded here from the
// package's folder. Without it "MS Sans Serif" is drawn in Liberation Sans, which is wider.
#include <QByteArray>
#include <QFont>
#include <QString>

class QLineEdit;

namespace plat {

// Loads the faces the screen draws in once; every form does it before its controls take their
// fonts. Needs the application object.
void LoadStoredFaces();

// Loads the scalable face of the printed insert as well, once; ScalableFont does it, and so does
// whatever lists the faces for the user to choose. Not at start-up: nothing the window shows
// then is drawn in it, and reading it was a noticeable part of the start.
void LoadScalableFaces();

// True when "MS Sans Serif" is drawn in its own bitmap face (not in the stand-in).
bool BitmapSansSerifLoaded();

// Registers the bitmap strikes of a face file's data, each at the sizes it serves. False when the
// data holds no strikes, its tables point outside it or it lacks the Polish letters (then nothing
// stays registered).
bool LoadBitmapFace(const QByteArray& font);

// The font to draw a caption at another scale than the screen's (the printed insert): a font
// whose face is a bitmap one, which does not scale, comes back in the scalable face with the
// nearest widths; any other font comes back unchanged.
QFont ScalableFont(const QFont& font);

// A borderless edit box shows its text from its left edge to its right one, as the layouts'
// sizes expect: QLineEdit's own inner margin is taken back.
void UseWholeWidth(QLineEdit* edit);

}  // namespace plat
