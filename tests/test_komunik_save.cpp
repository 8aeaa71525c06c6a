// The dialog's save: "in" and "KONFIG.TXT" as the register-command library writes them, the
// register number that the save fixes, and what happens when a file cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "link/errors.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "ground/register_status.h"
#include "platform/text.h"
#include "support/child.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

namespace {

struct Save : ::testing::Test {
    TempFolder folder;
    ScopedModal modal;
    TOknoKomunik dialog;

    void SetUp() override
    {
        RegisterNoValue = 0;
        RegisterNoText = "";
        LastErrorCode = 0;
    }
    // Presses "Zapisz" while the dialog is shown; true when the save closed it.
    bool PressZapisz()
    {
        bool closed = false;
        modal->modalForms.push_back([&](plat::Form&) {
            dialog.KlawZapis->click();
            closed = !dialog.isVisible();
        });
        dialog.ShowModal();
        return closed;
    }
};

}  // namespace

TEST_F(Save, DefaultsBeforeAnyTest)
{
    EXPECT_TRUE(PressZapisz());
    EXPECT_EQ(ReadAll("in"), "#01\r\n#\r\n#\r\n");
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "$01\tcom1:9600:mux0:1\t5\r\n");
    EXPECT_EQ(RegisterNoText.str(), "01");
    EXPECT_EQ(ReadConfigRegisterNo(), "01");
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(Save, SettingsLineFromTheControlsAndTheNumberTheTestRead)
{
    struct Case {
        int registerNo;
        int com, timeout, speed, mux, channel;
        std::string in, konfig, readBack;
    };
    const Case cases[] = {
        {12, 3, 1000, 1, 1, 3, "#12\r\n#\r\n#\r\n", "$12\tcom3:19200:mux1:4\t1000\r\n", "12"},  // the longest: 26
        {7, 1, 5, 0, 0, 0, "#7\r\n#\r\n#\r\n", "$7\tcom1:9600:mux0:1\t5\r\n", "7"},
        {99, 9, 1, 0, 0, 2, "#99\r\n#\r\n#\r\n", "$99\tcom9:9600:mux0:1\t1\r\n", "99"},  // channel ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.konfig);
        RegisterNoValue = c.registerNo;
        dialog.seCOM->SetValue(c.com);
        dialog.WartoscTimeout->SetValue(c.timeout);
        dialog.GrupaSzybkosc->SetItemIndex(c.speed);
        dialog.GrupaMux->SetItemIndex(c.mux);
        dialog.GrupaKanal->SetItemIndex(c.channel);
        EXPECT_TRUE(PressZapisz());
        EXPECT_EQ(ReadAll("in"), c.in);
        EXPECT_EQ(ReadAll("KONFIG.TXT"), c.konfig);
        EXPECT_EQ(RegisterNoText.str(), c.readBack);
        EXPECT_EQ(ReadConfigRegisterNo(), c.readBack);
    }
}

TEST_F(Save, ChannelMarkedThenMultiplexerTakenAwayGivesChannelOne)
{
    dialog.GrupaMux->SetItemIndex(1);
    dialog.GrupaKanal->SetItemIndex(2);
    dialog.GrupaMux->SetItemIndex(0);
    EXPECT_TRUE(PressZapisz());
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "$01\tcom1:9600:mux0:1\t5\r\n");
    EXPECT_EQ(CommConfig.Channel, 3);
    EXPECT_EQ(CommConfig.Mux, 0);
}

TEST_F(Save, ReplacesTheSettingsFileWhateverTheCaseOfItsName)
{
    WriteAll("konfig.txt", "$5\tcom2:9600:mux0:1\t5\r\nan old second line\r\n");
    WriteAll("IN", "#5\r\n#\r\n#\r\n");
    EXPECT_TRUE(PressZapisz());
    size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(ReadAll("konfig.txt"), "$01\tcom1:9600:mux0:1\t5\r\n");
    EXPECT_EQ(ReadAll("IN"), "#01\r\n#\r\n#\r\n");
}

// A file that cannot be opened is told as a line that cannot be written: the error box of the
// save's own status (an output file that cannot be opened), whatever status an earlier exchange
// left, then the plain message; "in" closes the dialog, "KONFIG.TXT" leaves it open for another
// try. Neither a folder nor a pipe of the name is replaced.
TEST_F(Save, AFileThatCannotBeOpenedIsReportedAsNotSaved)
{
    struct Case {
        const char* name;
        bool fifo;
        uint8_t lastError;
        bool closes;
    } cases[] = {
        {"in", false, 0, true},
        {"in", true, kStatusReceiveTimeout, true},
        {"KONFIG.TXT", false, 0, false},
        {"KONFIG.TXT", true, kStatusReceiveTimeout, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? " pipe" : " folder") + ", status " + std::to_string(c.lastError));
        for (auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove_all(entry.path());
        modal->messages.clear();
        if (c.fifo)
            ASSERT_EQ(::mkfifo(c.name, 0600), 0);
        else
            std::filesystem::create_directory(c.name);
        if (std::string(c.name) == "in") WriteAll("KONFIG.TXT", "$5\tcom2:9600:mux0:1\t5\r\n");
        RegisterNoText = "5";
        RegisterNoValue = 12;
        LastErrorCode = c.lastError;

        EXPECT_EQ(PressZapisz(), c.closes);

        std::vector<std::string> texts;
        for (const ShownMessage& m : modal->messages) texts.push_back(m.text);
        EXPECT_EQ(texts, (std::vector<std::string>{ErrorTextFor(8), A("Nie zapisano parametrów komunikacji.")}));
        EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Error);
        EXPECT_EQ(modal->messages.back().icon, plat::MsgIcon::None);
        EXPECT_EQ(LastErrorCode, c.lastError);
        EXPECT_EQ(std::filesystem::is_fifo(c.name), c.fifo);
        if (std::string(c.name) == "in") {
            EXPECT_EQ(RegisterNoText.str(), "5");  // nothing changed
            EXPECT_EQ(ReadAll("KONFIG.TXT"), "$5\tcom2:9600:mux0:1\t5\r\n");
        } else {
            EXPECT_EQ(ReadAll("in"), "#12\r\n#\r\n#\r\n");  // written before
            EXPECT_EQ(RegisterNoText.str(), "12");
        }
    }
}

