#include "link/s_komunik.h"

#include "platform/text.h"

uint8_t RegisterVersion = 0;
TOknoKomunik* OknoKomunik = nullptr;

TOknoKomunik::TOknoKomunik(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("OknoKomunik"));
    SetCaption(plat::Ansi("Parametry komunikacji"));
}

std::string ReadConfigRegisterNo()
{
    return {};
}
