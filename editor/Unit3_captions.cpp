// The key-cap captions: editing, the default layout, the font and the caption file.
#include "editor/Unit3.h"

void TForm3::Button2Click(QObject*) {}
void TForm3::Button1Click(QObject*) {}
void TForm3::bCzcionkaClick(QObject*) {}
