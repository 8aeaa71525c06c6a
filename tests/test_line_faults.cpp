// Faults of the serial line end to end, with the real register libraries and the register
// emulator: a silent register, NAK answers, damaged answers, a line that drops in the middle of
// an answer or of a command, and a register of another number. Every register command, first
// through the library, then through the window's handlers.
#include "test_transfers_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "editor/RegisterLists.h"
#include "libs/protocol/frame.h"
#include "ground/kuvalin.h"
#include "ground/virno.h"
#include "ground/register_status.h"
#include "support/pty.h"
#include "support/register_emulator.h"

using namespace transfers;
namespace fs = std::filesystem;

namespace {

// A serial line between the libraries and the emulator that the test can cut: the libraries'
// COM1 is this line's pseudo-terminal, whose bytes go both ways to the emulator's. Once cut, the
// line carries nothing in either direction until it is healed.
class FaultyLine {
public:
    explicit FaultyLine(const std::string& registerPath)
    {
        if (!line_.ready()) return;
        RawLine(line_.hold());
        register_ = RawLine(::open(registerPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (::pipe2(wake_, O_CLOEXEC) != 0) return;
        ::setenv("DRUVEL_COM1", line_.path().c_str(), 1);
        thread_ = std::thread([this] { Run(); });
    }
    ~FaultyLine()
    {
        if (thread_.joinable()) {
            stop_ = true;
            (void)!::write(wake_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {register_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
        ::setenv("DRUVEL_COM1", "/nonexistent/druvel-no-port", 1);
    }
    bool ready() const { return thread_.joinable() && line_.ready() && register_ >= 0; }

    // The line dies at byte `at` of the `command`-th command frame from now (0 the next one); the
    // bytes before it pass.
    void CutCommand(int command, size_t at) { Arm(Cut{command, at, false}); }
    // The line dies at byte `at` of what the register sends once that command frame has passed.
    void CutAnswer(int command, size_t at) { Arm(Cut{command, at, true}); }
    void Heal() { Arm(std::nullopt); }
    bool cut() const
    {
        std::lock_guard lock(mutex_);
        return dead_;
    }

private:
    struct Cut {
        int command;
        size_t at;
        bool inAnswer;
    };

    void Arm(std::optional<Cut> cut)
    {
        std::lock_guard lock(mutex_);
        cut_ = cut;
        dead_ = false;
        frames_ = -1;
        offset_ = 0;
        answering_ = false;
        decoder_.Reset();
    }
    void Run()
    {
        uint8_t buffer[4096];
        while (!stop_) {
            pollfd fds[3] = {{line_.master(), POLLIN, 0}, {register_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) continue;
            if (fds[0].revents & POLLIN) {
                ssize_t n = ::read(line_.master(), buffer, sizeof buffer);
                for (ssize_t i = 0; i < n; ++i) FromComputer(buffer[i]);
            }
            if (fds[1].revents & POLLIN) {
                ssize_t n = ::read(register_, buffer, sizeof buffer);
                for (ssize_t i = 0; i < n; ++i) FromRegister(buffer[i]);
            }
        }
    }
    void FromComputer(uint8_t b)
    {
        std::lock_guard lock(mutex_);
        if (dead_) return;
        // Everything the computer sends is a command frame or a control packet: a start byte
        // between frames starts the next command frame.
        if (b == lineproto::kSoh && !decoder_.InProgress() && !decoder_.Pending()) {
            ++frames_;
            offset_ = 0;
        }
        bool inCut = cut_ && frames_ == cut_->command;
        if (inCut && !cut_->inAnswer && !answering_ && offset_ == cut_->at) {
            dead_ = true;
            return;
        }
        ++offset_;
        std::optional<lineproto::Event> ev = decoder_.Feed(b);
        while (ev) {
            if (ev->kind == lineproto::Event::Frame && inCut && cut_->inAnswer) {
                answering_ = true;
                offset_ = 0;
            }
            ev = decoder_.Drain();
        }
        Send(register_, b);
    }
    void FromRegister(uint8_t b)
    {
        std::lock_guard lock(mutex_);
        if (dead_) return;
        if (answering_ && offset_++ == cut_->at) {
            dead_ = true;
            return;
        }
        Send(line_.master(), b);
    }
    static void Send(int fd, uint8_t b)
    {
        while (::write(fd, &b, 1) < 0 && errno == EINTR) {
        }
    }

    PseudoTerminal line_;
    int register_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::optional<Cut> cut_;
    bool dead_ = false;
    int frames_ = -1;
    size_t offset_ = 0;
    bool answering_ = false;
    lineproto::Decoder decoder_;
};

enum class Command { Goods, Payments, ReadKeys, WriteKeys, ClearKeys };

const char* Name(Command c)
{
    switch (c) {
    case Command::Goods: return "goods read";
    case Command::Payments: return "payments read";
    case Command::ReadKeys: return "key read";
    case Command::WriteKeys: return "key write";
    case Command::ClearKeys: return "delete";
    }
    return "";
}

// The output file of a read command ("" for the two that write to the register).
const char* Output(Command c)
{
    switch (c) {
    case Command::Goods: return "towary.txt";
    case Command::Payments: return "plat.txt";
    case Command::ReadKeys: return "klawisz.txt";
    default: return "";
    }
}

uint8_t RunCommand(Command c)
{
    switch (c) {
    case Command::Goods: return __TowarMax(Buf("123.@#$").data(), Buf("towary.txt").data());
    case Command::Payments: return __OPlat(Buf("123.@#$").data(), Buf("plat.txt").data());
    case Command::ReadKeys: return __ODefKlaw(Buf("123.@#$").data(), Buf("klawisz.txt").data());
    case Command::WriteKeys: return __ZDefKlaw(Buf("new-keys.txt").data());
    case Command::ClearKeys: return __KDefKlaw(Buf("tmp.plk").data());
    }
    return 255;
}

const Command kCommands[] = {Command::Goods, Command::Payments, Command::ReadKeys, Command::WriteKeys, Command::ClearKeys};

struct LineFault {
    std::vector<std::string> switches;
    uint8_t status;
    bool registerActs;  // the register carried the command out before its answer was lost
};

const LineFault kLineFaults[] = {
    {{"--silent"}, kStatusSendTimeout, false},         // not one byte back
    {{"--nak"}, kStatusNak, false},                    // every command refused as damaged
    {{"--number", "6"}, kStatusOtherRegister, false},  // another register under this register's settings
    {{"--garble"}, kStatusBadAnswer, true},            // every answer damaged
    {{"--drop"}, kStatusReceiveTimeout, true},         // the line drops halfway through every answer
};

std::string KeysFile(const std::string& body)
{
    return "#7\r\n#\r\n#\r\n" + body;
}

// Two sets of definitions of the same keys, different in each, some of them on the delete list.
const std::string kOldKeys = KeysFile(
    "$237\t1\t3\t1\t0\t0\r\n$238\t3\t1\t1500\t0\r\n$239\t2\t5\t\r\n$3\t1\t1\t0\t0\t0\r\n$66\t2\t2\t\r\n"
    "$246\t3\t8\t250\t0\r\n$86\t2\t7\t\r\n$85\t1\t9\t0\t1\t0\r\n$1\t0\r\n");
const std::string kNewKeys = KeysFile(
    "$237\t2\t19\t\r\n$238\t0\r\n$239\t1\t12\t0\t1\t1\r\n$3\t0\r\n$66\t1\t4\t1\t1\t1\r\n"
    "$246\t0\r\n$86\t3\t2\t99999999900\t0\r\n$85\t0\r\n$1\t2\t16\t\r\n");

std::string DeleteList()
{
    std::string list = "#7\r\n#\r\n#\r\n";
    for (int code : {237, 238, 239, 240, 241, 242, 243, 244, 245, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13,
                     86, 44, 88, 42, 151, 47, 157, 58, 227, 85, 87, 32, 82, 83, 84, 76, 77, 78})
        list += "$" + std::to_string(code) + "\r\n";
    return list;
}

class LibraryLineFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAll("KONFIG.TXT", "$7\tcom1:9600:mux0:1\t1\r\n");
        WriteAll("123.@#$", "#7\r\n#\r\n#\r\n");
        WriteAll("new-keys.txt", kNewKeys);
        WriteAll("tmp.plk", DeleteList());
        WriteAll("old-keys.txt", kOldKeys);
    }

    // What the register holds, read over a sound line.
    std::string Held()
    {
        EXPECT_EQ(__ODefKlaw(Buf("123.@#$").data(), Buf("held.txt").data()), 0);
        return ReadAll("held.txt");
    }
    // The register's definitions before a command and after it has been carried out whole.
    void Images(std::string& before, std::string& after, Command c)
    {
        ASSERT_EQ(__ZDefKlaw(Buf("old-keys.txt").data()), 0);
        before = Held();
        ASSERT_EQ(RunCommand(c), 0);
        after = Held();
        ASSERT_NE(before, after);
        ASSERT_EQ(__ZDefKlaw(Buf("old-keys.txt").data()), 0);
        ASSERT_EQ(Held(), before);
    }

    TempFolder folder;
};

}  // namespace

// Each command against each fault: its status, its output file left as it was, the register's
// definitions old or new but whole, and the same command working once the line is sound again.
TEST_F(LibraryLineFaults, EveryCommandGivesTheStatusOfTheFaultAndTheRegisterStaysWhole)
{
    for (Command c : kCommands) {
        for (const LineFault& fault : kLineFaults) {
            SCOPED_TRACE(std::string(Name(c)) + " " + fault.switches[0]);
            RegisterEmulator reg({"--number", "7"});
            ASSERT_TRUE(reg.running());
            std::string before, after;
            bool writes = c == Command::WriteKeys || c == Command::ClearKeys;
            if (writes) {
                ASSERT_NO_FATAL_FAILURE(Images(before, after, c));
            } else {
                WriteAll(Output(c), "old");
            }

            std::vector<std::string> switches{"--number", "7"};
            switches.insert(switches.end(), fault.switches.begin(), fault.switches.end());
            ASSERT_TRUE(reg.Restart(switches));
            EXPECT_EQ(RunCommand(c), fault.status) << ErrorTextFor(fault.status);
            EXPECT_FALSE(ErrorTextFor(fault.status).empty());

            ASSERT_TRUE(reg.Restart({"--number", "7"}));
            if (writes) {
                EXPECT_EQ(Held(), fault.registerActs ? after : before);
            } else {
                EXPECT_EQ(ReadAll(Output(c)), "old");  // a failed read leaves the old file as it was
            }
            EXPECT_EQ(RunCommand(c), 0) << "on a sound line again";
            if (!writes) {
                EXPECT_NE(ReadAll(Output(c)), "old");
            }
        }
    }
}

// The line dies part way through the command frame (the register never has it whole) or part
// way through the register's answer (it has carried the command out). Either way the register
// holds its old definitions or the new ones, never a mixture.
TEST_F(LibraryLineFaults, ALineThatDiesInTheMiddleOfAWriteOrDeleteLeavesTheOldOrTheNewDefinitions)
{
    RegisterEmulator reg({"--number", "7"}, 9);
    ASSERT_TRUE(reg.running());
    FaultyLine line(reg.path());
    ASSERT_TRUE(line.ready());

    for (Command c : {Command::WriteKeys, Command::ClearKeys}) {
        std::string before, after;
        ASSERT_NO_FATAL_FAILURE(Images(before, after, c));
        // A write of the new definitions is one frame of 9 records, a delete one of 37 codes.
        size_t frame = lineproto::kFrameOverhead + 2 + (c == Command::WriteKeys ? 9 * 11 : 37);
        struct Case {
            bool inAnswer;
            size_t at;
        };
        const Case cases[] = {{false, 0}, {false, 1}, {false, 5}, {false, 6}, {false, frame / 2},
                              {false, frame - 1}, {true, 0}, {true, 3}, {true, 7}};
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(Name(c)) + (k.inAnswer ? " answer cut at " : " command cut at ") +
                         std::to_string(k.at));
            if (k.inAnswer)
                line.CutAnswer(0, k.at);
            else
                line.CutCommand(0, k.at);
            uint8_t status = RunCommand(c);
            EXPECT_TRUE(line.cut());
            // Nothing came back, or the answer stopped: the two time-outs.
            EXPECT_EQ(status, k.inAnswer && k.at > 0 ? kStatusReceiveTimeout : kStatusSendTimeout) << int(status);

            line.Heal();
            EXPECT_EQ(Held(), k.inAnswer ? after : before);
            ASSERT_EQ(__ZDefKlaw(Buf("old-keys.txt").data()), 0);
            ASSERT_EQ(Held(), before);
        }
    }
}

// A goods base comes in several blocks; the line dies in the second one.
TEST_F(LibraryLineFaults, AGoodsReadCutInItsSecondBlockLeavesTheOldFileWhole)
{
    RegisterEmulator reg({"--number", "7"}, 9);
    FaultyLine line(reg.path());
    ASSERT_TRUE(line.ready());
    WriteAll("towary.txt", "old");
    line.CutAnswer(0, lineproto::kMaxPayload + lineproto::kFrameOverhead + 100);
    EXPECT_EQ(RunCommand(Command::Goods), kStatusReceiveTimeout);
    EXPECT_TRUE(line.cut());
    EXPECT_EQ(ReadAll("towary.txt"), "old");
    line.Heal();
    EXPECT_EQ(RunCommand(Command::Goods), 0);
    EXPECT_NE(ReadAll("towary.txt"), "old");
}

// --- through the window ---

namespace {

class WindowLineFaults : public Transfers {
protected:
    void SetUp() override
    {
        Transfers::SetUp();
        WriteAll("KONFIG.TXT", "$7\tcom1:9600:mux0:1\t1\r\n");
    }

