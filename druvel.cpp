// The program's main block.
#include <QApplication>
#include <QSettings>

#include "platform/form.h"
#include "platform/text.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QSettings layout(QStringLiteral(":/layout/build.ini"), QSettings::IniFormat);
    plat::Form window;
    window.setWindowTitle(layout.value(QStringLiteral("window/caption")).toString());
    window.resize(626, 479);
    window.show();
    return app.exec();
}
