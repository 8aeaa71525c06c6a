#pragma once
// Qt's own dialogs (file, print, font, their buttons) in the user's language. The program's texts
// are its own and stay as they are; only what the platform shows is translated.
#include <QLocale>

namespace plat {

// Installs Qt's translations for the locale's languages, in place of any installed before, with
// the platform's own few dialog texts in the same language. False when Qt has none for it (the
// dialogs then stay in Qt's English).
bool LoadQtTranslations(const QLocale& locale = QLocale::system());

}  // namespace plat
