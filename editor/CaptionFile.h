#pragma once
// The caption file (*.bm0): the texts of the 38 caption boxes, one a line, in a fixed order of
// the boxes, each line ended by CR LF, nothing else in the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct CaptionBoxInfo {
    const char* Name;  // component name of the box
    uint8_t KeyIndex;
    uint8_t Line;       // 1 or 2
    uint8_t MaxLength;  // 8 on the F-keys, 4 on the digit keys
};

inline constexpr size_t CaptionBoxCount = 38;

// The boxes in file order: Edit1..Edit9, Edit1a..Edit9a, e0..e9, e0a..e9a.
inline constexpr std::array<CaptionBoxInfo, CaptionBoxCount> CaptionBoxOrder{{
    {"Edit1", 0, 1, 8},  {"Edit2", 1, 1, 8},  {"Edit3", 2, 1, 8},  {"Edit4", 3, 1, 8},
    {"Edit5", 4, 1, 8},  {"Edit6", 5, 1, 8},  {"Edit7", 6, 1, 8},  {"Edit8", 7, 1, 8},
    {"Edit9", 8, 1, 8},  {"Edit1a", 0, 2, 8}, {"Edit2a", 1, 2, 8}, {"Edit3a", 2, 2, 8},
    {"Edit4a", 3, 2, 8}, {"Edit5a", 4, 2, 8}, {"Edit6a", 5, 2, 8}, {"Edit7a", 6, 2, 8},
    {"Edit8a", 7, 2, 8}, {"Edit9a", 8, 2, 8}, {"e0", 9, 1, 4},     {"e1", 10, 1, 4},
    {"e2", 11, 1, 4},    {"e3", 12, 1, 4},    {"e4", 13, 1, 4},    {"e5", 14, 1, 4},
    {"e6", 15, 1, 4},    {"e7", 16, 1, 4},    {"e8", 17, 1, 4},    {"e9", 18, 1, 4},
    {"e0a", 9, 2, 4},    {"e1a", 10, 2, 4},   {"e2a", 11, 2, 4},   {"e3a", 12, 2, 4},
    {"e4a", 13, 2, 4},   {"e5a", 14, 2, 4},   {"e6a", 15, 2, 4},   {"e7a", 16, 2, 4},
    {"e8a", 17, 2, 4},   {"e9a", 18, 2, 4},
}};

// The keys that the boxes caption, two lines each: F1 to F9 (KeyIndex 0 to 8), then the digits 0
// to 9 (KeyIndex 9 to 18).
inline constexpr size_t CaptionKeyCount = CaptionBoxCount / 2;

// Where a key's line stands in file order: CaptionBoxPlaces[KeyIndex][Line - 1].
inline constexpr auto CaptionBoxPlaces = [] {
    std::array<std::array<uint8_t, 2>, CaptionKeyCount> places{};
    for (size_t i = 0; i < CaptionBoxCount; ++i)
        places[CaptionBoxOrder[i].KeyIndex][CaptionBoxOrder[i].Line - 1] = uint8_t(i);
    return places;
}();

// The 38 texts in file order.
using CaptionTexts = std::array<std::string, CaptionBoxCount>;

// The name with the extension of its file-name part (from the part's last dot on) replaced by
// extension, or extension appended when that part has no dot.
std::string WithExtension(std::string_view name, std::string_view extension);

// The caption file's name for a picture: its name with the extension ".bm0".
std::string CaptionFileName(std::string_view pictureName);

// Writes the 38 texts, each with CR LF, into the caption file of the picture (created or replaced).
// plat::IOError on failure, and a caption file that was there stays as it was.
void WriteCaptionTexts(std::string_view pictureName, const CaptionTexts& texts);

// Reads 38 lines in box order and hands each to apply(index, line) as soon as it is read. Every
// line is taken whole, however long (the file is at most plat::MaxTextFileSize); lines past the end
// (or past a 0x1A byte) read as empty; lines after the 38th are not used. An open failure raises
// plat::IOError before any call; a read failure after the calls made so far.
void ReadCaptionLines(std::string_view fileName,
                      const std::function<void(size_t index, const std::string& line)>& apply);

// The same, gathered: all 38 texts or plat::IOError.
CaptionTexts ReadCaptionTexts(std::string_view fileName);