TEST_F(Save, ALineNotWrittenToInIsReportedAndTheDialogCloses)
{
    WriteAll("in", "#5\r\n#\r\n#\r\n");
    RegisterNoValue = 12;
    bool closed;
    {
        FileSizeLimit nothingGrows(0);
        closed = PressZapisz();
    }
    EXPECT_TRUE(closed);
    ASSERT_EQ(modal->messages.size(), 2u);
    EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Error);
    EXPECT_EQ(modal->messages[0].text, ErrorTextFor(17));
    EXPECT_EQ(modal->messages[1].icon, plat::MsgIcon::None);
    EXPECT_EQ(modal->messages[1].text, A("Nie zapisano parametrów komunikacji."));
    EXPECT_EQ(RegisterNoText.str(), "12");
    EXPECT_EQ(ReadAll("in"), "#5\r\n#\r\n#\r\n");  // the library keeps the old file whole
    EXPECT_FALSE(std::filesystem::exists("KONFIG.TXT"));
}

TEST_F(Save, ALineNotWrittenToKonfigIsReportedAndTheDialogStaysOpen)
{
    WriteAll("KONFIG.TXT", "$5\tcom2:9600:mux0:1\t5\r\n");
    LastErrorCode = kStatusReceiveTimeout;  // what an earlier exchange left
    dialog.seCOM->SetValue(3);
    bool closed;
    {
        FileSizeLimit roomForInOnly(16);
        closed = PressZapisz();
    }
    EXPECT_FALSE(closed);
    ASSERT_EQ(modal->messages.size(), 2u);
    EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Error);
    EXPECT_EQ(modal->messages[0].title, "Error");
    EXPECT_EQ(modal->messages[0].text, ErrorTextFor(17));  // the save's status, not the exchange's
    EXPECT_EQ(modal->messages[1].icon, plat::MsgIcon::None);
    EXPECT_EQ(modal->messages[1].text, A("Nie zapisano parametrów komunikacji."));
    EXPECT_EQ(LastErrorCode, kStatusReceiveTimeout);
    EXPECT_EQ(ReadAll("in"), "#01\r\n#\r\n#\r\n");
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "$5\tcom2:9600:mux0:1\t5\r\n");
    EXPECT_EQ(dialog.seCOM->Value(), 3);

    EXPECT_TRUE(PressZapisz());  // another try once the file can be written
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "$01\tcom3:9600:mux0:1\t5\r\n");
}

// A file that could not take the old one's place at its close (a file of two names, rewritten in
// place once all its lines are at hand, on a full disk) is told as a line that could not be
// written, whatever status an earlier exchange left: "in" closes the dialog, "KONFIG.TXT" leaves
// it open with its settings for another try.
TEST_F(Save, AFileNotPutInPlaceAtItsCloseIsReportedAsNotSaved)
{
    const std::string oldIn = "#5\r\n#\r\n#\r\n", oldKonfig = "$5\tcom2:9600:mux0:1\t5\r\n";
    const std::string newKonfig = "$12\tcom3:9600:mux0:1\t5\r\n";
    struct Case {
        const char* name;
        rlim_t room;  // "in" (11 bytes through a new file) fits in 16
        bool closes;
    } cases[] = {{"in", 0, true}, {"KONFIG.TXT", 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove_all(entry.path());
        modal->messages.clear();
        WriteAll("in", oldIn);
        WriteAll("KONFIG.TXT", oldKonfig);
        ASSERT_EQ(::link(c.name, "second name"), 0);
        RegisterNoText = "5";
        RegisterNoValue = 12;
        LastErrorCode = kStatusReceiveTimeout;
        dialog.seCOM->SetValue(3);

        bool closed;
        {
            FileSizeLimit full(c.room);
            closed = PressZapisz();
        }
        EXPECT_EQ(closed, c.closes);
        std::vector<std::string> texts;
        for (const ShownMessage& m : modal->messages) texts.push_back(m.text);
        EXPECT_EQ(texts, (std::vector<std::string>{ErrorTextFor(17), A("Nie zapisano parametrów komunikacji.")}));
        ASSERT_EQ(modal->messages.size(), 2u);
        EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Error);
        EXPECT_EQ(modal->messages[1].icon, plat::MsgIcon::None);
        EXPECT_EQ(LastErrorCode, kStatusReceiveTimeout);
        EXPECT_EQ(RegisterNoText.str(), "12");
        if (std::string(c.name) == "in") {
            EXPECT_EQ(ReadAll("in"), oldIn);
            EXPECT_EQ(ReadAll("KONFIG.TXT"), oldKonfig);  // never reached
        } else {
            EXPECT_EQ(ReadAll("in"), "#12\r\n#\r\n#\r\n");
            EXPECT_NE(ReadAll("KONFIG.TXT"), newKonfig);
            EXPECT_EQ(dialog.seCOM->Value(), 3);

            modal->messages.clear();
            EXPECT_TRUE(PressZapisz());  // another try once there is room
            EXPECT_TRUE(modal->messages.empty());
            EXPECT_EQ(ReadAll("KONFIG.TXT"), newKonfig);
            EXPECT_EQ(ReadAll("second name"), newKonfig);
        }
    }
}
