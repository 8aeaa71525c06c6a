// The connection test of the communication dialog, with the real serial library against the
// register emulator (and, for answers the emulator never gives, a small scripted device) on
// pseudo-terminals.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "libs/protocol/frame.h"
#include "libs/protocol/register_cmd.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "ground/kuvalin.h"
#include "ground/register_status.h"
#include "support/helpers.h"
#include "support/pty.h"
#include "support/register_emulator.h"
#include "support/scripted_modal.h"

namespace {

// Whether this process holds a descriptor of the device, other than the one given.
bool HeldOpen(const std::string& device, int except = -1)
{
    // Each entry of /proc/self/fd is a symlink named by a descriptor number and pointing at the
    // opened path. A match other than except means the port was left open.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        // The error_code overload skips an entry that can't be read instead of throwing.
        if (!ec && target == device && std::stoi(entry.path().filename().string()) != except) return true;
    }
    return false;
}

// The scripted modal service that also notes the screen cursor under which each message is shown.
class CursorNotingModal : public ScriptedModal {
public:
    std::vector<plat::CursorKind> cursors;
    plat::MsgAnswer Message(const plat::MessageSpec& details) override
    {
        // Records the cursor at the moment the message appears, before the scripted answer, so
        // tests can tell whether the hourglass was still up.
        cursors.push_back(plat::ScreenCursor());
        return ScriptedModal::Message(details);
    }
};

// A device behind COM<com> that answers each command with the payload the script gives for it,
// or not at all.
class ScriptedDevice {
public:
    using Script = std::function<std::optional<std::vector<uint8_t>>(uint8_t command)>;

