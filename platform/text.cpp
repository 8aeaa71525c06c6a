#include "platform/text.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "ground/filecase.h"

namespace plat {
namespace {

constexpr const char* CodePage = "windows-1250";

QString DecodeWhole(std::string_view text)
{
    QStringDecoder decoder(CodePage);
    return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string EncodeWhole(const QString& text)
{
    QStringEncoder encoder(CodePage, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The code page's converter is costly to set up, and a single-byte code converts each byte and
// each character alone: the converter's answers for the 256 bytes, asked once, convert any text
// as it would.
struct CodePageTables {
    CodePageTables()
    {
        std::string bytes(256, '\0');
        for (int b = 0; b < 256; ++b) bytes[size_t(b)] = char(b);
        const QString decoded = DecodeWhole(bytes);
        single = decoded.size() == 256;
        if (!single) return;
        for (int b = 0; b < 256; ++b) toUnicode[size_t(b)] = decoded[b].unicode();
        // A character goes back through the table only where the converter gives its byte back
        // (each character takes one byte, the substitute included).
        const std::string encoded = EncodeWhole(decoded);
        if (encoded.size() != 256) return;
        for (int b = 0; b < 256; ++b)
            if (encoded[size_t(b)] == char(b)) toByte[toUnicode[size_t(b)]] = uint16_t(Mapped | b);
        asciiSame = true;
        for (int c = 0; c < 0x80; ++c) asciiSame = asciiSame && toByte[size_t(c)] == (Mapped | c);
    }
    static constexpr uint16_t Mapped = 0x100;
    bool single;  // every byte decodes to one UTF-16 unit
    bool asciiSame = false;  // every ASCII character encodes to its own code
    std::array<char16_t, 256> toUnicode{};
    std::array<uint16_t, 65536> toByte{};  // Mapped | the byte, or 0 for a character without one
};

const CodePageTables& Tables()
{
    static const CodePageTables tables;
    return tables;
}

}  // namespace

QString ToQt(std::string_view text)
{
    const CodePageTables& tables = Tables();
    if (!tables.single || text.empty()) return DecodeWhole(text);
    QString result(qsizetype(text.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (char c : text) *out++ = tables.toUnicode[uint8_t(c)];
    return result;
}

std::string FromQt(const QString& text)
{
    const CodePageTables& tables = Tables();
    const size_t size = size_t(text.size());
    std::string result(size, '\0');
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    char* out = result.data();
    constexpr size_t Block = 16;
    for (size_t start = 0; start < size; start += Block) {
        const size_t end = std::min(size, start + Block);
        // A block of ASCII characters, their own bytes, in a loop that the compiler vectorises.
        char16_t any = 0;
        if (tables.asciiSame && end - start == Block) {
            for (size_t i = start; i < end; ++i) any |= in[i];
            if (any < 0x80) {
                for (size_t i = start; i < end; ++i) out[i] = char(in[i]);
                continue;
            }
        }
        for (size_t i = start; i < end; ++i) {
            const uint16_t byte = tables.toByte[in[i]];
            // A character the table does not know (or half of a surrogate pair) goes to the converter.
            if (!byte) return EncodeWhole(text);
            out[i] = char(byte);
        }
    }
    return result;
}

bool Encodable(const QString& text)
{
    QStringEncoder encoder(CodePage, QStringEncoder::Flag::Stateless);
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
