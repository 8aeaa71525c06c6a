/*
 * Names the caption file after a picture and moves its 38 texts as lines: the writer emits them in
 * array order, and the reader calls back once per box index, which ReadCaptionTexts uses to fill
 * an array.
 */
#include "editor/CaptionFile.h"

#include "platform/textfile.h"

std::string WithExtension(std::string_view name, std::string_view extension)
{
    size_t nameStart = name.rfind('/');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    size_t dot = name.rfind('.');
    std::string result(name);
    // Only a dot after the last slash starts an extension: "a.d/pic" gives "a.d/pic.bm0", and
    // "a/pic.bmp" gives "a/pic.bm0".
    if (dot != std::string_view::npos && dot >= nameStart) result.erase(dot);
    return result.append(extension);
}

std::string CaptionFileName(std::string_view pictureName)
{
    return WithExtension(pictureName, ".bm0");
}

void WriteCaptionTexts(std::string_view pictureName, const CaptionTexts& texts)
{
    plat::TextWriter file(CaptionFileName(pictureName));
    for (const std::string& text : texts) file.WriteLine(text);
    file.Close();
}

void ReadCaptionLines(std::string_view fileName,
                      const std::function<void(size_t index, const std::string& line)>& apply)
{
    // A line is taken whole: the bound of the file's size is the bound of a line.
    plat::TextReader file(fileName, plat::MaxTextFileSize);
    // Makes exactly CaptionBoxCount calls, whatever the file holds.
    for (size_t i = 0; i < CaptionBoxCount; ++i) apply(i, file.ReadLine());
    file.Close();
}

CaptionTexts ReadCaptionTexts(std::string_view fileName)
{
    CaptionTexts texts;
    ReadCaptionLines(fileName, [&](size_t i, const std::string& line) { texts[i] = line; });
    return texts;
}
