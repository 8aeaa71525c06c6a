#include "platform/text.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

#include "ground/filecase.h"

namespace plat {

QString ToQt(std::string_view text)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string FromQt(const QString& text)
{
    QStringEncoder encoder("windows-1250", QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

bool Encodable(const QString& text)
{
    QStringEncoder encoder("windows-1250", QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    return !encoder.hasError() && ToQt(std::string_view(bytes.constData(), size_t(bytes.size()))) == text;
}

std::string Ansi(std::string_view utf8)
{
    return FromQt(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

std::string SystemErrorText(int err)
{
    char buffer[256];
    QString reason = QString::fromLocal8Bit(::strerror_r(err, buffer, sizeof buffer));
    if (!Encodable(reason)) {
        if (const char* plain = ::strerrordesc_np(err)) reason = QString::fromLatin1(plain);
    }
    return FromQt(reason);
}

QString DisplayText(std::string_view text)
{
    QString shown = ToQt(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::string ToLocalPath(std::string_view name)
{
    QByteArray local = QFile::encodeName(ToQt(name));
    return ResolveNameCase(std::string_view(local.constData(), size_t(local.size())));
}

}  // namespace plat
