// The key-cap captions on the real main window: the fill from the definitions with and without
// force, "Edycja", "Układ domyślny", "Czcionka" and typing a caption; and the real font dialog's
// colour choice.
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>

#include "editor/CaptionFile.h"
#include "support/editor_window.h"

namespace {

using Captions = EditorWindow;

// Goods keys carry their PLU in the third field; function and payment keys carry their number in
// the second.
KeyDefinition Goods(uint16_t plu) { return {KindGoods, 0, plu}; }
KeyDefinition Function(uint8_t number) { return {KindFunction, number}; }
KeyDefinition Payment(uint8_t number) { return {KindPayment, number}; }

// Looks the boxes up in CaptionBoxOrder order, so index i matches line i of a caption file.
std::vector<plat::Edit*> AllBoxes(const TForm3& f)
{
    std::vector<plat::Edit*> boxes;
    for (const CaptionBoxInfo& info : CaptionBoxOrder) boxes.push_back(f.Find<plat::Edit>(info.Name));
    return boxes;
}

// at() throws for a PLU outside GoodsList, so the names set here must be in range.
void SetName(unsigned plu, const std::string& name) { GoodsList.at(plu).Name = name; }

}  // namespace

TEST_F(Captions, TheFKeyPassCaptionsEachKindAsItActsWithoutAlt)
{
    SetName(7, "ABC");
    SetName(8, "\x9D\xA5\x86 dobry");  // code page 852: Łąć
    BaseKeys[0] = Goods(7);
    BaseKeys[1] = Goods(8);
    BaseKeys[2] = Payment(EuroPaymentNumber);
    BaseKeys[3] = Payment(0);
    BaseKeys[4] = Function(1);
    BaseKeys[5] = Payment(4);    // the fifth text, like 8
    BaseKeys[6] = Function(20);  // no text: shown empty
    BaseKeys[7] = Goods(9);      // no name loaded
    BaseKeys[8] = Goods(600);    // beyond the goods list
    LeftAltKeys[0] = Function(5);  // the F-keys never take their Alt definitions
    // Index 1 selects left Alt, yet the F-key boxes still read BaseKeys.
    form->rgAlty->SetItemIndex(1);
    form->FillCaptionsFromDefinitions(true);
    // F-key captions are cut to six characters, although the box takes eight. The converted name
    // keeps only "do" of "dobry", and a payment text becomes "GOTÓWK". An undefined function, a
    // goods key with no name and a PLU beyond the list all give an empty caption.
    const std::pair<plat::Edit*, std::string> expected[] = {
        {form->Edit1, "ABC"},    {form->Edit2, A("Łąć do")}, {form->Edit3, "EURO"},
        {form->Edit4, A("GOTÓWK")}, {form->Edit5, "BRAK Z"},  {form->Edit6, "EURO"},
        {form->Edit7, ""},       {form->Edit8, ""},          {form->Edit9, ""},
    };
    // Every F-key box is shown, even when its caption is empty.
    for (const auto& [box, text] : expected) {
        EXPECT_EQ(box->Text(), text) << box->objectName().toStdString();
        EXPECT_TRUE(box->isVisible()) << box->objectName().toStdString();
    }
    EXPECT_FALSE(form->Edit1a->isVisible());  // second lines are never filled
    EXPECT_EQ(form->Edit1a->Text(), "");
}