    void UseRegister(std::vector<std::string> extra)
    {
        std::vector<std::string> switches{"--number", "7"};
        switches.insert(switches.end(), extra.begin(), extra.end());
        reg.emplace(switches);
        ASSERT_TRUE(reg->running());
    }
    // The handler's error box, first of what it showed, with the text of the status.
    void ExpectStatusShown(uint8_t status, plat::CursorKind cursor = plat::CursorKind::Arrow)
    {
        EXPECT_EQ(LastErrorCode, status) << ErrorTextFor(LastErrorCode);
        ASSERT_FALSE(modal->messages.empty());
        EXPECT_TRUE(ErrorBox(modal->messages[0]));
        EXPECT_EQ(modal->messages[0].text, ErrorTextFor(status));
        EXPECT_FALSE(ExceptionReported());
        EXPECT_EQ(plat::ScreenCursor(), cursor);
        EXPECT_FALSE(fs::exists("123.@#$"));
    }
    void Write()
    {
        modal->messages.clear();
        SelectOtherKey();
        form->bZapis->click();
    }
    void Read()
    {
        modal->messages.clear();
        UndefineAllKeys();
        SelectOtherKey();
        form->bOdczyt->click();
    }
    void Delete()
    {
        modal->messages.clear();
        modal->answers.push_back(plat::MsgAnswer::Yes);
        SelectOtherKey();
        form->bKasowanie->click();
    }