    // The script and the variable name are set before the thread starts in the body. stop_ is
    // already false by then, because member initializers finish before the constructor body.
    ScriptedDevice(int com, Script script) : script_(std::move(script)), var_("DRUVEL_COM" + std::to_string(com))
    {
        ::setenv(var_.c_str(), line_.path().c_str(), 1);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedDevice()
    {
        // Run sees stop_ within one 20 ms poll, so join returns soon after; the variable is
        // removed only once the device is gone.
        stop_ = true;
        thread_.join();
        ::unsetenv(var_.c_str());
    }
    const std::string& path() const { return line_.path(); }
    // Passed to HeldOpen as its exception, so the device's own descriptor on the path doesn't
    // count as one the port left open.
    int own() const { return line_.hold(); }

private:
    void Run()
    {
        lineproto::Decoder decoder;
        // Polls 20 ms at a time so a set stop_ is seen even when nothing arrives.
        while (!stop_) {
            pollfd p{line_.master(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[512];
            // On a failed read n is -1, so the loop below doesn't run.
            ssize_t n = ::read(line_.master(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                // Drain is called until it yields nothing, so several frames in one read are each
                // handled.
                for (auto ev = decoder.Feed(buf[i]); ev; ev = decoder.Drain()) {
                    // Only command frames with a payload are answered, and the first payload byte
                    // is the command.
                    if (ev->kind != lineproto::Event::Frame || ev->frame.type != lineproto::FrameType::Command ||
                        ev->frame.payload.empty())
                        continue;
                    if (auto answer = script_(ev->frame.payload[0])) {
                        // The answer is a Data frame carrying the command's sequence number; a
                        // failed write ends the thread.
                        auto bytes = lineproto::EncodeFrame(lineproto::FrameType::Data, false, ev->frame.seq, *answer);
                        if (::write(line_.master(), bytes.data(), bytes.size()) < 0) return;
                    }
                }
            }
        }
    }

    Script script_;
    std::string var_;
    PseudoTerminal line_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// One dialog object per test, so its settings carry over from one loop iteration to the next
// within a test.
struct Connect : ::testing::Test {
    TempFolder folder;
    CursorNotingModal* modal = nullptr;
    std::unique_ptr<plat::ModalService> previous;
    TOknoKomunik dialog;

    void SetUp() override
    {
        auto m = std::make_unique<CursorNotingModal>();
        modal = m.get();
        // The scripted service replaces the current one, which is kept and restored in TearDown;
        // modal points into the installed service.
        previous = plat::SetModalService(std::move(m));
        // The connection test writes these globals, so each test starts them from zero.
        RegisterVersion = 0;
        RegisterNoValue = 0;
        RegisterNoText = "";
        LastErrorCode = 0;
        ModelCode = 0;
        plat::SetScreenCursor(plat::CursorKind::Default);
        dialog.WartoscTimeout->SetValue(1);  // a tenth of a second: failures come quickly
    }
    void TearDown() override
    {
        // Releases the serial port before the next test.
        UnInitializePort();
        plat::SetModalService(std::move(previous));
    }
    // Presses "Połącz" while the dialog is shown; true when the dialog closed.
    bool PressPolacz()
    {
        bool closed = false;
        // The callback runs once ShowModal shows the dialog. Visibility is read straight after the
        // click, so closed tells whether the click itself closed the dialog.
        modal->modalForms.push_back([&](plat::Form&) {
            dialog.KlawPolacz->click();
            closed = !dialog.isVisible();
        });
        dialog.ShowModal();
        return closed;
    }
    void ExpectOneMessage(plat::MsgIcon icon, const std::string& text)
    {
        // ASSERT stops the helper before messages[0] is read when the count differs.
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_EQ(modal->messages[0].icon, icon);
        // Error messages are titled "Error", and other messages carry the application's title.
        EXPECT_EQ(modal->messages[0].title, icon == plat::MsgIcon::Error ? "Error" : plat::ApplicationTitle());
        EXPECT_EQ(modal->messages[0].text, text);
    }
};

// The refusal for a device of another model, and the plain message for a port that fails to open.
const std::string NotOrba = A("Podłączone urządzenie nie jest kasą KAVEL ORBA");
const std::string PortFailed = A("Niemożliwe zainicjowanie portu szeregowego");

}  // namespace

TEST_F(Connect, AnOrbaIsAcceptedSavedAndTheDialogCloses)
{
    struct Case {
        std::vector<std::string> switches;
        int speed;
        uint8_t version;
    };
    // Model letters 'k', 0x84 and 0x85 all give ModelCode 6. Speed index 1 with the emulator at
    // 19200 baud writes 19200 to KONFIG.TXT, and index 0 writes 9600.
    const Case cases[] = {
        {{"--number", "7", "--model", "k", "--version", "2"}, 0, 2},
        {{"--number", "7", "--model", "0x84", "--version", "1", "--baud", "19200"}, 1, 1},
        {{"--number", "7", "--model", "0x85", "--version", "3"}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches[3]);
        RegisterEmulator reg(c.switches);
        ASSERT_TRUE(reg.running());
        modal->messages.clear();
        modal->cursors.clear();
        // Disabled first, so enabling it shows the success did it.
        dialog.KlawZapis->setEnabled(false);
        dialog.GrupaSzybkosc->SetItemIndex(c.speed);

        EXPECT_TRUE(PressPolacz());
        ExpectOneMessage(plat::MsgIcon::None, A("Połączenie poprawne - kasa :KAVEL ORBA"));
        // The cursor is already back to Default when the success message shows.
        EXPECT_EQ(modal->cursors, std::vector<plat::CursorKind>{plat::CursorKind::Default});
        EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
        EXPECT_TRUE(dialog.KlawZapis->isEnabled());
        EXPECT_EQ(ModelCode, 6);
        EXPECT_EQ(RegisterVersion, c.version);
        EXPECT_EQ(RegisterNoValue, 7);
        EXPECT_EQ(RegisterNoText.str(), "7");  // the save's form, without the leading zero
        EXPECT_EQ(LastErrorCode, 0);
        // The "in" file gets a three-line header whose first line carries the number.
        EXPECT_EQ(ReadAll("in"), "#7\r\n#\r\n#\r\n");
        // Number, then com1:speed:mux0:1 for a port without a multiplexer, then 1.
        EXPECT_EQ(ReadAll("KONFIG.TXT"), std::string("$7\tcom1:") + (c.speed ? "19200" : "9600") + ":mux0:1\t1\r\n");
        EXPECT_FALSE(HeldOpen(reg.path()));
    }
}

// The link works but its settings cannot be saved: the announcement, then the save's own report;
// a "KONFIG.TXT" that cannot be written keeps the dialog open for another try.
TEST_F(Connect, AnOrbaWhoseSettingsCannotBeSavedIsAnnouncedThenReportedAsNotSaved)
{
    RegisterEmulator reg({"--number", "7"});
    ASSERT_TRUE(reg.running());
    for (const char* blocked : {"in", "KONFIG.TXT"}) {
        SCOPED_TRACE(blocked);
        // Empties the folder so the directory made in the previous iteration is gone.
        for (auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove_all(entry.path());
        // A directory with the file's name makes writing that file fail.
        std::filesystem::create_directory(blocked);
        modal->messages.clear();

        const bool closed = PressPolacz();

        std::vector<std::string> texts;
        for (const ShownMessage& m : modal->messages) texts.push_back(m.text);
        // The link's announcement comes first, then ErrorTextFor(8), then the note that nothing
        // was saved.
        EXPECT_EQ(texts, (std::vector<std::string>{A("Połączenie poprawne - kasa :KAVEL ORBA"), ErrorTextFor(8),
                                                   A("Nie zapisano parametrów komunikacji.")}));
        // Only a blocked "in" lets the dialog close; a blocked KONFIG.TXT keeps it open.
        EXPECT_EQ(closed, std::string(blocked) == "in");
        EXPECT_TRUE(dialog.KlawZapis->isEnabled());
        EXPECT_EQ(std::filesystem::is_regular_file("KONFIG.TXT"), false);
    }
}

TEST_F(Connect, NumberAnswerKeepsItsTwoCharactersUntilTheSave)
{
    RegisterEmulator reg({"--number", "7"});
    ASSERT_TRUE(reg.running());
    // Calls TestConnection directly, without showing the dialog or saving.
    EXPECT_TRUE(dialog.TestConnection());
    // The register's answer is kept as "07" until the save rewrites it as "7".
    EXPECT_EQ(RegisterNoText.str(), "07");
    EXPECT_EQ(RegisterNoValue, 7);
    EXPECT_FALSE(HeldOpen(reg.path()));
    dialog.KlawZapisClick(dialog.KlawZapis);
    EXPECT_EQ(RegisterNoText.str(), "7");
    EXPECT_EQ(ReadConfigRegisterNo(), "7");
}

TEST_F(Connect, AnotherDeviceIsRefusedAndLeavesZapiszAsItWas)
{
    struct Case {
        const char* model;
        bool zapiszBefore;
    };
    // Models h, d and z are all refused. Zapisz is tried both enabled and disabled to show the
    // refusal doesn't touch it.
    for (const Case& c : {Case{"h", true}, Case{"d", false}, Case{"z", true}}) {
        SCOPED_TRACE(c.model);
        RegisterEmulator reg({"--model", c.model, "--number", "12", "--version", "1"});
        ASSERT_TRUE(reg.running());
        modal->messages.clear();
        dialog.KlawZapis->setEnabled(c.zapiszBefore);

        EXPECT_FALSE(PressPolacz());
        ExpectOneMessage(plat::MsgIcon::Error, NotOrba);
        EXPECT_EQ(dialog.KlawZapis->isEnabled(), c.zapiszBefore);
        // Version and number are still taken from the refused device.
        EXPECT_EQ(RegisterVersion, 1);
        EXPECT_EQ(RegisterNoText.str(), "12");
        EXPECT_EQ(RegisterNoValue, 12);
        EXPECT_FALSE(std::filesystem::exists("KONFIG.TXT"));
        EXPECT_FALSE(HeldOpen(reg.path()));
    }
    // "Zapisz" still enabled saves that device's number.
    dialog.KlawZapis->click();
    EXPECT_EQ(ReadAll("in"), "#12\r\n#\r\n#\r\n");
}

TEST_F(Connect, AFailedIdentificationIsShownAndDisablesZapisz)
{
    struct Case {
        const char* line;
        uint8_t status;
    };
    // The emulator's --silent, --nak and --garble answers map to the send-timeout, NAK and
    // bad-answer statuses.
    for (const Case& c : {Case{"--silent", kStatusSendTimeout}, Case{"--nak", kStatusNak},
                          Case{"--garble", kStatusBadAnswer}}) {
        SCOPED_TRACE(c.line);
        RegisterEmulator reg({c.line});
        ASSERT_TRUE(reg.running());
        modal->messages.clear();
        modal->cursors.clear();
        // Preset values show that a failed identification leaves version and number text as they
        // were.
        RegisterVersion = 9;  // from an earlier test
        RegisterNoText = "5";
        dialog.KlawZapis->setEnabled(true);

        EXPECT_FALSE(PressPolacz());
        ExpectOneMessage(plat::MsgIcon::Error, ErrorTextFor(c.status));
        // The hourglass is still up when the error shows, and Default is restored afterwards.
        EXPECT_EQ(modal->cursors, std::vector<plat::CursorKind>{plat::CursorKind::HourGlass});
        EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
        EXPECT_EQ(LastErrorCode, c.status);
        EXPECT_FALSE(dialog.KlawZapis->isEnabled());
        EXPECT_EQ(ModelCode, 0);
        // ModelCode and RegisterNoValue drop to 0, unlike the version and the number text.
        EXPECT_EQ(RegisterNoValue, 0);
        EXPECT_EQ(RegisterVersion, 9);
        EXPECT_EQ(RegisterNoText.str(), "5");
        EXPECT_FALSE(HeldOpen(reg.path()));
    }
    EXPECT_FALSE(std::filesystem::exists("KONFIG.TXT"));

    // A later test that finds an ORBA enables "Zapisz" again.
    RegisterEmulator reg;
    EXPECT_TRUE(PressPolacz());
    EXPECT_TRUE(dialog.KlawZapis->isEnabled());
}

TEST_F(Connect, APortThatCannotBeOpenedIsAPlainMessage)
{
    ::setenv("DRUVEL_COM2", (folder.path() / "no-such-device").c_str(), 1);
    // COM2 is pointed at a path that doesn't exist, so the port can't open.
    dialog.seCOM->SetValue(2);
    // Preset nonzero to show that a port failure resets it to 0.
    LastErrorCode = kStatusReceiveTimeout;
    modal->cursors.clear();
    EXPECT_FALSE(PressPolacz());
    ::unsetenv("DRUVEL_COM2");
    // Shown with no icon, unlike identification failures.
    ExpectOneMessage(plat::MsgIcon::None, PortFailed);
    EXPECT_EQ(LastErrorCode, 0);
    EXPECT_FALSE(dialog.KlawZapis->isEnabled());
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
}

TEST_F(Connect, TheChannelIsSelectedOnlyWithAMultiplexer)
{
    {
        // A multiplexer chosen and taken away again: the register on a plain line answers, which it
        // would not if a channel had been asked for.
        RegisterEmulator plain;
        // The channel marked while the multiplexer was on isn't used once it's off: the plain
        // register answers, and KONFIG.TXT gets channel 1.
        dialog.GrupaMux->SetItemIndex(1);
        dialog.GrupaKanal->SetItemIndex(2);
        dialog.GrupaMux->SetItemIndex(0);
        EXPECT_TRUE(PressPolacz());
        EXPECT_EQ(ReadAll("KONFIG.TXT"), "$1\tcom1:9600:mux0:1\t1\r\n");

        // With "MUX 1" chosen on that line the channel cannot be selected.
        modal->messages.clear();
        // With "MUX 1" on a plain line, selecting the channel fails. This is reported like a port
        // that can't open, and the code is left at 0.
        dialog.GrupaMux->SetItemIndex(1);
        LastErrorCode = kStatusReceiveTimeout;
        EXPECT_FALSE(PressPolacz());
        ExpectOneMessage(plat::MsgIcon::None, PortFailed);
        EXPECT_EQ(LastErrorCode, 0);
        EXPECT_FALSE(dialog.KlawZapis->isEnabled());
        EXPECT_FALSE(HeldOpen(plain.path()));
    }
    RegisterEmulator behindMux({"--mux", "3", "--number", "4"});
    modal->messages.clear();
    // Index 2 is channel 3, the one the emulator sits behind.
    EXPECT_TRUE(PressPolacz());  // channel 3 is still marked
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "$4\tcom1:9600:mux1:3\t1\r\n");
    EXPECT_EQ(CommConfig.Channel, 3);
    EXPECT_EQ(CommConfig.Mux, 1);

    // Another channel: the multiplexer switches, but the register there is not the one that answers.
    dialog.GrupaKanal->SetItemIndex(1);
    modal->messages.clear();
    EXPECT_FALSE(PressPolacz());
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Error);
    EXPECT_NE(LastErrorCode, 0);
    EXPECT_FALSE(HeldOpen(behindMux.path()));
}

TEST_F(Connect, ANumberRequestThatFailsAfterAGoodIdentification)
{
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> number;
        uint8_t status;
    };
    const Case cases[] = {
        {"no answer", std::nullopt, kStatusSendTimeout},
        {"a letter in the number", std::vector<uint8_t>{'1', 'a', '\r'}, kStatusBadAnswer},
        {"a blank in the number", std::vector<uint8_t>{' ', '7', '\r'}, kStatusBadAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(1, [&](uint8_t command) -> std::optional<std::vector<uint8_t>> {
            // The 'k' identifies model 6, and the second byte becomes RegisterVersion 1, so the
            // identification passes before the number request.
            if (command == lineproto::kCmdIdentify) return std::vector<uint8_t>{'k', 1, 0xFF, 0x01};
            // nullopt leaves the number command unanswered, which gives the send timeout.
            if (command == lineproto::kCmdNumber) return c.number;
            return std::nullopt;
        });
        modal->messages.clear();
        RegisterNoText = "5";
        dialog.KlawZapis->setEnabled(true);

        EXPECT_FALSE(PressPolacz());
        ExpectOneMessage(plat::MsgIcon::Error, ErrorTextFor(c.status));
        EXPECT_EQ(LastErrorCode, c.status);
        EXPECT_EQ(RegisterVersion, 1);  // from the identification
        EXPECT_EQ(ModelCode, 6);
        EXPECT_EQ(RegisterNoText.str(), "5");
        // RegisterNoValue drops to 0, but the number text keeps its earlier "5".
        EXPECT_EQ(RegisterNoValue, 0);
        EXPECT_FALSE(dialog.KlawZapis->isEnabled());
        // The scripted device keeps its own descriptor on the path, so that one is excluded.
        EXPECT_FALSE(HeldOpen(device.path(), device.own()));
    }
}

TEST(ModelLetterTable, LettersOfTheMakersModels)
{
    const std::pair<uint8_t, int> cases[] = {{'h', 1}, {'g', 2}, {'e', 3}, {'d', 4},  {'f', 5}, {'k', 6},
                                             {0x84, 6}, {0x85, 6}, {'K', 0}, {0, 0}, {0x86, 0}, {'6', 0}};
    // Each listed letter maps to its model code. Uppercase 'K', 0, 0x86 and '6' give 0, which
    // means no known model.
    for (auto [letter, model] : cases) EXPECT_EQ(ModelCodeForLetter(letter), model) << int(letter);
}
