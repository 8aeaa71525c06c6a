// The start-up load of the register's goods list, payment names and key definitions: the question,
// the way to the register with the real libraries against the register emulator, the files of an
// earlier run after a No, and every way the load ends early.
#include <gtest/gtest.h>

#include <QStringEncoder>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/KeyDefinitionsFile.h"
#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "editor/Unit3.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/number.h"
#include "ground/register_status.h"
#include "platform/text.h"
#include "support/helpers.h"
#include "support/register_emulator.h"
#include "support/scripted_modal.h"
#include "support/no_ports.h"

namespace fs = std::filesystem;

namespace {

// What the load leaves LastErrorCode at when it never reached the library.
constexpr uint8_t kUntouched = 77;

// Turns UTF-8 text into code page 852 bytes, the encoding the tests expect for names in the goods
// file and in GoodsList.
std::string Cp852(const char* utf8)
{
    QStringEncoder encoder("IBM852");
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The payment names before any load; a load that ends early must leave all five as they are.
const std::vector<std::string> kStartPayments = {"GOTÓWKA", "PŁATNOŚĆ  1", "PŁATNOŚĆ  2", "PŁATNOŚĆ  3", "EURO"};

class StartupLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPortsPointNowhere);
        plat::ResetTerminate();
        RegisterNoText = "";
        RegisterNoValue = 0;
        // kUntouched lets a test tell a load that never reached the library from one that set 0 or
        // an error code.
        LastErrorCode = kUntouched;
        UndefineAllKeys();
        for (size_t i = 0; i < kStartPayments.size(); ++i) PaymentNames[i] = A(kStartPayments[i].c_str());
        GoodsList.clear();
        // Constructing TForm3 sets the global Form3, as the assertion checks; the load works
        // through that global.
        form = std::make_unique<TForm3>();
        ASSERT_EQ(Form3, form.get());
        dialog = std::make_unique<TOknoKomunik>(form.get());
        // The global is set by hand because the load reaches the dialog through OknoKomunik.
        OknoKomunik = dialog.get();
        plat::SetScreenCursor(plat::CursorKind::Default);
        // Cleared after the form is built, so only messages shown by the load itself are counted.
        modal->messages.clear();
    }
    void TearDown() override
    {
        // The global is cleared first, then the dialog is destroyed before the form it was created
        // with.
        OknoKomunik = nullptr;
        dialog.reset();
        form.reset();
        GoodsList.clear();
        plat::ResetTerminate();
    }

    // Answers are queued and handed out in order to the message boxes the load shows.
    void Answer(plat::MsgAnswer answer) { modal->answers.push_back(answer); }

    // The question is the first thing shown, as it must be asked.
    void ExpectQuestionFirst()
    {
        // front() checks that the question is the first message, not merely one of them.
        ASSERT_FALSE(modal->messages.empty());
        const ShownMessage& q = modal->messages.front();
        EXPECT_EQ(q.text, A("Czy odczytać bazę towarową, płatności i  definicje klawiszy z podłączonej kasy?"));
        EXPECT_EQ(q.title, A("Odpowiedz..."));
        EXPECT_EQ(q.icon, plat::MsgIcon::Question);
        EXPECT_EQ(q.buttons, plat::MsgButtons::YesNo);
    }

    // cbTowary as a load that ended early leaves it: the 511 PLUs without names, none chosen.
    void ExpectGoodsListEmpty()
    {
        // The combo has 511 items for PLUs 1 to 511 while GoodsList has 512 entries indexed by
        // PLU, so entry 0 has no item; Item(0) is "001 " for PLU 1.
        ASSERT_EQ(form->cbTowary->ItemCount(), 511);
        EXPECT_EQ(form->cbTowary->ItemIndex(), -1);
        EXPECT_EQ(form->cbTowary->Item(0), "001 ");
        EXPECT_EQ(form->cbTowary->Item(510), "511 ");
        ASSERT_EQ(GoodsList.size(), 512u);
        // Every entry, including the unused entry 0, must be without a name.
        for (const PojedynczyTowar& t : GoodsList) EXPECT_TRUE(t.Name.empty());
    }

    void ExpectStartPayments()
    {
        for (size_t i = 0; i < kStartPayments.size(); ++i) {
            EXPECT_EQ(PaymentNames[i], A(kStartPayments[i].c_str()));
            EXPECT_EQ(form->cbPlatnosc->Item(int(i)), A(kStartPayments[i].c_str()));
        }
    }

    bool AnyKeyDefined() const
    {
        // A slot of TableOrder counts as defined when its kind is anything other than
        // KindUndefined.
        for (const KeySlot& slot : TableOrder)
            if (slot.Definition().DefinitionKind != KindUndefined) return true;
        return false;
    }

    // A goods file and a payments file as an earlier run's exchange left them, and the key
    // definitions of an earlier read.
    static void FilesOfAnEarlierRun()
    {
        // Each file starts with the register number "#7" and its kind, then the count and
        // "$number\tname" lines; goods names are code page 852 bytes, and lines end in CRLF.
        WriteAll("towary.txt", "#7\r\n#TOWARY\r\n#2\r\n$2\t" + Cp852("MASŁO EXTRA") + "\r\n$9\t" +
                                   Cp852("JABŁKA") + "\r\n");
        WriteAll("plat.txt", "#7\r\n#PLATNOSCI\r\n#3\r\n$1\tVISA\r\n$2\tCZEK\r\n$3\tKUPON\r\n");
        // F1 is defined as PLU 9, written to klawisz.txt and then undefined in memory, so a test
        // can tell whether the load read that file back.
        KeyDefinition goods;
        goods.DefinitionKind = KindGoods;
        goods.Plu = 9;
        BaseKeys[0] = goods;
        WriteKeyDefinitionsFile("klawisz.txt");
        UndefineAllKeys();
    }

    static void SettingsFor(int registerNo)
    {
        // One settings line: "$", the register number, the port settings and a third field,
        // tab-separated, with CRLF.
        WriteAll("KONFIG.TXT", "$" + std::to_string(registerNo) + "\tcom1:9600:mux0:1\t5\r\n");
    }

    TempFolder folder;
    ScopedModal modal;
    std::unique_ptr<TForm3> form;
    std::unique_ptr<TOknoKomunik> dialog;
};

