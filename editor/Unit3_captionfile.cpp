// The caption file: the 38 caption texts written beside every exported picture, and read back
// into the boxes by "Odczyt z pliku".
#include <stdexcept>
#include <string>

#include "editor/CaptionFile.h"
#include "editor/Unit3.h"
#include "ground/filecase.h"

void TForm3::FindCaptionBoxes()
{
    // By name, as the handlers reach the boxes: "edit1" and "Edit1" are one box.
    for (size_t i = 0; i < CaptionBoxCount; ++i) {
        const CaptionBoxInfo& info = CaptionBoxOrder[i];
        auto* box = Find<plat::Edit>(info.Name);
        if (!box) throw std::logic_error("The window has no caption box " + std::string(info.Name));
        captionBoxes_[i] = {info, box};
    }
}

plat::Edit* TForm3::CaptionBox(std::string_view name) const
{
    for (const CaptionBoxEntry& entry : captionBoxes_)
        if (plat::SameIgnoringCase(name, entry.Name)) return entry.Box;
    auto* box = Find<plat::Edit>(name);
    if (!box) throw std::logic_error("The window has no caption box " + std::string(name));
    return box;
}

void TForm3::WriteCaptionFile(std::string_view pictureName)
{
    CaptionTexts texts;
    for (size_t i = 0; i < CaptionBoxCount; ++i) texts[i] = captionBoxes_[i].Box->Text();
    WriteCaptionTexts(pictureName, texts);
}

void TForm3::ReadCaptionFile(std::string_view fileName)
{
    // Each box takes its line as soon as it is read, so a failure partway keeps what was read.
    ReadCaptionLines(fileName, [this](size_t index, const std::string& line) {
        plat::Edit* box = captionBoxes_[index].Box;
        box->SetText(line);
        box->show();
    });
}

void TForm3::BitBtnOdczytClick(QObject*)
{
    if (!plat::Modal().FileDialog(oBitmapa)) return;
    ReadCaptionFile(oBitmapa.fileName);
}
