// Definition entry and commit in the side panel.
#include "editor/Unit3.h"

void TForm3::rgDefinicjaClick(QObject*) {}
void TForm3::Edit10KeyPress(QObject*, char&) {}
void TForm3::Edit10Exit(QObject*) {}
void TForm3::cbTowaryKeyPress(QObject*, char&) {}
void TForm3::cbFunkcjaKeyPress(QObject*, char&) {}
void TForm3::cbPlatnoscKeyPress(QObject*, char&) {}
void TForm3::cbPlatnoscChange(QObject*) {}
void TForm3::cbFunkcjaChange(QObject*) {}
void TForm3::Button5Click(QObject*) {}
