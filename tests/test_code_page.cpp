// Program text (Windows-1250 bytes) and Qt's Unicode: the conversions give what the code page's
// converter gives, for every byte and every character, alone and among others.
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <string>

#include "platform/text.h"

namespace {

QString Decoded(const std::string& bytes)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::string Encoded(const QString& text)
{
    QStringEncoder encoder("windows-1250", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

TEST(CodePage, EveryByteDecodesAsTheConverterDecodesIt)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        EXPECT_EQ(plat::ToQt(one), Decoded(one)) << b;
        all += one;
    }
    EXPECT_EQ(plat::ToQt(all), Decoded(all));
    EXPECT_EQ(plat::ToQt(""), Decoded(""));
    EXPECT_EQ(plat::ToQt(std::string("a\0b", 3)), Decoded(std::string("a\0b", 3)));
}

TEST(CodePage, EveryCharacterEncodesAsTheConverterEncodesIt)
{
    // Alone, and last in a run of 16 before one of plain ASCII (which goes a quicker way).
    for (int c = 0; c < 0x10000; ++c) {
        const QString text = QStringLiteral("a") + QChar(char16_t(c)) + QStringLiteral("b");
        ASSERT_EQ(plat::FromQt(text), Encoded(text)) << c;
        const QString runs = QString(15, u'x') + QChar(char16_t(c)) + QString(17, u'y');
        ASSERT_EQ(plat::FromQt(runs), Encoded(runs)) << c;
    }
    // Characters beyond the code page, pairs of surrogates and halves of them, among known ones.
    for (const QString& text : {QString(), QStringLiteral(u"ŻÓŁĆ źdźbło €"), QStringLiteral(u"ab中cd"),
                                QStringLiteral(u"x😀y"), QStringLiteral(u"x") + QChar(char16_t(0xD83D)) + QStringLiteral(u"ź"),
                                QString(QChar(char16_t(0xDE00))) + QStringLiteral(u"ą"), QString(48, u'M'),
                                QString(16, u'M') + QStringLiteral(u"ź") + QString(31, u'k'),
                                QString(32, u'M') + QStringLiteral(u"中") + QString(16, u'k')}) {
        EXPECT_EQ(plat::FromQt(text), Encoded(text)) << text.toStdString();
    }
}

}  // namespace