// A register on COM1 with a few goods of Polish names, its payment names and keys defined.
class StartupWithRegister : public StartupLoad {
protected:
    // Extra switches are appended after the defaults; one test passes "--number 12" and expects
    // register 12, so the later value wins.
    void Start(std::vector<std::string> switches = {})
    {
        const fs::path goods = folder.path() / "register-goods.txt";
        WriteAll(goods, "1\tCHLEB ZWYKŁY\n3\tŻUBRÓWKA 0,5L\n4\tŚLIWKI SUSZONE\n511\tTORBA FOLIOWA\n");
        // The three names separated by "|" replace payments 1 to 3; slots 0 and 4 keep their start
        // names.
        std::vector<std::string> all{"--number", "7", "--goods", goods.string(), "--payments", "KARTA|CZEK|BON TOWAROWY"};
        all.insert(all.end(), switches.begin(), switches.end());
        reg.emplace(all);
        ASSERT_TRUE(reg->running());
        // F1: PLU 3 one piece; F2: payment 1 with 15,00 zł; F3: function 5; digit 1: PLU 1;
        // left Alt with F1: function 2.
        WriteAll(reg->state(), "$237\t1\t3\t1\t0\t0\r\n$238\t3\t1\t1500\r\n$239\t2\t5\r\n$3\t1\t1\t0\t0\t0\r\n$66\t2\t2\r\n");
        // Restarted so the emulator takes up the key state just written.
        ASSERT_TRUE(reg->Restart());
    }

    std::optional<RegisterEmulator> reg;
};

}  // namespace

