// Reading, writing and deleting key definitions through the main window's buttons against the
// register emulator on a pseudo-terminal, with the real register libraries.
#include "test_transfers_fixture.h"

#include "ground/register_status.h"
#include "support/register_emulator.h"

using namespace transfers;
namespace fs = std::filesystem;

namespace {

// Adds a register emulator and a settings file to the fixture, so each button goes through the
// real libraries to a register numbered 7.
class WithRegister : public Transfers {
protected:
    void SetUp() override
    {
        Transfers::SetUp();
        // The member emulator is built before this body runs; if it did not start, the test stops
        // here instead of waiting out a time-out on every click.
        ASSERT_TRUE(reg.running());
        // Register 7 on COM1; a time-out of a tenth of a second keeps a silent line short.
        WriteAll("KONFIG.TXT", "$7\tcom1:9600:mux0:1\t1\r\n");
    }

    // "Zapis do kasy" and its success message.
    void WriteToRegister()
    {
        // Cleared so that Texts() holds only what this click shows; comparing it with a
        // one-element vector also requires that no other box appeared.
        modal->messages.clear();
        form->bZapis->click();
        ASSERT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
        ASSERT_EQ(Texts(), std::vector<std::string>{A("Definicje klawiszy zapisano do kasy i do pliku klawisz.txt")});
    }
    // "Odczyt z kasy" with nothing in memory and no file of an earlier exchange to fall back on.
    void ReadFromRegister()
    {
        // Emptying memory and removing the file of the earlier exchange ensures that every
        // definition seen afterwards came from the register itself.
        UndefineAllKeys();
        fs::remove("klawisz.txt");
        // Alt choice 1 and a key other than F1 are set first, so that the read's own switch to
        // choice 3 and to F1 can be seen.
        form->rgAlty->SetItemIndex(1);
        SelectOtherKey();
        modal->messages.clear();
        form->bOdczyt->click();
        ASSERT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
        EXPECT_TRUE(modal->messages.empty());
        EXPECT_EQ(form->rgAlty->ItemIndex(), 3);
        EXPECT_TRUE(F1Selected());
        EXPECT_FALSE(fs::exists("123.@#$"));
        EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
        EXPECT_EQ(plat::ControlCursor(form->iWkladka), plat::CursorKind::Arrow);
    }

    // The number given here must match the "$7" of the settings line written in SetUp.
    RegisterEmulator reg{{"--number", "7"}};
};

// The same condition DefineAllKeys uses for the keys that hold payment amounts; these are the 37
// keys a delete clears.
bool Listed(const KeySlot& slot)
{
    return slot.Table == KeyTable::BaseKeys ||
           ((slot.Table == KeyTable::LeftAltKeys || slot.Table == KeyTable::RightAltKeys) && slot.Index >= 10);
}

}  // namespace

TEST_F(WithRegister, WrittenDefinitionsReadBackTheSameAlsoAfterTheRegisterRestarts)
{
    DefineAllKeys();
    // Taken before the write, so the read-back is compared with what memory held going in.
    const std::vector<std::string> written = TableLines();
    SelectOtherKey();
    ASSERT_NO_FATAL_FAILURE(WriteToRegister());
    EXPECT_TRUE(F1Selected());

    ASSERT_NO_FATAL_FAILURE(ReadFromRegister());
    EXPECT_EQ(TableLines(), written);

    // The emulator keeps its definitions across a restart, so reading them again shows that the
    // register supplied them and not memory or a file.
    ASSERT_TRUE(reg.Restart());
    ASSERT_NO_FATAL_FAILURE(ReadFromRegister());
    EXPECT_EQ(TableLines(), written);
}

TEST_F(WithRegister, DeleteClearsTheListedKeysInTheRegisterAndInMemoryAndKeepsTheOthers)
{
    DefineAllKeys();
    ASSERT_NO_FATAL_FAILURE(WriteToRegister());
    const std::vector<std::string> written = TableLines();
    // A caption in F1's box that must vanish once the delete leaves F1 undefined.
    form->Edit1->SetText("xxx");
    SelectOtherKey();
    modal->messages.clear();
    // One Yes for the confirmation question, which is messages[0]; the result box follows as
    // messages[1].
    modal->answers.push_back(plat::MsgAnswer::Yes);

    form->bKasowanie->click();

    ASSERT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
    ASSERT_EQ(modal->messages.size(), 2u);
    EXPECT_TRUE(Plain(modal->messages[1]));
    EXPECT_EQ(modal->messages[1].text, "Skasowano definicje klawiszy");
    EXPECT_FALSE(fs::exists("tmp.plk"));
    EXPECT_TRUE(F1Selected());
    EXPECT_EQ(form->Edit1->Text(), "");  // F1 is undefined now, and the caption follows
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);

    // Run twice: on memory right after the delete, and again after reading the register, so both
    // must split the 64 keys into 37 cleared and 27 left as written.
    auto check = [&](const char* where) {
        int cleared = 0, kept = 0;
        for (size_t i = 0; i < TableOrder.size(); ++i) {
            SCOPED_TRACE(std::string(where) + " " + written[i]);
            if (Listed(TableOrder[i])) {
                EXPECT_EQ(TableOrder[i].Definition().DefinitionKind, KindUndefined);
                ++cleared;
            } else {
                EXPECT_EQ(KeyDefinitionLine(TableOrder[i]), written[i]);
                ++kept;
            }
        }
        EXPECT_EQ(cleared, 37);
        EXPECT_EQ(kept, 27);
    };
    check("in memory");
    ASSERT_NO_FATAL_FAILURE(ReadFromRegister());
    check("in the register");
}

