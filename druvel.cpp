// The program's main block.
#include <QApplication>

#include "editor/Program.h"
#include "editor/Unit3.h"
#include "platform/style.h"
#include "platform/translations.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    plat::UseApplicationStyle();
    plat::LoadQtTranslations();  // Qt's own dialogs in the user's language
    return RunProgram(LoadRegisterLists);
}
