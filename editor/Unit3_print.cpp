// Export and printing of the caption insert.
#include "editor/Unit3.h"

void TForm3::BitBtn1Click(QObject*) {}
void TForm3::bbDrukujClick(QObject*) {}
