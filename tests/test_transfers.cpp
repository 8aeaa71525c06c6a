// Reading, writing and deleting key definitions through the main window's buttons, with the user's
// answers scripted: the file source and target, the request file, the delete list, the settings
// file and the communication dialog, the messages, and what reaches the exception handler. No
// register answers here (the ports lead nowhere); the exchanges with one are in
// test_transfers_register.cpp.
#include "test_transfers_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include "ground/register_status.h"
#include "support/child.h"

using namespace transfers;
namespace fs = std::filesystem;

namespace {

// Settings text whose register number is 7. After reading it, the tests expect "#7" headers,
// RegisterNoText "7" and DeleteList("7"), and several tests check that it stays unchanged byte for
// byte.
const char* const kKonfig7 = "$7\tcom1:9600:mux0:1\t1\r\n";

// Builds the exact text of a key-definitions file: the header, two "#" lines, then one line per
// table entry, each ended by CRLF. For example, FileText("#7", {"$237\t2\t5\t"}) gives
// "#7\r\n#\r\n#\r\n$237\t2\t5\t\r\n", and an empty vector leaves just the three header lines.
std::string FileText(const std::string& header, const std::vector<std::string>& lines)
{
    std::string text = header + "\r\n#\r\n#\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The delete list's 40 lines for a register number.
std::string DeleteList(const std::string& number)
{
    // The result is compared byte for byte with tmp.plk, so the codes must keep this order. 9 + 10
    // + 9 + 9 = 37 code lines, plus the three header lines, make the 40.
    static const int codes[] = {237, 238, 239, 240, 241, 242, 243, 244, 245,  // F1..F9 without Alt
                                1,   3,   5,   7,   8,   9,   10,  11,  12,  13,  // digits, both Alt
                                86,  44,  88,  42,  151, 47,  157, 58,  227,      // right Alt, digits 1..9
                                85,  87,  32,  82,  83,  84,  76,  77,  78};      // left Alt, digits 1..9
    // The header matches the request file's. Each code line is just "$" and the number with no tab
    // fields, so DeleteList("5") begins "#5\r\n#\r\n#\r\n$237\r\n".
    std::string text = "#" + number + "\r\n#\r\n#\r\n";
    for (int code : codes) text += "$" + std::to_string(code) + "\r\n";
    return text;
}

// A scripted service whose message box raises an exception instead of showing one text.
class ThrowingModal : public ScriptedModal {
public:
    // Cleared on the first match, so only the first message with this text throws and later ones
    // reach the scripted base.
    std::string throwOn;
    plat::MsgAnswer Message(const plat::MessageSpec& details) override
    {
        if (details.text == throwOn) {
            throwOn.clear();
            throw std::runtime_error("message box failed");
        }
        // Every other message goes to the scripted base, which is why tests can still inspect
        // throwing->messages afterwards.
        return ScriptedModal::Message(details);
    }
};

// Scope guard that installs a ThrowingModal as the modal service and restores the replaced service
// on destruction, so the next test gets the ordinary service back even when this one fails.
class WithThrowingModal {
public:
    explicit WithThrowingModal(const std::string& text)
    {
        auto modal = std::make_unique<ThrowingModal>();
        modal->throwOn = text;
        // The raw pointer is taken before ownership moves to the service, and it stays usable
        // until the destructor swaps the previous service back.
        modal_ = modal.get();
        previous_ = plat::SetModalService(std::move(modal));
    }
    ~WithThrowingModal() { plat::SetModalService(std::move(previous_)); }
    ThrowingModal* operator->() { return modal_; }

private:
    ThrowingModal* modal_;
    // The service that SetModalService handed back. It is owned here until the destructor
    // reinstalls it.
    std::unique_ptr<plat::ModalService> previous_;
};

}  // namespace

// ---- The request file -------------------------------------------------------------------------

TEST_F(Transfers, RequestFileNamesTheRegisterInDecimalAndReplacesAnOldOne)
{
    // An older, longer file must be truncated; any leftover tail would break the exact comparisons
    // below.
    WriteAll("123.@#$", "an older and longer request file\r\n");
    // 0 and 255 are the ends of uint8_t, and 255 must be spelled "#255" in decimal.
    for (int number : {7, 0, 255}) {
        ASSERT_TRUE(WriteRequestFile("123.@#$", uint8_t(number)));
        EXPECT_EQ(ReadAll("123.@#$"), "#" + std::to_string(number) + "\r\n#\r\n#\r\n");
    }
    fs::remove("123.@#$");
    // A directory in the file's place makes the open fail, and WriteRequestFile must then return
    // false rather than throw.
    fs::create_directory("123.@#$");  // a name that no file can be made under
    EXPECT_FALSE(WriteRequestFile("123.@#$", 7));
}

// ---- "Odczyt z pliku" ---------------------------------------------------------------------------

TEST_F(Transfers, FileSourceReadsTheFirstMarkedFileAndRefreshesTheWindow)
{
    // The definitions go out to files and memory is then cleared, so matching TableLines after the
    // click proves they were read back from the chosen file.
    DefineAllKeys();
    BaseKeys[0] = Function(1);
    const std::vector<std::string> expected = TableLines();
    fs::create_directory("other");
    // An absolute name in a subfolder, so the check at the end can show the working folder did not
    // follow the dialog.
    const std::string chosen = (folder.path() / "other" / "keys.txt").string();
    WriteKeyDefinitionsFile(chosen);
    WriteKeyDefinitionsFile("other/second.txt");
    UndefineAllKeys();
    // The window is put in a state the read must reset: rgAlty at 1, Edit1 "xxx" and a key other
    // than F1 selected.
    form->rgAlty->SetItemIndex(1);
    form->Edit1->SetText("xxx");
    SelectOtherKey();
    // The second name is never created, so seeing no message and no exception shows that only the
    // first chosen name is opened.
    modal->fileDialogs.push_back([&](plat::FileDialogSpec& details) {
        details.fileName = chosen;
        details.fileNames = {chosen, (folder.path() / "other" / "empty.txt").string()};
        return true;
    });

    form->bOdczytPlik->click();

    EXPECT_EQ(TableLines(), expected);
    EXPECT_EQ(form->rgAlty->ItemIndex(), 3);
    EXPECT_TRUE(F1Selected());
    // The caption shows six characters from index 5 of FunctionNames[0], matching the refreshed
    // selection of F1.
    EXPECT_EQ(form->Edit1->Text(), FunctionNames[0].substr(5, 6));
    EXPECT_TRUE(modal->messages.empty());
    EXPECT_TRUE(modal->formsShown.empty());
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
    EXPECT_EQ(fs::current_path(), folder.path());  // a choice elsewhere moves no relative name

    ASSERT_EQ(modal->fileDialogsShown.size(), 1u);
    const plat::FileDialogSpec& shown = modal->fileDialogsShown[0];
    EXPECT_EQ(shown.mode, plat::FileDialogSpec::Mode::Open);
    EXPECT_EQ(shown.filter, "Pliki tekstowe|*.txt|Wszystkie pliki|*.*");
    EXPECT_EQ(shown.defaultExt, "*.txt");
    EXPECT_EQ(fs::path(shown.initialDir), folder.path());
    EXPECT_TRUE(shown.hideReadOnly);
    EXPECT_TRUE(shown.allowMultiSelect);
    EXPECT_TRUE(shown.sizeable);
    // The dialog lets a missing file through, so the reader itself must handle names that do not
    // exist, as the next tests require.
    EXPECT_FALSE(shown.fileMustExist);
}

TEST_F(Transfers, FileSourceCancelledChangesNothing)
{
    DefineAllKeys();
    const std::vector<std::string> before = TableLines();
    form->Edit1->SetText("xxx");
    SelectOtherKey();

    // No file dialog answer is scripted here, so the dialog is cancelled.
    form->bOdczytPlik->click();

    EXPECT_EQ(modal->fileDialogsShown.size(), 1u);
    EXPECT_EQ(TableLines(), before);
    EXPECT_EQ(form->Edit1->Text(), "xxx");
    EXPECT_FALSE(F1Selected());
    EXPECT_TRUE(modal->messages.empty());
}

// A file that cannot be opened or read changes nothing: memory, the side panel and the captions
// still agree, and the failure reaches the application's exception handler.
TEST_F(Transfers, FileSourceThatCannotBeOpenedOrReadChangesNothing)
{
    fs::create_directory("folder.txt");
    // Three ways to fail: a name that does not exist, a directory, and a special file that opens
    // but cannot be read from its start.
    for (const char* name : {"typed-name.txt", "folder.txt", "/proc/self/mem"}) {
        SCOPED_TRACE(name);
        // Each pass sets up the same state again, because the previous pass's click could have
        // changed it.
        modal->messages.clear();
        DefineAllKeys();
        form->rgAlty->SetItemIndex(1);
        SelectOtherKey();
        form->Edit1->SetText("xxx");
        // Compared whole after the click, this snapshot covers memory, the side panel and the
        // captions together.
        const Shown before = Now();
        ChooseFile(name);

        form->bOdczytPlik->click();

        EXPECT_TRUE(ExceptionReported());
        EXPECT_EQ(Now(), before);
    }
}

// A file that breaks the format changes nothing: memory, the side panel and the captions still
// agree, so a later "Zapis do kasy" sends what the user sees. The register read parses
// "klawisz.txt" the same way.
TEST_F(Transfers, AFormatErrorIsShownWithItsLineAndChangesNothing)
{
    for (bool fromRegister : {false, true}) {
        SCOPED_TRACE(fromRegister ? "Odczyt z kasy" : "Odczyt z pliku");
        modal->messages.clear();
        DefineAllKeys();
        const std::vector<std::string> before = TableLines();
        form->rgAlty->SetItemIndex(1);
        form->Edit1->SetText("xxx");
        SelectOtherKey();
        // The message must name the line "$238\t2\t32\t", which follows another definition line,
        // so any partly applied read would show up in TableLines.
        const std::string bad = "#7\r\n#\r\n#\r\n$246\t2\t19\t\r\n$238\t2\t32\t\r\n$239\t2\t5\t\r\n";
        if (fromRegister) {
            WriteAll("konfig.txt", kKonfig7);
            // With the port leading nowhere the register call fails, and the handler then parses
            // this file as the result of that exchange.
            WriteAll("klawisz.txt", bad);  // what an earlier exchange left
            form->bOdczyt->click();
        } else {
            WriteAll("keys.txt", bad);
            ChooseFile("keys.txt");
            form->bOdczytPlik->click();
        }

        ASSERT_FALSE(modal->messages.empty());
        EXPECT_TRUE(Plain(modal->messages.back()));
        EXPECT_EQ(modal->messages.back().text, A("Błędny format pliku wejsciowego") + "$238\t2\t32\t");
        // The register path first shows the failed call's status, then the format message.
        EXPECT_EQ(modal->messages.size(), fromRegister ? 2u : 1u);  // after the status of the call
        EXPECT_EQ(TableLines(), before);
        EXPECT_EQ(form->rgAlty->ItemIndex(), 1);
        EXPECT_EQ(form->Edit1->Text(), "xxx");
        EXPECT_FALSE(F1Selected());
        EXPECT_FALSE(ExceptionReported());
    }
}

TEST_F(Transfers, OnlyTheExactComponentNameChoosesTheFileSource)
{
    QObject sender;
    // Lower case differs from the button's name only in letter case; the comparison must treat it
    // as another sender and take the register path.
    sender.setObjectName(QStringLiteral("bodczytplik"));
    DialogCancelled();

    plat::Dispatch(form.get(), [&] { form->bOdczytClick(&sender); });

    EXPECT_TRUE(modal->fileDialogsShown.empty());
    // With no settings file, the register path opens the communication dialog, which is cancelled
    // here.
    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
}

// ---- "Odczyt z kasy" without an answer ------------------------------------------------------

TEST_F(Transfers, RegisterReadWithoutSettingsAndTheDialogCancelledReportsTheMissingNumber)
{
    DefineAllKeys();
    const std::vector<std::string> before = TableLines();
    // 99 is a marker: if it is still there at the end, the register library was never called.
    LastErrorCode = 99;
    DialogCancelled();

    form->bOdczyt->click();

    ASSERT_FALSE(modal->messages.empty());
    EXPECT_TRUE(Plain(modal->messages[0]));
    EXPECT_EQ(modal->messages[0].text, A("Należy ustawic parametry komunikacji"));
    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    EXPECT_TRUE(ExceptionReported());  // the empty number does not convert
    // No request file is left either, since the read stops before writing it.
    EXPECT_FALSE(fs::exists("123.@#$"));
    EXPECT_EQ(TableLines(), before);
    EXPECT_EQ(LastErrorCode, 99);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
}

TEST_F(Transfers, AFailedRegisterReadShowsItsStatusThenLoadsTheLastExchangesFile)
{
    // An upper-case file name and the number "07" show that the settings file is found in any case
    // and that its number is kept as written text, not reformatted.
    WriteAll("KONFIG.TXT", "$07\tcom1:9600:mux0:1\t1\r\n");
    DefineAllKeys();
    const std::vector<std::string> expected = TableLines();
    // This file stands for what an earlier exchange left behind; after the failed call it must be
    // loaded into the cleared tables.
    WriteKeyDefinitionsFile("klawisz.txt");
    UndefineAllKeys();
    form->rgAlty->SetItemIndex(1);
    SelectOtherKey();

    form->bOdczyt->click();

    EXPECT_TRUE(modal->formsShown.empty());
    EXPECT_EQ(RegisterNoText.str(), "07");
    ASSERT_NE(LastErrorCode, 0);
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_TRUE(ErrorBox(modal->messages[0]));
    EXPECT_EQ(modal->messages[0].text, ErrorTextFor(LastErrorCode));
    EXPECT_EQ(TableLines(), expected);
    EXPECT_EQ(form->rgAlty->ItemIndex(), 3);
    EXPECT_TRUE(F1Selected());
    EXPECT_FALSE(fs::exists("123.@#$"));
    // After a register exchange both cursors end as Arrow, unlike the Default cursor of paths that
    // stop before the library.
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    EXPECT_EQ(plat::ControlCursor(form->iWkladka), plat::CursorKind::Arrow);
}

// A register that does not answer and no file of an earlier exchange: the time-out and the failed
// open are reported, and what the user sees is still what memory holds, so "Zapis do pliku" saves
// the definitions on the screen.
TEST_F(Transfers, AFailedRegisterReadWithoutAnEarlierFileChangesNothing)
{
    WriteAll("konfig.txt", kKonfig7);
    // The file is loaded first, so that what the screen shows is a specific non-default state that
    // the failed read must preserve.
    WriteAll("keys.txt", "#7\r\n#\r\n#\r\n$237\t2\t5\t\r\n");
    ChooseFile("keys.txt");
    form->bOdczytPlik->click();
    ASSERT_EQ(BaseKeys[0].DefinitionKind, KindFunction);
    ASSERT_EQ(BaseKeys[0].Number, 5);
    ASSERT_EQ(form->Edit1->Text(), A("WPŁATA"));
    ASSERT_EQ(form->rgDefinicja->ItemIndex(), 2);
    const Shown before = Now();
    modal->messages.clear();

    form->bOdczyt->click();

    // There are at least two messages: the time-out status, then the failed open of the absent
    // klawisz.txt.
    ASSERT_GE(modal->messages.size(), 2u);
    EXPECT_EQ(LastErrorCode, kStatusSendTimeout);
    EXPECT_EQ(modal->messages[0].text, ErrorTextFor(LastErrorCode));
    EXPECT_TRUE(ExceptionReported());
    EXPECT_EQ(Now(), before);
    EXPECT_FALSE(fs::exists("123.@#$"));
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    EXPECT_EQ(plat::ControlCursor(form->iWkladka), plat::CursorKind::Arrow);

    ChooseFile("saved.txt");
    // This save proves the screen and memory still agree, because the file holds the definition
    // loaded at the start.
    form->bZapisPlik->click();
    EXPECT_NE(ReadAll("saved.txt").find("\r\n$237\t2\t5\t\r\n"), std::string::npos);
}

// After a register read that timed out, a save of the settings that cannot write "in" tells its own
// failure, not the time-out again.
TEST_F(Transfers, ASettingsSaveAfterAFailedReadShowsOnlyItsOwnStatus)
{
    WriteAll("konfig.txt", kKonfig7);
    WriteKeyDefinitionsFile("klawisz.txt");
    form->bOdczyt->click();
    ASSERT_EQ(LastErrorCode, kStatusSendTimeout);
    ASSERT_EQ(Texts(), std::vector<std::string>{ErrorTextFor(kStatusSendTimeout)});
    modal->messages.clear();
    // A directory named "in" leaves the settings save unable to write that file.
    fs::create_directory("in");

    dialog->KlawZapis->click();

    EXPECT_EQ(Texts(), (std::vector<std::string>{ErrorTextFor(8), A("Nie zapisano parametrów komunikacji.")}));
    // The settings save shows its own status but leaves LastErrorCode holding the earlier
    // time-out.
    EXPECT_EQ(LastErrorCode, kStatusSendTimeout);
    EXPECT_EQ(ReadAll("konfig.txt"), kKonfig7);
}

TEST_F(Transfers, ARequestFileThatCannotBeWrittenStopsTheReadBeforeTheLibrary)
{
    WriteAll("KONFIG.TXT", kKonfig7);
    // A directory in the request file's place makes its creation fail before any library call.
    fs::create_directory("123.@#$");
    DefineAllKeys();
    const std::vector<std::string> before = TableLines();
    LastErrorCode = 99;

    form->bOdczyt->click();

    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_TRUE(Plain(modal->messages[0]));
    EXPECT_EQ(modal->messages[0].text, A("Nie udało się stworzyc pliku wejsciowego"));
    EXPECT_EQ(LastErrorCode, 99);
    EXPECT_EQ(TableLines(), before);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
}

// ---- "Zapis do pliku" and "Zapis do kasy" ---------------------------------------------------

TEST_F(Transfers, FileTargetWritesTheChosenFileWithTheSettingsNumberAndSaysSo)
{
    WriteAll("konfig.txt", kKonfig7);
    // The stale "3" must be replaced by the number from the settings file before the header is
    // written.
    RegisterNoText = "3";
    DefineAllKeys();
    fs::create_directory("sub");
    const std::string target = (folder.path() / "sub" / "out.txt").string();
    // The existing 5000-byte file must end up as exactly the new text, so it has to be truncated.
    WriteAll(target, std::string(5000, 'x'));  // an existing file is overwritten without a question
    ChooseFile(target);
    SelectOtherKey();

    form->bZapisPlik->click();

    EXPECT_EQ(RegisterNoText.str(), "7");
    EXPECT_EQ(ReadAll(target), FileText("#7", TableLines()));
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_TRUE(Plain(modal->messages[0]));
    EXPECT_EQ(modal->messages[0].text, A("Definicje klawiszy zapisano do pliku ") + target);
    EXPECT_TRUE(F1Selected());
    EXPECT_TRUE(modal->formsShown.empty());
    // The file target writes only the chosen file, never the register's exchange file.
    EXPECT_FALSE(fs::exists("klawisz.txt"));

    ASSERT_EQ(modal->fileDialogsShown.size(), 1u);
    const plat::FileDialogSpec& shown = modal->fileDialogsShown[0];
    EXPECT_EQ(shown.mode, plat::FileDialogSpec::Mode::Save);
    EXPECT_EQ(shown.filter, "Pliki tekstowe|*.txt|Wszystkie pliki|*.*");
    EXPECT_EQ(fs::path(shown.initialDir), folder.path());
    EXPECT_FALSE(shown.overwritePrompt);
}

TEST_F(Transfers, TheLibrarysOwnFileNamesAreRefusedInAnyCaseAndFolder)
{
    WriteAll("konfig.txt", kKonfig7);
    fs::create_directory("sub");
    struct Case {
        std::string chosen, namePart;
        bool refused;
    };
    // The library's file names are refused in any letter case and in any folder, including a
    // backslash path; names that only contain them, such as konfig.txt.bak or my-raport.txt, are
    // accepted, and for those namePart is empty.
    const Case cases[] = {
        {(folder.path() / "sub" / "Konfig.TXT").string(), "Konfig.TXT", true},
        {(folder.path() / "raport.txt").string(), "raport.txt", true},
        {(folder.path() / "sub" / "RAPORT.TXT").string(), "RAPORT.TXT", true},
        {"C:\\dane\\kOnFiG.tXt", "kOnFiG.tXt", true},
        {(folder.path() / "sub" / "konfig.txt.bak").string(), "", false},
        {(folder.path() / "sub" / "my-raport.txt").string(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        modal->messages.clear();
        ChooseFile(c.chosen);
        SelectOtherKey();

        form->bZapisPlik->click();

        ExpectSavedToFile(c.refused, c.namePart, c.chosen);
        // A refused name must not even create the file, while an accepted one must exist
        // afterwards.
        EXPECT_EQ(fs::exists(c.chosen), !c.refused);
    }
    EXPECT_EQ(ReadAll("konfig.txt"), kKonfig7);
}

// A name that leads to the library's own files of the working folder, through links or as another
// name of the same file, is refused as their names are: the box names the file as chosen, nothing
// is written. A copy of them, or a link to a file that is not there yet, is another file.
TEST_F(Transfers, ANameThatLeadsToTheLibrarysOwnFilesIsRefused)
{
    const std::string report = "#7\r\n#\r\n#\r\n$237\t0\r\n";
    WriteAll("konfig.txt", kKonfig7);
    WriteAll("Raport.Txt", report);
    fs::create_directory("sub");
    const fs::path sub = folder.path() / "sub";
    WriteAll(sub / "copy.txt", kKonfig7);
    struct Case {
        std::string namePart;
        std::function<void(const fs::path&)> make;  // makes the chosen name in sub
        bool refused;
    };
    const Case cases[] = {
        {"settings.txt", [](const fs::path& p) { fs::create_symlink("../konfig.txt", p); }, true},
        {"absolute.txt", [&](const fs::path& p) { fs::create_symlink(folder.path() / "Raport.Txt", p); }, true},
        {"chain.txt",
         [&](const fs::path& p) {
             // This makes chain.txt → settings.txt → ../konfig.txt. Relative targets resolve from
             // sub, and each link may be made before its target exists.
             fs::create_symlink("settings.txt", p);
             fs::create_symlink("../konfig.txt", sub / "settings.txt");
         },
         true},
        {"hard.txt", [](const fs::path& p) { fs::create_hard_link("konfig.txt", p); }, true},
        {"report.txt", [](const fs::path& p) { fs::create_hard_link("Raport.Txt", p); }, true},
        {"copy.txt", [](const fs::path&) {}, false},
        {"new.txt", [](const fs::path& p) { fs::create_symlink("not-there-yet.txt", p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.namePart);
        // Everything in sub but copy.txt is removed first, because create_symlink fails on an
        // existing name and the chain case leaves settings.txt behind.
        for (const auto& entry : fs::directory_iterator(sub))
            if (entry.path().filename() != "copy.txt") fs::remove(entry.path());
        // The hard links are made from names relative to the working folder, so they share
        // konfig.txt's or Raport.Txt's file; only identity, not the name, reveals them.
        c.make(sub / c.namePart);
        modal->messages.clear();
        const std::string chosen = (sub / c.namePart).string();
        ChooseFile(chosen);
        SelectOtherKey();

        form->bZapisPlik->click();

        ExpectSavedToFile(c.refused, c.namePart, chosen);
        // For an accepted name the content must differ from the settings text; for copy.txt that
        // proves the copy itself was overwritten.
        if (!c.refused) EXPECT_NE(ReadAll(chosen), kKonfig7);
        EXPECT_EQ(ReadAll("konfig.txt"), kKonfig7);
        EXPECT_EQ(ReadAll("Raport.Txt"), report);
    }
}

TEST_F(Transfers, TheSaveDialogCancelledWritesAndShowsNothing)
{
    WriteAll("konfig.txt", kKonfig7);
    SelectOtherKey();

    form->bZapisPlik->click();

    EXPECT_EQ(modal->fileDialogsShown.size(), 1u);
    EXPECT_TRUE(modal->messages.empty());
    EXPECT_FALSE(F1Selected());
    // Only konfig.txt is in the folder, so nothing was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(Transfers, WithoutSettingsTheDialogComesFirstAndACancelledOneStillLetsTheFileBeSaved)
{
    DialogCancelled();
    ChooseFile("keys.txt");

    form->bZapisPlik->click();

    ASSERT_EQ(modal->messages.size(), 2u);
    EXPECT_TRUE(Plain(modal->messages[0]));
    EXPECT_EQ(modal->messages[0].text, A("Należy ustawić parametry komunikacji"));
    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    // With the dialog cancelled there is no number, so the header is a bare "#" and the file is
    // still written.
    EXPECT_EQ(ReadAll("keys.txt").substr(0, 3), "#\r\n");
    EXPECT_EQ(modal->messages[1].text, A("Definicje klawiszy zapisano do pliku ") + "keys.txt");
}

// A key-definitions file that cannot be written, for either target: an error box names the file
// (and, for the register, says that nothing was sent to it), F1 is selected, an earlier file stays
// as it was and nothing goes to the register.
TEST_F(Transfers, AKeyFileThatCannotBeWrittenIsReportedByItsNameAndTheOldFileStays)
{
    WriteAll("konfig.txt", kKonfig7);
    WriteAll("plain.txt", "not a folder\r\n");
    const std::string old = "#7\r\n#\r\n#\r\n$237\t2\t5\t\r\n";
    struct Case {
        const char* what;
        bool toFile;
        std::string target;
        bool folderOfTheName = false, fullDisk = false;
    } cases[] = {
        {"/proc", true, "/proc/x.txt"},
        {"under a regular file", true, "plain.txt/x.txt"},
        {"a folder of the name", false, "klawisz.txt", true},
        {"a full disk", true, "keys.txt", false, true},
        {"a full disk, register target", false, "klawisz.txt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modal->messages.clear();
        // remove_all also clears the directory left by the folder case.
        fs::remove_all("klawisz.txt");
        fs::remove_all("keys.txt");
        WriteAll("keys.txt", old);
        if (c.folderOfTheName)
            fs::create_directory("klawisz.txt");
        else
            WriteAll("klawisz.txt", old);
        DefineAllKeys();
        LastErrorCode = 99;
        SelectOtherKey();
        // The register target always writes klawisz.txt, so no dialog answer is needed.
        if (c.toFile) ChooseFile(c.target);
        {
            // Optional, so the size limit exists only in the full-disk cases and ends with the
            // block, before the checks read files.
            std::optional<FileSizeLimit> fullDisk;
            if (c.fullDisk) fullDisk.emplace(16);
            (c.toFile ? form->bZapisPlik : form->bZapis)->click();
        }

        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_TRUE(ErrorBox(modal->messages[0]));
        EXPECT_EQ(modal->messages[0].text, A("Nie udało się zapisać definicji klawiszy do pliku ") + c.target +
                                               (c.toFile ? "" : "\r" + A("Nic nie zostało wysłane do kasy.")));
        EXPECT_TRUE(F1Selected());
        EXPECT_EQ(LastErrorCode, 99);  // nothing was handed to the register
        EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
        EXPECT_EQ(ReadAll("keys.txt"), old);
        // In the folder case klawisz.txt stays a directory, so there is no content to compare.
        if (fs::is_regular_file("klawisz.txt")) {
            EXPECT_EQ(ReadAll("klawisz.txt"), old);
        }
    }
    // Only these four names may remain: a failed write leaves no extra file, request file or
    // partial copy in the folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(".")) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keys.txt", "klawisz.txt", "konfig.txt", "plain.txt"}));
}

TEST_F(Transfers, RegisterTargetShowsAFailedStatusThenSelectsF1)
{
    WriteAll("konfig.txt", kKonfig7);
    DefineAllKeys();
    SelectOtherKey();
    // The sender object stands in for a button whose name is only a case variant of the file
    // button's.
    QObject sender;  // a name other than "bZapisPlik", in any case, is the register
    sender.setObjectName(QStringLiteral("bzapisplik"));

    plat::Dispatch(form.get(), [&] { form->bZapisClick(&sender); });

    EXPECT_TRUE(modal->fileDialogsShown.empty());
    // The exchange file is written with the settings number before the call, and it stays in place
    // after the call fails.
    EXPECT_EQ(ReadAll("klawisz.txt"), FileText("#7", TableLines()));
    ASSERT_NE(LastErrorCode, 0);
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_TRUE(ErrorBox(modal->messages[0]));
    EXPECT_EQ(modal->messages[0].text, ErrorTextFor(LastErrorCode));
    EXPECT_TRUE(F1Selected());
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
}

TEST_F(Transfers, AnExceptionAroundTheRegisterCallHasItsOwnMessage)
{
    WriteAll("konfig.txt", kKonfig7);
    // The message box for the time-out status throws, so the handler's catch shows its own message
    // instead. The throwing message is never recorded, which is why only one message is expected.
    WithThrowingModal throwing(ErrorTextFor(kStatusSendTimeout));
    SelectOtherKey();

    form->bZapis->click();

    ASSERT_EQ(LastErrorCode, kStatusSendTimeout) << "the register call should fail for want of a port";
    ASSERT_EQ(throwing->messages.size(), 1u);
    EXPECT_TRUE(Plain(throwing->messages[0]));
    EXPECT_EQ(throwing->messages[0].text, A("Wystąpił wyjątek w zapisie definicji klawiszy"));
    EXPECT_TRUE(F1Selected());
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
}

TEST_F(Transfers, AnExceptionBeforeTheRegisterCallIsDroppedSilently)
{
    // Here the throw comes from the communication-settings notice, before klawisz.txt is written
    // or the library is called.
    WithThrowingModal throwing(A("Należy ustawić parametry komunikacji"));
    LastErrorCode = 99;
    SelectOtherKey();

    form->bZapis->click();

    EXPECT_TRUE(throwing->messages.empty());
    EXPECT_FALSE(fs::exists("klawisz.txt"));
    EXPECT_EQ(LastErrorCode, 99);
    EXPECT_TRUE(F1Selected());
}

// ---- "Kasowanie" --------------------------------------------------------------------------------

TEST_F(Transfers, DeleteAnsweredNoDoesNothingAtAll)
{
    WriteAll("konfig.txt", kKonfig7);
    DefineAllKeys();
    const std::vector<std::string> before = TableLines();
    LastErrorCode = 99;
    SelectOtherKey();
    // "No" to the confirmation must stop the delete before tmp.plk is written or the library is
    // called.
    modal->answers.push_back(plat::MsgAnswer::No);

    form->bKasowanie->click();

    ASSERT_EQ(modal->messages.size(), 1u);
    const ShownMessage& question = modal->messages[0];
    EXPECT_EQ(question.text, A("Czy skasować wszystkie definicje klawiszy w kasie?"));
    EXPECT_EQ(question.title, "Uwaga");
    EXPECT_EQ(question.icon, plat::MsgIcon::Question);
    EXPECT_EQ(question.buttons, plat::MsgButtons::YesNo);
    EXPECT_FALSE(fs::exists("tmp.plk"));
    EXPECT_EQ(TableLines(), before);
    EXPECT_EQ(LastErrorCode, 99);
    EXPECT_FALSE(F1Selected());
}

TEST_F(Transfers, AFailedDeleteLeavesTheTablesAndItsListWithTheRequestsOwnNumber)
{
    WriteAll("konfig.txt", kKonfig7);
    // The old list is longer than the new one, so the exact comparison below also proves
    // truncation.
    WriteAll("tmp.plk", "an old delete list that is longer than the new one will be" + std::string(500, '.'));
    RegisterNoText = "3";
    DefineAllKeys();
    const std::vector<std::string> before = TableLines();
    SelectOtherKey();
    modal->answers.push_back(plat::MsgAnswer::Yes);

    form->bKasowanie->click();

    EXPECT_EQ(ReadAll("tmp.plk"), DeleteList("7"));
    // The list takes 7 from the settings file but leaves RegisterNoText at "3", unlike the file
    // save.
    EXPECT_EQ(RegisterNoText.str(), "3");
    ASSERT_NE(LastErrorCode, 0);
    ASSERT_EQ(modal->messages.size(), 2u);
    // Message 0 is the confirmation question and message 1 is the failed status.
    EXPECT_TRUE(ErrorBox(modal->messages[1]));
    EXPECT_EQ(modal->messages[1].text, ErrorTextFor(LastErrorCode));
    EXPECT_EQ(TableLines(), before);
    EXPECT_FALSE(F1Selected());
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
}

TEST_F(Transfers, DeleteWithoutSettingsTakesTheNumberTheDialogSaved)
{
    modal->answers.push_back(plat::MsgAnswer::Yes);
    // No settings file exists here, so the number must come from what the dialog saves.
    DialogSaves(5);

    form->bKasowanie->click();

    ASSERT_GE(modal->messages.size(), 2u);
    // The question is asked before the settings dialog is reached, so the notice comes second.
    EXPECT_EQ(modal->messages[1].text, A("Należy ustawić parametry komunikacji"));
    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    EXPECT_EQ(ReadAll("tmp.plk"), DeleteList("5"));
}

TEST_F(Transfers, ADeleteListThatCannotBeWrittenLeavesTheHandler)
{
    WriteAll("konfig.txt", kKonfig7);
    // A directory in tmp.plk's place makes the list write fail, which ends in the exception
    // handler and never reaches the library.
    fs::create_directory("tmp.plk");
    LastErrorCode = 99;
    modal->answers.push_back(plat::MsgAnswer::Yes);

    form->bKasowanie->click();

    EXPECT_TRUE(ExceptionReported());
    EXPECT_EQ(LastErrorCode, 99);
}