    std::optional<RegisterEmulator> reg;
};

}  // namespace

TEST_F(WindowLineFaults, EveryHandlerShowsTheFaultsTextLeavesItsFilesAndTablesAndWorksAgain)
{
    for (const LineFault& fault : kLineFaults) {
        SCOPED_TRACE(fault.switches[0]);
        ASSERT_NO_FATAL_FAILURE(UseRegister({}));
        UndefineAllKeys();
        DefineAllKeys();
        Write();
        ASSERT_EQ(LastErrorCode, 0);
        const std::vector<std::string> written = TableLines();
        const std::string exchanged = ReadAll("klawisz.txt");
        std::vector<std::string> switches{"--number", "7"};
        switches.insert(switches.end(), fault.switches.begin(), fault.switches.end());
        ASSERT_TRUE(reg->Restart(switches));

        {
            SCOPED_TRACE("Zapis do kasy");
            Write();
            ExpectStatusShown(fault.status);
            EXPECT_EQ(modal->messages.size(), 1u);
            EXPECT_TRUE(F1Selected());
            EXPECT_EQ(TableLines(), written);
            EXPECT_EQ(ReadAll("klawisz.txt"), exchanged);  // the file handed over stays
        }
        {
            SCOPED_TRACE("Kasowanie");
            Delete();
            // The question, then the status; the tables and the delete list stay.
            ASSERT_EQ(modal->messages.size(), 2u);
            modal->messages.erase(modal->messages.begin());
            ExpectStatusShown(fault.status);
            EXPECT_EQ(TableLines(), written);
            EXPECT_TRUE(fs::exists("tmp.plk"));
        }
        {
            SCOPED_TRACE("Odczyt z kasy");
            Read();
            ExpectStatusShown(fault.status);
            // The file of the last exchange is loaded after the error.
            EXPECT_EQ(modal->messages.size(), 1u);
            EXPECT_EQ(TableLines(), written);
            EXPECT_TRUE(F1Selected());
            EXPECT_EQ(plat::ControlCursor(form->iWkladka), plat::CursorKind::Arrow);
        }

        // The register, sound again, holds the definitions of the first write (the faulted one
        // wrote the same), without the 37 listed keys when the faulted delete was carried out and
        // only its answer was lost.
        std::vector<std::string> held = written;
        if (fault.registerActs)
            for (size_t i = 0; i < TableOrder.size(); ++i)
                if (TableOrder[i].Table == KeyTable::BaseKeys || TableOrder[i].Index >= 10)
                    if (TableOrder[i].Table != KeyTable::BothAltFKeys)
                        held[i] = "$" + std::to_string(TableOrder[i].KeyCode()) + "\t0";
        ASSERT_TRUE(reg->Restart({"--number", "7"}));
        fs::remove("klawisz.txt");
        Read();
        EXPECT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
        EXPECT_TRUE(modal->messages.empty());
        EXPECT_EQ(TableLines(), held);
        Delete();
        EXPECT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
        EXPECT_FALSE(fs::exists("tmp.plk"));
        reg.reset();
    }
}

// "Zapis do kasy" while the line dies in the middle of the definitions: the register keeps its
// old definitions whole, and the next write on a sound line puts all of the new ones in place.
TEST_F(WindowLineFaults, AWriteCutInTheMiddleLeavesTheOldDefinitionsAndTheNextWriteTakesThemAll)
{
    RegisterEmulator emulator({"--number", "7"}, 9);
    FaultyLine line(emulator.path());
    ASSERT_TRUE(line.ready());
    BaseKeys[0] = Function(5);
    Write();
    ASSERT_EQ(LastErrorCode, 0);
    const std::vector<std::string> old = TableLines();

    DefineAllKeys();
    const std::vector<std::string> wanted = TableLines();
    line.CutCommand(0, 400);  // 64 records make a frame of 714 bytes
    Write();
    ExpectStatusShown(kStatusSendTimeout);
    EXPECT_TRUE(line.cut());

    line.Heal();
    Read();
    EXPECT_EQ(LastErrorCode, 0);
    EXPECT_EQ(TableLines(), old);

    DefineAllKeys();
    Write();
    EXPECT_EQ(LastErrorCode, 0);
    Read();
    EXPECT_EQ(TableLines(), wanted);
}

// The start-up load: the line fails during the goods read, or during the payment names after the
// goods came whole. The load ends there and reads no file of an earlier run.
TEST_F(WindowLineFaults, TheStartUpLoadEndsAtTheFailedRead)
{
    const std::vector<std::string> startPayments(PaymentNames.begin(), PaymentNames.end());
    auto load = [&](uint8_t status, bool goodsCame) {
        GoodsList.clear();
        WriteAll("towary.txt", "#7\r\n#\r\n#\r\n$2\tOLD\r\n");
        WriteAll("plat.txt", "#7\r\n#\r\n#\r\n$1\tOLD\r\n");
        modal->messages.clear();
        modal->answers.push_back(plat::MsgAnswer::Yes);
        LoadRegisterLists();

        ASSERT_EQ(modal->messages.size(), 2u);  // the question, then the status
        modal->messages.erase(modal->messages.begin());
        ExpectStatusShown(status);
        // A failed goods read deletes its file; a failed payments read deletes its own and leaves
        // the new goods file unread.
        EXPECT_EQ(fs::exists("towary.txt"), goodsCame);
        if (goodsCame) {
            EXPECT_EQ(ReadAll("towary.txt").find("OLD"), std::string::npos);
        }
        EXPECT_EQ(fs::exists("plat.txt"), !goodsCame);
        ASSERT_EQ(GoodsList.size(), 512u);
        for (const PojedynczyTowar& t : GoodsList) EXPECT_TRUE(t.Name.empty());
        EXPECT_EQ(std::vector<std::string>(PaymentNames.begin(), PaymentNames.end()), startPayments);
        EXPECT_EQ(form->cbTowary->ItemIndex(), -1);
        EXPECT_FALSE(fs::exists("123.@#$"));
    };
    for (const LineFault& fault : kLineFaults) {
        SCOPED_TRACE(fault.switches[0]);
        ASSERT_NO_FATAL_FAILURE(UseRegister(fault.switches));
        load(fault.status, false);
        reg.reset();
    }

    RegisterEmulator emulator({"--number", "7"}, 9);
    FaultyLine line(emulator.path());
    ASSERT_TRUE(line.ready());
    // The goods read is command frame 0, the payments read frame 1.
    line.CutCommand(1, 4);
    load(kStatusSendTimeout, true);
    line.CutAnswer(1, 5);
    load(kStatusReceiveTimeout, true);
}

// The connection test: the line drops in the middle of the answers, or dies during the number
// request after a good identification.
TEST_F(WindowLineFaults, AConnectionTestOnAFailingLineDisablesZapiszAndTheNextOneWorks)
{
    dialog->WartoscTimeout->SetValue(1);
    auto press = [&] {
        modal->messages.clear();
        modal->modalForms.push_back([&](plat::Form&) { dialog->KlawPolacz->click(); });
        dialog->ShowModal();
    };
    {
        ASSERT_NO_FATAL_FAILURE(UseRegister({"--drop"}));
        RegisterVersion = 9;
        press();
        ExpectStatusShown(kStatusReceiveTimeout, plat::CursorKind::Default);
        EXPECT_FALSE(dialog->KlawZapis->isEnabled());
        EXPECT_EQ(RegisterVersion, 9);
        EXPECT_EQ(RegisterNoValue, 0);
        reg.reset();
    }
    RegisterEmulator emulator({"--number", "7", "--version", "1"}, 9);
    FaultyLine line(emulator.path());
    ASSERT_TRUE(line.ready());
    line.CutAnswer(1, 2);
    RegisterNoText = "5";
    press();
    ExpectStatusShown(kStatusReceiveTimeout, plat::CursorKind::Default);
    EXPECT_FALSE(dialog->KlawZapis->isEnabled());
    EXPECT_EQ(RegisterVersion, 1);  // the identification came through
    EXPECT_EQ(RegisterNoValue, 0);
    EXPECT_EQ(RegisterNoText.str(), "5");
    EXPECT_FALSE(fs::exists("in"));

    line.Heal();
    press();
    EXPECT_TRUE(dialog->KlawZapis->isEnabled());
    EXPECT_EQ(RegisterNoValue, 7);
    EXPECT_FALSE(dialog->isVisible());
}