TEST_F(Captions, TheDigitPassUsesTheCurrentAltMode)
{
    SetName(3, "XYZ");
    BaseKeys[9] = Goods(3);
    BaseKeys[14] = Payment(EuroPaymentNumber);
    BaseKeys[11] = Payment(0);
    BaseKeys[12] = Function(16);
    LeftAltKeys[14] = Function(2);
    RightAltKeys[14] = Payment(1);
    form->e0->SetText("keep");
    form->e5->SetText("ABCDEF");

    // No Alt: no digit box is touched.
    form->FillCaptionsFromDefinitions(true);
    EXPECT_EQ(form->e0->Text(), "keep");
    EXPECT_EQ(form->e5->Text(), "ABCDEF");
    EXPECT_FALSE(form->e5->isVisible());

    // Both Alt keys: the digits 0..9 from the base table.
    form->rgAlty->SetItemIndex(0);
    // With both Alt keys, digit d reads BaseKeys[9 + d], so BaseKeys[14] fills e5. Digit captions
    // are cut to three characters: "EUR", "GOT", "MEN".
    form->FillCaptionsFromDefinitions(true);
    EXPECT_EQ(form->e0->Text(), "XYZ");
    EXPECT_EQ(form->e5->Text(), "EUR");
    EXPECT_EQ(form->e2->Text(), "GOT");
    EXPECT_EQ(form->e3->Text(), "MEN");
    EXPECT_TRUE(form->e5->isVisible());
    EXPECT_FALSE(form->e7->isVisible());  // undefined: hidden

    // Left Alt: the digit 0 has no slot and stays as it is.
    form->e0->SetText("zero");
    // Left Alt reads LeftAltKeys[14] for e5, and right Alt (index 2) reads RightAltKeys[14]. In
    // both modes e0 keeps "zero".
    form->rgAlty->SetItemIndex(1);
    form->FillCaptionsFromDefinitions(true);
    EXPECT_EQ(form->e0->Text(), "zero");
    EXPECT_TRUE(form->e0->isVisible());
    EXPECT_EQ(form->e5->Text(), A("WŁĄ"));

    form->rgAlty->SetItemIndex(2);
    form->FillCaptionsFromDefinitions(true);
    EXPECT_EQ(form->e5->Text(), A("PŁA"));
    EXPECT_EQ(form->e0->Text(), "zero");
}

TEST_F(Captions, AnUndefinedDigitKeysBoxIsHiddenWithItsTextKeptButCut)
{
    // The call to Button2Click shows every box first. With left Alt and nothing defined, the fill
    // then hides e5 and cuts its text to three characters, while the undefined F1 is emptied but
    // stays shown. The second-line box e5a is not touched.
    form->Button2Click(form->Button2);
    form->rgAlty->SetItemIndex(1);
    form->e5->SetText("ABCD");
    form->Edit1->SetText("typed");
    form->FillCaptionsFromDefinitions(true);
    EXPECT_FALSE(form->e5->isVisible());
    EXPECT_EQ(form->e5->Text(), "ABC");
    EXPECT_EQ(form->Edit1->Text(), "");  // undefined F1: emptied and shown
    EXPECT_TRUE(form->Edit1->isVisible());
    EXPECT_TRUE(form->e5a->isVisible());
}

TEST_F(Captions, WithoutForceOnlyEmptyBoxesAreFilled)
{
    form->rgAlty->SetItemIndex(0);
    SetName(1, "ONE");
    SetName(2, "TWO");
    BaseKeys[0] = Goods(1);
    BaseKeys[10] = Goods(2);
    form->Edit1->SetText("mine");
    form->e1->SetText("my");
    // Without force, a box that holds text keeps both its text and its hidden state; the empty
    // Edit2 is still filled, with nothing, and shown. The forced fill afterwards replaces the
    // typed texts.
    form->FillCaptionsFromDefinitions(false);
    EXPECT_EQ(form->Edit1->Text(), "mine");
    EXPECT_EQ(form->e1->Text(), "my");
    EXPECT_FALSE(form->e1->isVisible());  // a box skipped is not shown either
    EXPECT_EQ(form->Edit2->Text(), "");
    EXPECT_TRUE(form->Edit2->isVisible());
    form->FillCaptionsFromDefinitions(true);
    EXPECT_EQ(form->Edit1->Text(), "ONE");
    EXPECT_EQ(form->e1->Text(), "TWO");
}

TEST_F(Captions, ACommitFillsOnlyTheBoxesTheUserLeftEmpty)
{
    SetName(5, "Chleb");
    form->Button2Click(form->Button2);
    QTest::mouseClick(form->Edit1, Qt::LeftButton);
    QTest::keyClicks(form->Edit1, QStringLiteral("Bulka"));
    ChooseKind(1);
    // Item 4 of cbTowary commits goods PLU 5, as the assertion after the click checks. The typed
    // "Bulka" survives the commit because the box was not empty.
    PickItem(form->cbTowary, 4);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    ASSERT_EQ(BaseKeys[0], Goods(5));
    EXPECT_EQ(form->Edit1->Text(), "Bulka");

    // Once the user has emptied the box, the next commit fills it.
    QTest::mouseClick(form->Edit1, Qt::LeftButton);
    form->Edit1->selectAll();
    QTest::keyClick(form->Edit1, Qt::Key_Delete);
    ASSERT_EQ(form->Edit1->Text(), "");
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(form->Edit1->Text(), "Chleb");
}

