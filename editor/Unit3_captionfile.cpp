// The caption file: the 38 caption texts written beside every exported picture, and read back
// into the boxes by "Odczyt z pliku".
#include <algorithm>
#include <stdexcept>

#include "editor/CaptionFile.h"
#include "editor/Unit3.h"

namespace {

bool SameNameAnyCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

}  // namespace

plat::Edit* TForm3::CaptionBox(std::string_view name) const
{
    // The 38 boxes are looked up by name once; their lookup through all the window's controls is
    // what an export would otherwise repeat for each box.
    for (size_t i = 0; i < CaptionBoxCount; ++i) {
        if (!SameNameAnyCase(name, CaptionBoxOrder[i].Name)) continue;
        if (!captionBoxes_[i]) captionBoxes_[i] = Find<plat::Edit>(CaptionBoxOrder[i].Name);
        if (captionBoxes_[i]) return captionBoxes_[i];
        break;
    }
    auto* box = Find<plat::Edit>(name);
    if (!box) throw std::logic_error("The window has no caption box " + std::string(name));
    return box;
}

void TForm3::WriteCaptionFile(std::string_view pictureName)
{
    CaptionTexts texts;
    for (size_t i = 0; i < CaptionBoxCount; ++i) texts[i] = CaptionBox(CaptionBoxOrder[i].Name)->Text();
    WriteCaptionTexts(pictureName, texts);
}

void TForm3::ReadCaptionFile(std::string_view fileName)
{
    // Each box takes its line as soon as it is read, so a failure partway keeps what was read.
    ReadCaptionLines(fileName, [this](size_t index, const std::string& line) {
        plat::Edit* box = CaptionBox(CaptionBoxOrder[index].Name);
        box->SetText(line);
        box->show();
    });
}

void TForm3::BitBtnOdczytClick(QObject*)
{
    if (!plat::Modal().FileDialog(oBitmapa)) return;
    ReadCaptionFile(oBitmapa.fileName);
}
