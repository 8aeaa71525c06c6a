// "Odczyt z pliku" of the keyboard's appearance: a caption file read back into the 38 boxes, and
// the caption file that every export writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "editor/CaptionFile.h"
#include "editor/Unit3.h"
#include "platform/application.h"
#include "support/child.h"
#include "support/helpers.h"
#include "support/main_window.h"
#include "support/scripted_modal.h"

namespace {

namespace fs = std::filesystem;

// A fixture on the main window. Box maps a position in CaptionBoxOrder to the form's edit of that
// name, so position 0 is Edit1 and position 18 is e0.
class CaptionFileForm : public MainWindowTest {
protected:
    plat::Edit* Box(size_t line) { return form->CaptionBox(CaptionBoxOrder[line].Name); }
    void FillEveryBox(const std::string& text)
    {
        for (size_t i = 0; i < CaptionBoxCount; ++i) Box(i)->SetText(text);
    }
};

// Builds `count` CRLF lines "L1" to "L<count>", so the box read from line n should hold "L<n>".
std::string Lines(int count)
{
    std::string file;
    for (int i = 1; i <= count; ++i) file += "L" + std::to_string(i) + "\r\n";
    return file;
}

TEST_F(CaptionFileForm, TheChosenFileFillsEveryBoxAndShowsIt)
{
    struct Case {
        const char* what;
        std::string file;
        size_t filled;  // boxes that get "L<n>"; the others become empty
    };
    // Forty lines fill only the 38 boxes. In the byte 26 case, reading stops after "L5", so the
    // rest of that line and the ten lines after it fill nothing.
    const Case cases[] = {
        {"ten lines", Lines(10), 10},
        {"no lines", "", 0},
        {"forty lines", Lines(40), 38},
        {"a byte 26 inside line 5", Lines(4) + "L5\x1aL5 rest\r\n" + Lines(10), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every box starts with old text and hidden. The checks below therefore prove that a read
        // both overwrites and shows each box, including those past the file's end, which become
        // empty.
        FillEveryBox("old");
        for (size_t i = 0; i < CaptionBoxCount; ++i) Box(i)->hide();
        WriteAll(folder.path() / "captions.bm0", c.file);
        ChooseInDialog("captions.bm0");
        form->BitBtnOdczyt->click();
        for (size_t i = 0; i < CaptionBoxCount; ++i) {
            SCOPED_TRACE(CaptionBoxOrder[i].Name);
            EXPECT_EQ(Box(i)->Text(), i < c.filled ? "L" + std::to_string(i + 1) : "");
            EXPECT_FALSE(Box(i)->isHidden());
        }
    }
    // The dialog's settings are checked on the last one shown: open mode, the .bm0 filter, and no
    // demand that the chosen file exist.
    const plat::FileDialogSpec& dialog = modal->fileDialogsShown.back();
    EXPECT_EQ(dialog.mode, plat::FileDialogSpec::Mode::Open);
    EXPECT_EQ(dialog.filter, A("Definicje tekstów na klawiszach (*.bm0)|*.bm0"));
    EXPECT_FALSE(dialog.fileMustExist);
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(CaptionFileForm, LinesAreTakenWholeByTheLineRules)
{
    // Longer than the box takes, blanks at both ends, bytes of Windows-1250: all kept.
    WriteAll(folder.path() / "long.bm0", "\r\n\r\n KAWA MIELONA \r\n\r\n\xa3\xf3\x9f" "d\xbc\r\n");
    form->ReadCaptionFile("long.bm0");
    EXPECT_EQ(form->Edit3->Text(), " KAWA MIELONA ");
    EXPECT_EQ(form->Edit5->Text(), "\xa3\xf3\x9f" "d\xbc");

    // However long: beyond any line bound of the readers and beyond Qt's own limit of an edit.
    const std::string longLine(40000, 'w');
    // The 40000-byte line goes whole to Edit1, and "z" still goes to Edit2, so the long line is
    // neither cut nor split.
    WriteAll(folder.path() / "longer.bm0", longLine + "\r\nz\r\n");
    form->ReadCaptionFile("longer.bm0");
    EXPECT_EQ(form->Edit1->Text().size(), longLine.size());
    EXPECT_EQ(form->Edit2->Text(), "z");

    // Lines ended by LF alone make one line up to the first CR.
    WriteAll(folder.path() / "unix.bm0", "A\nB\nC\r\nD\r\n");
    form->ReadCaptionFile("unix.bm0");
    EXPECT_EQ(form->Edit1->Text(), "A\nB\nC");
    EXPECT_EQ(form->Edit2->Text(), "D");
    EXPECT_EQ(form->Edit3->Text(), "");
}

TEST_F(CaptionFileForm, ReadingTouchesNothingButTheBoxes)
{
    // Sets state outside the boxes (the Alt choice, the key caption, a box's font, colour and
    // 4-character limit) and checks that a read leaves each of them as it was.
    form->rgAlty->SetItemIndex(0);
    const std::string key = form->Klawisz->Caption();
    const QFont font = form->e5->font();
    const QColor colour = form->e5->Color();
    WriteAll(folder.path() / "c.bm0", Lines(38));
    form->ReadCaptionFile("c.bm0");
    EXPECT_EQ(form->rgAlty->ItemIndex(), 0);
    EXPECT_EQ(form->Klawisz->Caption(), key);
    EXPECT_EQ(form->e5->font(), font);
    EXPECT_EQ(form->e5->Color(), colour);
    EXPECT_EQ(form->e5->MaxLength(), 4);
}

TEST_F(CaptionFileForm, AFileThatCannotBeOpenedChangesNoBoxAndGoesToTheExceptionHandler)
{
    // The boxes must keep both their text and their hidden state, so the failed open stops before
    // the step that fills and shows the boxes.
    FillEveryBox("old");
    ChooseInDialog("missing.bm0");
    form->BitBtnOdczyt->click();
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_NE(modal->messages[0].text.find("missing.bm0"), std::string::npos);
    for (size_t i = 0; i < CaptionBoxCount; ++i) {
        EXPECT_EQ(Box(i)->Text(), "old");
        EXPECT_TRUE(Box(i)->isHidden());
    }

    modal->messages.clear();
    // A cancelled dialog ends the click before any read: there is no message and no box changes.
    modal->fileDialogs.push_back([](plat::FileDialogSpec&) { return false; });  // cancelled
    form->BitBtnOdczyt->click();
    EXPECT_TRUE(modal->messages.empty());
    EXPECT_EQ(Box(0)->Text(), "old");
}

TEST_F(CaptionFileForm, AnExportedCaptionFileReadsBackAsTheBoxesHeldIt)
{
    // Every third box is left empty and the others get up to four 'x'. For example, box 1 gets "x"
    // and box 5 gets "" because 5 % 5 is 0.
    for (size_t i = 0; i < CaptionBoxCount; ++i) Box(i)->SetText(i % 3 ? std::string(i % 5, 'x') : "");
    form->Edit3->SetText("KAWA MIELONA");
    ChooseInDialog("insert");
    // The export pads the boxes in place, so box 1's "x" becomes "x       " while the empty box 0
    // stays empty. The read-back is compared with these padded texts.
    form->BitBtn1->click();
    CaptionTexts exported;
    for (size_t i = 0; i < CaptionBoxCount; ++i) exported[i] = Box(i)->Text();
    EXPECT_EQ(exported[1], "x       ");
    EXPECT_EQ(exported[0], "");

    FillEveryBox("");
    form->ReadCaptionFile("insert.bm0");
    for (size_t i = 0; i < CaptionBoxCount; ++i) EXPECT_EQ(Box(i)->Text(), exported[i]) << CaptionBoxOrder[i].Name;
}

TEST_F(CaptionFileForm, ACaptionFileThatCannotBeWrittenEndsTheExportAfterThePicture)
{
    // A folder with the caption file's name makes that write fail after the picture is written.
    // The picture remains, and Edit1 shows the padding applied before the failure.
    fs::create_directory(folder.path() / "insert.bm0");
    form->Edit1->SetText("A");
    ChooseInDialog("insert.bmp");
    form->BitBtn1->click();
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "insert.bmp"));
    EXPECT_EQ(form->Edit1->Text(), "A       ");
}

// An export whose picture cannot be written whole (a full disk, played) leaves the picture and
// the caption file of the earlier export as they were.
TEST_F(CaptionFileForm, AnExportThatFailsPartWayLeavesTheEarlierFilesAsTheyWere)
{
    form->Edit1->SetText("A");
    ChooseInDialog("insert.bmp");
    form->BitBtn1->click();
    ASSERT_TRUE(modal->messages.empty());
    const std::string picture = ReadAll("insert.bmp"), captions = ReadAll("insert.bm0");

    form->Edit1->SetText("B");
    ChooseInDialog("insert.bmp");
    {
        // With writes capped at 1 << 20 = 1048576 bytes, the picture cannot be written whole.
        // Afterwards, the folder must still hold just the earlier picture and caption file,
        // unchanged, and no third entry.
        FileSizeLimit fullDisk(1 << 20);
        form->BitBtn1->click();
    }
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_TRUE(ReadAll("insert.bmp") == picture);
    EXPECT_EQ(ReadAll("insert.bm0"), captions);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 2u);
}

}  // namespace