TEST_F(Captions, EdycjaShowsEveryBoxWithItsText)
{
    form->e3a->SetText("x");
    // The call to Button2Click shows every box and leaves each box's text as it was.
    form->Button2Click(form->Button2);
    for (plat::Edit* box : AllBoxes(*form)) EXPECT_TRUE(box->isVisible()) << box->objectName().toStdString();
    EXPECT_EQ(form->e3a->Text(), "x");
}

TEST_F(Captions, UkladDomyslnyAsksThenClearsAndHidesEveryBoxAndSelectsF1EitherWay)
{
    form->Button2Click(form->Button2);
    for (plat::Edit* box : AllBoxes(*form)) box->SetText("t");
    for (plat::MsgAnswer answer : {plat::MsgAnswer::No, plat::MsgAnswer::Yes}) {
        SCOPED_TRACE(int(answer));
        // Selects F3 first, so that the return to F1 below is visible for both answers.
        Press(230, 20);  // F3
        ScopedModal modal;
        modal->answers.push_back(answer);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_EQ(modal->messages[0].text, A("Czy przywrócić domyślny uklad klawiszy?"));
        EXPECT_EQ(modal->messages[0].title, "Uwaga");
        EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Question);
        EXPECT_EQ(modal->messages[0].buttons, plat::MsgButtons::YesNo);
        EXPECT_EQ(form->lKlawisz->Caption(), "0");
        EXPECT_EQ(form->Klawisz->Caption(), "F1");
        // F1 is selected whichever answer is given; only Yes empties and hides every box.
        bool yes = answer == plat::MsgAnswer::Yes;
        for (plat::Edit* box : AllBoxes(*form)) {
            EXPECT_EQ(box->isVisible(), !yes) << box->objectName().toStdString();
            EXPECT_EQ(box->Text(), yes ? "" : "t") << box->objectName().toStdString();
        }
    }
    // After Yes, the call to Button2Click shows the cleared boxes, all empty.
    form->Button2Click(form->Button2);
    for (plat::Edit* box : AllBoxes(*form)) EXPECT_TRUE(box->isVisible() && box->Text().empty());
}

TEST_F(Captions, CzcionkaGivesTheChosenFontToEveryBox)
{
    ScopedModal modal;
    modal->fontDialogs.push_back([](plat::FontSpec&) { return false; });  // cancelled
    const QFont before = form->e9a->font();
    // The first dialog opens with MS Sans Serif at 11 pixels, the window's text colour and effects
    // on. Cancelling it changes no box's font.
    form->bCzcionkaClick(form->bCzcionka);
    ASSERT_EQ(modal->fontDialogsShown.size(), 1u);
    const plat::FontSpec& first = modal->fontDialogsShown[0];
    EXPECT_EQ(first.font.family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(first.font.pixelSize(), 11);
    EXPECT_EQ(first.color, form->palette().color(QPalette::WindowText));
    EXPECT_TRUE(first.effects);
    EXPECT_EQ(form->e9a->font(), before);

    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPixelSize(15);
    chosen.setBold(true);
    chosen.setUnderline(true);
    modal->fontDialogs.push_back([&](plat::FontSpec& details) {
        details.font = chosen;
        details.color = Qt::red;
        return true;
    });
    // The chosen font and colour go to every box's font and Text palette entry, while Color(), the
    // box's face, stays at 184, 203, 209.
    QTest::mouseClick(form->bCzcionka, Qt::LeftButton);
    for (plat::Edit* box : AllBoxes(*form)) {
        EXPECT_EQ(box->font(), chosen) << box->objectName().toStdString();
        EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::red));
    }
    EXPECT_EQ(form->e9a->Color(), QColor(184, 203, 209));  // the box keeps its face colour

    // The next time the dialog opens with the last font chosen.
    modal->fontDialogs.push_back([](plat::FontSpec& details) {
        details.font = QFont(QStringLiteral("Other"));
        return false;
    });
    // The dialog reopens with the last accepted font and colour. A cancel leaves FontDialog1.font
    // and the boxes at that choice, even though the callback altered its details.
    form->bCzcionkaClick(form->bCzcionka);
    EXPECT_EQ(modal->fontDialogsShown.back().font, chosen);
    EXPECT_EQ(modal->fontDialogsShown.back().color, QColor(Qt::red));
    EXPECT_EQ(form->FontDialog1.font, chosen);  // the cancelled choice is not kept
    EXPECT_EQ(form->Edit1->font(), chosen);
}