TEST_F(StartupWithRegister, YesReadsTheGoodsPaymentsAndKeysAndTheWindowShowsTheRegistersNames)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    SettingsFor(7);
    Answer(plat::MsgAnswer::Yes);
    // Called directly, outside RunProgram, with the fixture's form and dialog in the globals.
    LoadRegisterLists();

    ExpectQuestionFirst();
    EXPECT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
    EXPECT_TRUE(modal->formsShown.empty());
    // The request file does not outlast a successful load.
    EXPECT_FALSE(fs::exists("123.@#$"));
    // The arrow follows a load that contacted the register; after No the cursor stays at Default.
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    EXPECT_TRUE(fs::exists("towary.txt"));
    EXPECT_TRUE(fs::exists("plat.txt"));
    EXPECT_TRUE(fs::exists("klawisz.txt"));

    // The goods: code page 852 in the list, Windows-1250 in the combo, every PLU in its place.
    ASSERT_EQ(GoodsList.size(), 512u);
    // Entry 3 is PLU 3, kept as code page 852 bytes, while the combo shows the same name converted
    // by A().
    EXPECT_EQ(GoodsList[3].Name, Cp852("ŻUBRÓWKA 0,5L"));
    ASSERT_EQ(form->cbTowary->ItemCount(), 511);
    EXPECT_EQ(form->cbTowary->Item(0), A("001 CHLEB ZWYKŁY"));
    // PLU 2 has no name in the register and shows only its number.
    EXPECT_EQ(form->cbTowary->Item(1), "002 ");
    EXPECT_EQ(form->cbTowary->Item(3), A("004 ŚLIWKI SUSZONE"));
    EXPECT_EQ(form->cbTowary->Item(510), "511 TORBA FOLIOWA");

    // The payments renamed, in the list the panel offers too.
    const std::vector<std::string> payments = {A("GOTÓWKA"), "KARTA", "CZEK", "BON TOWAROWY", "EURO"};
    for (size_t i = 0; i < payments.size(); ++i) {
        EXPECT_EQ(PaymentNames[i], payments[i]);
        EXPECT_EQ(form->cbPlatnosc->Item(int(i)), payments[i]);
    }

    // The keys, read after the names were in place: F1's goods item in the panel, captions from
    // the register's goods and payment names.
    EXPECT_EQ(BaseKeys[0].DefinitionKind, KindGoods);
    EXPECT_EQ(BaseKeys[0].Plu, 3);
    EXPECT_EQ(BaseKeys[0].SingleItem, 1);
    EXPECT_EQ(BaseKeys[1].DefinitionKind, KindPayment);
    EXPECT_EQ(BaseKeys[1].Amount, 1500);
    EXPECT_EQ(BaseKeys[2].DefinitionKind, KindFunction);
    EXPECT_EQ(BaseKeys[10].Plu, 1);
    EXPECT_EQ(LeftAltKeys[0].Number, 2);
    // The panel shows F1 of the base table with its goods item selected: cbTowary index 2 is PLU
    // 3, since items start at PLU 1.
    EXPECT_EQ(form->rgAlty->ItemIndex(), 3);
    EXPECT_EQ(form->lKlawisz->Caption(), "0");
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), KindGoods);
    EXPECT_EQ(form->cbTowary->ItemIndex(), 2);
    EXPECT_TRUE(form->cbPojedynczo->Checked());
    const std::string f1 = form->Edit1->Text();
    EXPECT_FALSE(f1.empty());
    // Edit1 may hold a shortened caption, so the check only requires it to be a non-empty prefix
    // of the goods name.
    EXPECT_EQ(A("ŻUBRÓWKA 0,5L").rfind(f1, 0), 0u) << f1;
    EXPECT_EQ(form->Edit2->Text(), "KARTA");
}

// Version 1 lacks only EURO and function 18 in key definitions: its names load as version 2's.
TEST_F(StartupWithRegister, AVersionOneRegisterGivesItsGoodsPaymentsAndKeys)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--version", "1"}));
    SettingsFor(7);
    Answer(plat::MsgAnswer::Yes);
    LoadRegisterLists();

    ExpectQuestionFirst();
    EXPECT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
    EXPECT_EQ(form->cbTowary->Item(2), A("003 ŻUBRÓWKA 0,5L"));
    const std::vector<std::string> payments = {A("GOTÓWKA"), "KARTA", "CZEK", "BON TOWAROWY", "EURO"};
    // The whole list is compared, so EURO must remain from the start names even though version 1
    // lacks it.
    EXPECT_EQ(std::vector<std::string>(PaymentNames.begin(), PaymentNames.end()), payments);
    EXPECT_EQ(BaseKeys[0].Plu, 3);
    EXPECT_EQ(form->Edit2->Text(), "KARTA");
}

