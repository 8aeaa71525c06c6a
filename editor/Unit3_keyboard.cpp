// The keyboard picture and key selection: the hit test of a press on the picture, the caption
// boxes' enter events, the Alt mode, and the side panel showing the selected key's definition.
#include "editor/Unit3.h"

void TForm3::iWkladkaMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TForm3::Edit1Enter(QObject*) {}
void TForm3::Edit2Enter(QObject*) {}
void TForm3::Edit3Enter(QObject*) {}
void TForm3::Edit4Enter(QObject*) {}
void TForm3::Edit5Enter(QObject*) {}
void TForm3::Edit6Enter(QObject*) {}
void TForm3::Edit7Enter(QObject*) {}
void TForm3::Edit8Enter(QObject*) {}
void TForm3::Edit9Enter(QObject*) {}
void TForm3::e0Enter(QObject*) {}
void TForm3::e1Enter(QObject*) {}
void TForm3::e2Enter(QObject*) {}
void TForm3::e3Enter(QObject*) {}
void TForm3::e4Enter(QObject*) {}
void TForm3::e5Enter(QObject*) {}
void TForm3::e6Enter(QObject*) {}
void TForm3::e7Enter(QObject*) {}
void TForm3::e8Enter(QObject*) {}
void TForm3::e9Enter(QObject*) {}
void TForm3::rgAltyClick(QObject*) {}
void TForm3::ShowKeyDefinition(uint8_t) {}
void TForm3::ResetDefinitionPanel() {}
