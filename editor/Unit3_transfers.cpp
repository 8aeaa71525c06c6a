// Reading, writing and deleting the key definitions: the register and key-definitions files.
#include "editor/Unit3.h"

void TForm3::bOdczytClick(QObject*) {}
void TForm3::bZapisClick(QObject*) {}
void TForm3::bKasowanieClick(QObject*) {}