TEST_F(StartupWithRegister, YesWithoutSettingsOpensTheDialogAtOnceAndReadsWithTheNumberItFound)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--number", "12"}));
    Answer(plat::MsgAnswer::Yes);
    // Both values are recorded inside the dialog to prove it opens right after the question, with
    // the hourglass already on.
    size_t shownBeforeDialog = 0;
    plat::CursorKind cursorInDialog = plat::CursorKind::Default;
    modal->modalForms.push_back([&](plat::Form&) {
        shownBeforeDialog = modal->messages.size();
        cursorInDialog = plat::ScreenCursor();
        dialog->KlawPolacz->click();  // the connection test finds the ORBA and saves
    });
    LoadRegisterLists();

    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    EXPECT_EQ(shownBeforeDialog, 1u);  // the question only
    EXPECT_EQ(cursorInDialog, plat::CursorKind::HourGlass);
    EXPECT_EQ(RegisterNoText.str(), "12");
    EXPECT_EQ(LastErrorCode, 0) << ErrorTextFor(LastErrorCode);
    // The request carries the number the dialog found: the file starts with "#12" and CRLF, the 5
    // characters compared.
    EXPECT_EQ(ReadAll("towary.txt").substr(0, 5), "#12\r\n");
    EXPECT_EQ(form->cbTowary->Item(2), A("003 ŻUBRÓWKA 0,5L"));
    EXPECT_EQ(PaymentNames[3], "BON TOWAROWY");
    EXPECT_EQ(BaseKeys[0].Plu, 3);
    EXPECT_EQ(form->cbTowary->ItemIndex(), 2);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
}

TEST_F(StartupLoad, NoWithoutFilesListsEveryPluWithoutANameAndContactsNothing)
{
    SettingsFor(7);
    Answer(plat::MsgAnswer::No);
    LoadRegisterLists();

    ExpectQuestionFirst();
    EXPECT_EQ(modal->messages.size(), 1u);
    ASSERT_EQ(form->cbTowary->ItemCount(), 511);
    char digits[8];
    for (int plu = 1; plu <= 511; ++plu) {
        // "%03d " gives "001 " to "511 ", 4 characters plus the terminator, within the 8-byte
        // buffer.
        std::snprintf(digits, sizeof digits, "%03d ", plu);
        ASSERT_EQ(form->cbTowary->Item(plu - 1), digits);
    }
    // After No the first PLU is selected, unlike a load that ends early, which leaves index -1.
    EXPECT_EQ(form->cbTowary->ItemIndex(), 0);
    ExpectStartPayments();
    // Nothing was contacted, so LastErrorCode keeps kUntouched and the cursor stays at Default.
    EXPECT_EQ(LastErrorCode, kUntouched);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
    EXPECT_FALSE(AnyKeyDefined());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) files.push_back(entry.path().filename().string());
    // Only the settings file is in the folder, so No creates no request, list or key file.
    EXPECT_EQ(files, std::vector<std::string>{"KONFIG.TXT"});
}

TEST_F(StartupLoad, NoReadsTheGoodsAndPaymentsOfAnEarlierRunButNotItsKeys)
{
    FilesOfAnEarlierRun();
    SettingsFor(7);
    Answer(plat::MsgAnswer::No);
    LoadRegisterLists();

    EXPECT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(GoodsList[2].Name, Cp852("MASŁO EXTRA"));
    EXPECT_EQ(form->cbTowary->Item(1), A("002 MASŁO EXTRA"));
    EXPECT_EQ(form->cbTowary->Item(8), A("009 JABŁKA"));
    EXPECT_EQ(form->cbTowary->ItemIndex(), 0);
    EXPECT_EQ(PaymentNames[1], "VISA");
    EXPECT_EQ(form->cbPlatnosc->Item(3), "KUPON");
    // klawisz.txt exists from the earlier run, but No does not read key definitions.
    EXPECT_FALSE(AnyKeyDefined());
    EXPECT_EQ(form->Edit1->Text(), "");
    EXPECT_EQ(LastErrorCode, kUntouched);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Default);
}

TEST_F(StartupLoad, YesWithoutSettingsAndTheDialogCancelledEndsAtOnceWithTheArrow)
{
    FilesOfAnEarlierRun();
    Answer(plat::MsgAnswer::Yes);
    // Esc closes the dialog without a connection test or a saved setting.
    modal->modalForms.push_back([this](plat::Form&) { dialog->KlawEsc->click(); });
    LoadRegisterLists();

    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    ExpectQuestionFirst();
    EXPECT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    EXPECT_EQ(LastErrorCode, kUntouched);
    EXPECT_FALSE(fs::exists("123.@#$"));
    // The cancelled dialog saved no settings file.
    EXPECT_FALSE(fs::exists("KONFIG.TXT"));
    ExpectGoodsListEmpty();
    ExpectStartPayments();
    EXPECT_FALSE(AnyKeyDefined());
}