TEST_F(Captions, ACaptionTypedIsHeldAsProgramText)
{
    form->Button2Click(form->Button2);
    QTest::mouseClick(form->Edit2, Qt::LeftButton);
    // Typed text is held as Windows-1250 bytes, so it is compared with A(...), and a character
    // with no code there is dropped. "Łódź€" is five characters, so only "123" of "1234" fits in
    // Edit2's eight; e4 takes four.
    TypeText(form->Edit2, QString::fromUtf8("Łódź€ж"));  // ж has no Windows-1250 code
    EXPECT_EQ(form->Edit2->Text(), A("Łódź€"));
    TypeText(form->Edit2, QStringLiteral("1234"));  // eight characters at most
    EXPECT_EQ(form->Edit2->Text(), A("Łódź€123"));
    QTest::mouseClick(form->e4, Qt::LeftButton);
    TypeText(form->e4, QStringLiteral("ABCDE"));
    EXPECT_EQ(form->e4->Text(), "ABCD");
}

// The real font dialog, driven as a user would: a font, a colour through its colour button, OK.
TEST(RealFontDialog, OffersAColourBesideTheFont)
{
    auto service = plat::MakeQtModalService();
    plat::FontSpec details;
    details.font = QFont(QStringLiteral("DejaVu Sans"));
    details.font.setPixelSize(11);
    details.color = Qt::black;
    details.effects = true;
    // The timer fires every 20 ms while each modal dialog runs its own loop. On each tick it
    // inspects the active modal widget and acts according to `step`.
    enum { ChoosingFont, ChoosingColour, Done } step = ChoosingFont;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // When the colour dialog is the active one, the slot sets green, accepts, and marks the
        // step as done.
        if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
            colours->setCurrentColor(QColor(0, 128, 0));
            colours->accept();
            step = Done;
            return;
        }
        // The font dialog sits inside the active modal widget, beside a button named "fontColour".
        // Ticks before both exist do nothing.
        auto* fonts = modal->findChild<QFontDialog*>();
        auto* colourButton = modal->findChild<QPushButton*>(QStringLiteral("fontColour"));
        if (!fonts || !colourButton) return;
        if (step == ChoosingFont) {
            QFont serif(QStringLiteral("DejaVu Serif"));
            serif.setPointSize(14);
            fonts->setCurrentFont(serif);
            // The colour dialog runs its own loop; this timer answers it once this slot is left.
            QTimer::singleShot(0, colourButton, &QPushButton::click);
            step = ChoosingColour;
        } else if (step == Done) {
            modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    driver.start(20);
    // On OK, FontDialog returns true and writes the chosen family and colour into `details`; the
    // point size set earlier is not checked.
    ASSERT_TRUE(service->FontDialog(details));
    EXPECT_EQ(details.font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(details.color, QColor(0, 128, 0));

    // Cancelled: the details stays as it was.
    QObject::disconnect(&driver, nullptr, nullptr, nullptr);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* box = modal->findChild<QDialogButtonBox*>()) box->button(QDialogButtonBox::Cancel)->click();
    });
    const plat::FontSpec before = details;
    // On Cancel, FontDialog returns false and leaves the font and colour of `details` as they
    // were.
    EXPECT_FALSE(service->FontDialog(details));
    EXPECT_EQ(details.font, before.font);
    EXPECT_EQ(details.color, before.color);
}