TEST_F(WithRegister, AFailedExchangeShowsItsTimeOutThenLoadsTheLastExchangesFile)
{
    DefineAllKeys();
    ASSERT_NO_FATAL_FAILURE(WriteToRegister());
    const std::vector<std::string> written = TableLines();
    // A register that never answers (a time-out, of sending or receiving as the library counts
    // it), and a line that drops in the middle of every answer (the receive time-out).
    const std::pair<const char*, uint8_t> cases[] = {{"--silent", 0}, {"--drop", kStatusReceiveTimeout}};
    // Each fault restarts the emulator; the klawisz.txt left by WriteToRegister is what refills
    // the emptied memory after the error box.
    for (const auto& [line, status] : cases) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(reg.Restart({"--number", "7", line}));
        UndefineAllKeys();
        form->rgAlty->SetItemIndex(1);
        SelectOtherKey();
        modal->messages.clear();

        form->bOdczyt->click();

        if (status)
            EXPECT_EQ(LastErrorCode, status);
        else
            EXPECT_TRUE(LastErrorCode == kStatusSendTimeout || LastErrorCode == kStatusReceiveTimeout)
                << int(LastErrorCode);
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_TRUE(ErrorBox(modal->messages[0]));
        EXPECT_EQ(modal->messages[0].text, ErrorTextFor(LastErrorCode));
        EXPECT_EQ(TableLines(), written);
        EXPECT_EQ(form->rgAlty->ItemIndex(), 3);
        EXPECT_TRUE(F1Selected());
        EXPECT_FALSE(fs::exists("123.@#$"));
        EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
        EXPECT_EQ(plat::ControlCursor(form->iWkladka), plat::CursorKind::Arrow);
    }
}

TEST_F(WithRegister, TooManyPaymentsForTheRegisterHaveTheirOwnBox)
{
    // Room for two payment amounts, while DefineAllKeys(3) puts three payments on the counted
    // keys.
    ASSERT_TRUE(reg.Restart({"--number", "7", "--payment-limit", "2"}));
    DefineAllKeys(3);
    SelectOtherKey();

    form->bZapis->click();

    EXPECT_EQ(LastErrorCode, kStatusNoAmountRoom);
    ASSERT_EQ(modal->messages.size(), 1u);
    const ShownMessage& box = modal->messages[0];
    EXPECT_EQ(box.text, A("Zbyt dużo płatności.Należy skasować wszystkie klawisze i ponowić zapis."));
    EXPECT_EQ(box.icon, plat::MsgIcon::Error);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.buttons, plat::MsgButtons::Yes);
    // The definitions file is written before the register refuses them, so it remains.
    EXPECT_TRUE(fs::exists("klawisz.txt"));
    EXPECT_FALSE(F1Selected());
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
}

TEST_F(WithRegister, WithoutSettingsTheReadGoesOnWithTheNumberTheDialogSaved)
{
    ASSERT_TRUE(reg.Restart({"--number", "5"}));
    // Without a settings file the read first shows the notice and then the communication dialog,
    // where DialogSaves sets number 5 and clicks save.
    fs::remove("KONFIG.TXT");
    DefineAllKeys();
    DialogSaves(5);

    form->bOdczyt->click();

    ASSERT_FALSE(modal->messages.empty());
    EXPECT_EQ(modal->messages[0].text, A("Należy ustawic parametry komunikacji"));
    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    EXPECT_EQ(RegisterNoText.str(), "5");
    EXPECT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
    EXPECT_EQ(modal->messages.size(), 1u);
    // The read goes on to register 5 and replaces every definition that DefineAllKeys set with the
    // register's, all undefined.
    for (const KeySlot& slot : TableOrder) EXPECT_EQ(slot.Definition().DefinitionKind, KindUndefined);
    EXPECT_FALSE(fs::exists("123.@#$"));
}