TEST_F(StartupLoad, ARequestFileThatCannotBeWrittenIsReportedAndTheRegisterIsNotAsked)
{
    FilesOfAnEarlierRun();
    SettingsFor(7);
    // A folder with the request file's name makes creating that file fail.
    fs::create_directory("123.@#$");  // in the way of the request file
    Answer(plat::MsgAnswer::Yes);
    LoadRegisterLists();

    ASSERT_EQ(modal->messages.size(), 2u);
    const ShownMessage& m = modal->messages[1];
    EXPECT_EQ(m.text, A("Nie udało się stworzyć pliku wejsciowego"));
    EXPECT_EQ(m.icon, plat::MsgIcon::None);
    // A plain message with the application's title and only an Ok button.
    EXPECT_EQ(m.title, plat::ApplicationTitle());
    EXPECT_EQ(m.buttons, plat::MsgButtons::Ok);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    EXPECT_EQ(LastErrorCode, kUntouched);
    ExpectGoodsListEmpty();
    ExpectStartPayments();
}

TEST_F(StartupLoad, ASettingsFileWithoutANumberLeavesTheLoadAsAnExceptionWithTheArrow)
{
    WriteAll("KONFIG.TXT", "$X\tcom1:9600:mux0:1\t5\r\n");
    Answer(plat::MsgAnswer::Yes);
    // "X" is not a number, so the conversion error leaves the load as an exception, yet the cursor
    // is already back to the arrow and no request file was made.
    EXPECT_THROW(LoadRegisterLists(), plat::ConvertError);
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    EXPECT_FALSE(fs::exists("123.@#$"));
    EXPECT_EQ(LastErrorCode, kUntouched);
}

TEST_F(StartupWithRegister, AFailedGoodsReadDeletesItsFileShowsOneErrorAndAsksNoFurther)
{
    // Raw status 40: every goods, payment and key command is refused.
    ASSERT_NO_FATAL_FAILURE(Start({"--status", "40"}));
    SettingsFor(7);
    FilesOfAnEarlierRun();
    const std::string oldPayments = ReadAll("plat.txt");
    Answer(plat::MsgAnswer::Yes);
    LoadRegisterLists();

    // The failing goods read sets the code and shows one Error box with its text; no further read
    // is attempted.
    EXPECT_EQ(LastErrorCode, 200);
    ASSERT_EQ(modal->messages.size(), 2u);
    const ShownMessage& error = modal->messages[1];
    EXPECT_EQ(error.icon, plat::MsgIcon::Error);
    EXPECT_EQ(error.title, "Error");
    EXPECT_EQ(error.text, ErrorTextFor(200));
    EXPECT_FALSE(error.text.empty());
    // The old goods file is gone too: a failed read deletes the file it was writing.
    EXPECT_FALSE(fs::exists("towary.txt"));
    // The payment read would have failed as well and deleted its file: it was never made.
    EXPECT_EQ(ReadAll("plat.txt"), oldPayments);
    EXPECT_FALSE(fs::exists("123.@#$"));
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    ExpectGoodsListEmpty();
    ExpectStartPayments();
    EXPECT_FALSE(AnyKeyDefined());
}

TEST_F(StartupWithRegister, AFailedPaymentReadKeepsTheNewGoodsFileUnreadAndDeletesThePaymentsFile)
{
    // A register program without the payment names command.
    ASSERT_NO_FATAL_FAILURE(Start({"--lacks", "0x21"}));
    SettingsFor(7);
    FilesOfAnEarlierRun();
    Answer(plat::MsgAnswer::Yes);
    LoadRegisterLists();

    // The goods read succeeded and wrote towary.txt, but after the payment read fails the list is
    // not filled from it.
    EXPECT_EQ(LastErrorCode, kStatusNotInVersion);
    ASSERT_EQ(modal->messages.size(), 2u);
    EXPECT_EQ(modal->messages[1].text, ErrorTextFor(kStatusNotInVersion));
    EXPECT_EQ(modal->messages[1].icon, plat::MsgIcon::Error);
    EXPECT_FALSE(fs::exists("plat.txt"));
    EXPECT_NE(ReadAll("towary.txt").find(Cp852("ŻUBRÓWKA 0,5L")), std::string::npos);
    EXPECT_FALSE(fs::exists("123.@#$"));
    EXPECT_EQ(plat::ScreenCursor(), plat::CursorKind::Arrow);
    ExpectGoodsListEmpty();
    ExpectStartPayments();
    EXPECT_FALSE(AnyKeyDefined());
}
