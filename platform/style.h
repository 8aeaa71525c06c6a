#pragma once
// The application's style: the one the system chooses, with what the program's dialogs need of it.
class QStyle;
class QString;

namespace plat {

// Puts the whole application under the platform's style over `base` (taking it over), or over
// the style the system chose when none is given. Every dialog and box then follows it, those that
// Qt's own dialogs open later included.
void UseApplicationStyle(QStyle* base = nullptr);

// The name of the style the application's style is made over.
QString BaseStyleName();

}  // namespace plat
