#pragma once
// The program's text is single-byte Windows-1250 (std::string); Qt widgets speak Unicode.
// Conversion happens only here, at the widget edge, and round-trips every byte.
#include <QString>
#include <string>
#include <string_view>

namespace plat {

QString ToQt(std::string_view text);
// Characters that Windows-1250 cannot hold become 0x1A; use Encodable() first where that matters
// (a file name chosen in a dialog goes through TakeChosenFiles, platform/modal.h).
std::string FromQt(const QString& text);
bool Encodable(const QString& text);

// A UTF-8 literal of the source code as program text.
std::string Ansi(std::string_view utf8);

// The system's reason for an errno value (strerror, in the locale's encoding) as program text;
// the untranslated reason where the locale's text has characters that Windows-1250 lacks.
std::string SystemErrorText(int err);

// Message texts separate their lines with CR alone; on screen a CR starts a new line.
QString DisplayText(std::string_view text);

// File names: program text to the operating system's bytes. A bare name finds an existing file of
// the current folder without regard to letter case (ground/filecase.h).
std::string ToLocalPath(std::string_view name);

}  // namespace plat
