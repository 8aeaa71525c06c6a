// The program's start as a user meets it, with the register emulator behind COM1: the window is
// on screen while the question is asked, Yes reads the register, and the message loop starts with
// the register's definitions shown; an exception out of the key read is reported and the lists
// read before it stay.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "editor/KeyModel.h"
#include "editor/Program.h"
#include "editor/Unit3.h"
#include "link/errors.h"
#include "platform/application.h"
#include "support/helpers.h"
#include "support/register_emulator.h"
#include "support/scripted_modal.h"
#include "support/no_ports.h"

namespace fs = std::filesystem;

namespace {

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPortsPointNowhere);
        plat::ResetTerminate();
        UndefineAllKeys();
        GoodsList.clear();
        ASSERT_TRUE(reg.running());
        WriteAll(reg.state(), "$237\t1\t2\t0\t0\t0\r\n$238\t3\t1\t0\r\n");
        ASSERT_TRUE(reg.Restart());
        WriteAll("KONFIG.TXT", "$12\tcom1:9600:mux0:1\t5\r\n");
    }
    void TearDown() override { plat::ResetTerminate(); }

    // One run; `inLoop` looks at the window once the message loop runs, then the window closes.
    // True when the loop was reached.
    bool Run(const std::function<void()>& inLoop)
    {
        bool loopRan = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] {
            ADD_FAILURE() << "the run did not end";
            if (Form3) Form3->Close();
        });
        RunProgram([&] {
            windowShownAtQuestion = Form3->isVisible();
            QTimer::singleShot(0, qApp, [&] {
                loopRan = true;
                inLoop();
                Form3->Close();
            });
            deadline.start(30000);
            LoadRegisterLists();
        });
        QCoreApplication::processEvents();
        return loopRan;
    }

    TempFolder folder;
    ScopedModal modal;
    RegisterEmulator reg{{"--number", "12"}};
    bool windowShownAtQuestion = false;
};

}  // namespace

TEST_F(ProgramStart, YesAtTheFirstQuestionShowsTheRegistersDefinitionsWhenTheLoopStarts)
{
    modal->answers.push_back(plat::MsgAnswer::Yes);
    std::string panelGoods, captionF1, captionF2;
    EXPECT_TRUE(Run([&] {
        panelGoods = Form3->cbTowary->Item(Form3->cbTowary->ItemIndex());
        captionF1 = Form3->Edit1->Text();
        captionF2 = Form3->Edit2->Text();
    }));
    EXPECT_TRUE(windowShownAtQuestion);
    ASSERT_EQ(modal->messages.size(), 1u) << modal->messages.back().text;
    EXPECT_EQ(modal->messages[0].title, A("Odpowiedz..."));
    // The emulator's own goods: PLU 2 is BUŁKA KAJZERKA.
    EXPECT_EQ(panelGoods, A("002 BUŁKA KAJZERKA"));
    EXPECT_EQ(A("BUŁKA KAJZERKA").rfind(captionF1, 0), 0u) << captionF1;
    EXPECT_FALSE(captionF1.empty());
    EXPECT_EQ(captionF2, "KARTA");
}

TEST_F(ProgramStart, AKeyReadThatFailsIsReportedBeforeTheLoopAndTheGoodsAndPaymentsStay)
{
    // The library cannot put its key file in place, and there is none of an earlier read.
    fs::create_directory("klawisz.txt");
    modal->answers = {plat::MsgAnswer::Yes, plat::MsgAnswer::Ok, plat::MsgAnswer::No};
    std::string goods, payment;
    EXPECT_TRUE(Run([&] {
        goods = Form3->cbTowary->Item(0);
        payment = Form3->cbPlatnosc->Item(1);
    }));
    ASSERT_EQ(modal->messages.size(), 3u);
    EXPECT_EQ(modal->messages[1].icon, plat::MsgIcon::Error);
    EXPECT_NE(LastErrorCode, 0);
    EXPECT_EQ(modal->messages[1].text, ErrorTextFor(LastErrorCode));
    EXPECT_EQ(modal->messages[2].title, A("Błąd wykonania programu"));
    EXPECT_EQ(goods, A("001 CHLEB ZWYKŁY"));
    EXPECT_EQ(payment, "KARTA");
    EXPECT_FALSE(fs::exists("123.@#$"));
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
}
