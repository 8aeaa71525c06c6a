// Definition entry and commit on the real main window: the kind reactions, the amount field, the
// lists that refuse typing, the version warnings and "Zatwierdź" with its two ways of being started.
#include <QAbstractItemView>
#include <QClipboard>

#include "editor/Amount.h"
#include "support/editor_window.h"

namespace {

using DefinitionPanel = EditorWindow;

// The text expected when Enter commits an amount that cannot be read; the tests pass it through
// A() before comparing it with the shown message.
const char* const kRefusedAmount = "WPROWADŹ KWOTĘ W ZŁOTYCH Z MAKSYMALNIE DWOMA MIEJSCAMI PO PRZECINKU";

// Two lines joined by a carriage return, the first padded with three spaces on each side; the
// version test expects it only when RegisterVersion is 1, out of 0, 1, 2 and 7.
std::string OldRegisterWarning()
{
    return A("   Nie można zapisać tej płatności do kasy.  ") + "\r" +
           A("Opcja możliwa od wersji 2 programu pracy kasy");
}

// Unlike the old-register warning, the lines are joined by a newline, and the first has seven
// spaces before it and eight after.
std::string EightPaymentsWarning()
{
    return std::string(7, ' ') + A("Klawisz nie może zostać zatwierdzony.") + std::string(8, ' ') + "\n" +
           A("Zdefiniowano już maksymalną liczbę płatności (osiem).");
}

// The number comes second and the amount last, in hundredths: a stored 1234 shows as "12,34". The
// four fields between are always zero, so a commit that leaves leftovers in them fails the
// comparison.
KeyDefinition Payment(uint8_t number, int64_t amount) { return {KindPayment, number, 0, 0, 0, 0, amount}; }

// Its default member initialisers copy all four key tables when it is made, so comparing a Tables
// made before an action with a fresh Tables{} made after it tells whether any slot changed. The
// base and single-Alt tables have 19 slots; the table for both Alt keys has 9, one per F key.
struct Tables {
    std::array<KeyDefinition, 19> base = BaseKeys, left = LeftAltKeys, right = RightAltKeys;
    std::array<KeyDefinition, 9> both = BothAltFKeys;
    bool operator==(const Tables&) const = default;
};

}  // namespace

TEST_F(DefinitionPanel, EachKindShowsItsWidgetsAndFocusesItsList)
{
    struct Case {
        int kind;
        std::vector<QWidget*> shown;
        QWidget* focus;  // nullptr: the radio button clicked keeps it
    };
    std::vector<QWidget*> all = {form->cbTowary, form->cbPojedynczo, form->cbZaplata, form->cbParagon,
                                 form->Label2,   form->cbFunkcja,    form->Label3,    form->cbPlatnosc,
                                 form->Label4,   form->Edit10,       form->Label5};
    const Case cases[] = {
        {1, {form->cbTowary, form->cbPojedynczo, form->cbZaplata, form->cbParagon}, form->cbTowary},
        {3, {form->Label3, form->cbPlatnosc, form->Label4, form->Edit10, form->Label5}, form->cbPlatnosc},
        {2, {form->Label2, form->cbFunkcja}, form->cbFunkcja},
        {0, {}, nullptr},
        {3, {form->Label3, form->cbPlatnosc, form->Label4, form->Edit10, form->Label5}, form->cbPlatnosc},
        {1, {form->cbTowary, form->cbPojedynczo, form->cbZaplata, form->cbParagon}, form->cbTowary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ChooseKind(c.kind);
        EXPECT_EQ(form->rgDefinicja->ItemIndex(), c.kind);
        for (QWidget* w : all) {
            // A widget must be visible exactly when the case lists it, so every widget of the
            // other kinds is checked to be hidden.
            bool expected = std::find(c.shown.begin(), c.shown.end(), w) != c.shown.end();
            EXPECT_EQ(w->isVisible(), expected) << w->objectName().toStdString();
        }
        // Kind 0 shows no list, so the focus stays on the radio button that ChooseKind clicked.
        EXPECT_EQ(Focus(), c.focus ? c.focus : static_cast<QWidget*>(form->rgDefinicja->ItemButton(c.kind)));
    }
}

TEST_F(DefinitionPanel, ChoosingPaymentAgainWritesZeroIntoTheAmount)
{
    // F2 gets a stored payment, so that its amount is on show before the kind is changed.
    BaseKeys[1] = Payment(2, 1234);
    Press(160, 20);
    ASSERT_EQ(form->Edit10->Text(), "12,34");
    ChooseKind(2);
    ChooseKind(3);
    // The amount shown when the key was selected does not come back: choosing payment again writes
    // "0".
    EXPECT_EQ(form->Edit10->Text(), "0");
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 2);  // no reaction changes a list's item
}

TEST_F(DefinitionPanel, TheAmountFieldTakesDigitsAndSeparatorsOnly)
{
    ChooseKind(3);
    // Letters, the semicolon and the space are refused; digits, the dot and the comma are kept,
    // together with their order.
    TypeAmount(QStringLiteral("1a2.,x; z"));
    TypeText(form->Edit10, QString::fromUtf8("ą"));
    EXPECT_EQ(form->Edit10->Text(), "12.,");
    // Backspace is refused like any other key that gives a character, while Delete below still
    // works.
    QTest::keyClick(form->Edit10, Qt::Key_Backspace);
    EXPECT_EQ(form->Edit10->Text(), "12.,");
    QGuiApplication::clipboard()->setText(QStringLiteral("99"));
    // Pasting is refused too: the clipboard's "99" never reaches the field.
    QTest::keyClick(form->Edit10, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Edit10->Text(), "12.,");
    QTest::keyClick(form->Edit10, Qt::Key_Home);
    QTest::keyClick(form->Edit10, Qt::Key_Delete);  // gives no character: still deletes
    EXPECT_EQ(form->Edit10->Text(), "2.,");

    // Eleven typed digits end as nine in the field.
    TypeAmount(QStringLiteral("12345678901"));
    EXPECT_EQ(form->Edit10->Text(), "123456789");
}

TEST_F(DefinitionPanel, LeavingTheAmountFieldNormalisesIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12,5", "12,50"}, {"12.5", "12,50"},  {"12.50", "12,50"}, {",5", ",50"}, {"007", "007,00"},
        {"", ",00"},       {"12,", "!!!"},     {"1,234", "!!!"},   {"1.2,3", "!!!"},
        {"123456789", "123456789,00"},  // nine digits make a longer text, which the commit can read
    };
    ChooseKind(3);
    for (const auto& [typed, shown] : cases) {
        TypeAmount(QString::fromLatin1(typed));
        // Tab moves the focus out of the field, and leaving the field is what starts the
        // normalising; the next line checks that the focus really left.
        QTest::keyClick(form->Edit10, Qt::Key_Tab);
        EXPECT_NE(Focus(), form->Edit10);
        EXPECT_EQ(form->Edit10->Text(), shown) << typed;
    }
}

TEST_F(DefinitionPanel, TheListsRefuseTyping)
{
    RegisterVersion = 1;  // a typed E reaching the payment list would pick EURO and warn
    // Records every message box the window shows; the final check that it stays empty proves that
    // no typed key reached a list.
    ScopedModal modal;
    ChooseKind(3);
    QTest::keyClicks(form->cbPlatnosc, QStringLiteral("EPG3"));
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 0);
    ChooseKind(2);
    QTest::keyClicks(form->cbFunkcja, QStringLiteral("1Z"));
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 0);
    ChooseKind(1);
    QTest::keyClicks(form->cbTowary, QStringLiteral("05"));
    EXPECT_EQ(form->cbTowary->ItemIndex(), 0);
    QTest::keyClick(form->cbTowary, Qt::Key_Backspace);
    // Backspace in the goods list leaves its item in place as well.
    EXPECT_EQ(form->cbTowary->ItemIndex(), 0);
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(DefinitionPanel, AListDroppedDownRefusesTypingToo)
{
    ChooseKind(3);
    form->cbPlatnosc->showPopup();
    QAbstractItemView* items = form->cbPlatnosc->view();
    ASSERT_TRUE(WaitFor([&] { return items->isVisible(); }));
    QTest::keyClicks(items, QStringLiteral("EP"));
    // The letters typed into the open list leave its current row at the first.
    EXPECT_EQ(items->currentIndex().row(), 0);
    QTest::keyClick(items, Qt::Key_Down);  // the arrows still move through the list
    EXPECT_EQ(items->currentIndex().row(), 1);
    form->cbPlatnosc->hidePopup();
    // Closing the popup with hidePopup does not take the row the arrow reached; the list's item
    // stays at 0.
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 0);
}

TEST_F(DefinitionPanel, PickingEuroOrFunction18WarnsOnlyWithAnOldRegisterVersion)
{
    for (int version : {0, 1, 2, 7}) {
        SCOPED_TRACE(version);
        RegisterVersion = uint8_t(version);
        ScopedModal modal;
        ChooseKind(3);
        // Item 4 of the payment list is EURO, as the commit test below also shows by storing
        // EuroPaymentNumber for it.
        PickItem(form->cbPlatnosc, 4);
        ChooseKind(2);
        PickItem(form->cbFunkcja, 18);  // passes function 18 on its way to 19
        // With version 1 each of the two picks gives one warning: two in all. Any other version
        // gives none.
        size_t expected = version == 1 ? 2 : 0;
        ASSERT_EQ(modal->messages.size(), expected);
        for (const ShownMessage& m : modal->messages) {
            EXPECT_EQ(m.text, OldRegisterWarning());
            EXPECT_EQ(m.icon, plat::MsgIcon::None);
            EXPECT_EQ(m.title, plat::ApplicationTitle());
            EXPECT_EQ(m.buttons, plat::MsgButtons::Ok);
        }
        EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 4);  // the choice stays
        // Both lists and the kind are put back to their first items, so that the next version's
        // picks are real changes again.
        form->cbFunkcja->SetItemIndex(0);
        form->cbPlatnosc->SetItemIndex(0);
        ChooseKind(0);
    }
}

TEST_F(DefinitionPanel, EuroOrFunction18SetByTheProgramDoNotWarn)
{
    RegisterVersion = 1;
    ScopedModal modal;
    // The definitions come from the tables and are shown when the keys are pressed, not picked by
    // the user, so no warning may follow even with version 1.
    BaseKeys[1] = Payment(EuroPaymentNumber, 0);
    BaseKeys[2] = {KindFunction, 18};
    Press(160, 20);
    Press(230, 20);
    // Function 18 is on show at list item 17, yet nothing was said.
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 17);
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(DefinitionPanel, AMouseClickOnZatwierdzNormalisesTheAmountBeforeTheCommit)
{
    ChooseKind(3);
    TypeAmount(QStringLiteral("12,5"));
    // The click takes the focus from the field, so "12,5" is normalised to "12,50" before Button5
    // reads it and stores 1250.
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(form->Edit10->Text(), "12,50");
    EXPECT_EQ(BaseKeys[0], Payment(0, 1250));
}

TEST_F(DefinitionPanel, EnterInTheAmountFieldCommitsTheTextAsTyped)
{
    struct Case {
        const char* typed;
        int64_t amount;
        bool refused;
    };
    // A third decimal is dropped without a message ("1,239" stores 123), and a lone comma stores
    // 0. A dot, a second comma or an empty field is refused.
    const Case cases[] = {
        {"12,5", 1250, false}, {"0,53", 53, false}, {"1,239", 123, false}, {",", 0, false},
        {"12.5", 0, true},     {"12,5,", 0, true},  {"", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScopedModal modal;
        // The slot starts as goods each time, so a stored payment proves that a commit ran; a
        // refused amount is still stored, as payment 0 with amount 0.
        BaseKeys[0] = {KindGoods, 0, 1};
        ChooseKind(3);
        TypeAmount(QString::fromLatin1(c.typed));
        QTest::keyClick(form->Edit10, Qt::Key_Return);
        EXPECT_EQ(BaseKeys[0], Payment(0, c.amount));
        // Enter leaves the focus in the field, so the text is committed as typed and never
        // normalised.
        EXPECT_EQ(form->Edit10->Text(), c.typed);  // not normalised: the focus never left
        EXPECT_EQ(Focus(), form->Edit10);
        if (c.refused) {
            ASSERT_EQ(modal->messages.size(), 1u);
            EXPECT_EQ(modal->messages[0].text, A(kRefusedAmount));
            EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::None);
            EXPECT_EQ(modal->messages[0].buttons, plat::MsgButtons::Ok);
        } else {
            EXPECT_TRUE(modal->messages.empty());
        }
        ChooseKind(0);
    }
}

TEST_F(DefinitionPanel, ARefusedAmountIsReportedStoredAsZeroAndTheFocusGoesBackToTheField)
{
    const std::tuple<const char*, int64_t, bool> cases[] = {
        {"12,", 0, true},     // "!!!" after leaving the field
        {"", 0, false},       // ",00"
        {"0,53", 53, false},
    };
    for (const auto& [typed, amount, refused] : cases) {
        SCOPED_TRACE(typed);
        ScopedModal modal;
        ChooseKind(3);
        TypeAmount(QString::fromLatin1(typed));
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        EXPECT_EQ(BaseKeys[0], Payment(0, amount));
        EXPECT_EQ(modal->messages.size(), refused ? 1u : 0u);
        if (refused) {
            // After a refusal the focus is sent back to the amount field so the user can correct
            // it.
            EXPECT_EQ(Focus(), form->Edit10);
        }
        ChooseKind(0);
    }
}

TEST_F(DefinitionPanel, TheRecordIsBuiltFromZero)
{
    // Leftovers of earlier definitions in the slot do not survive a commit.
    BaseKeys[0] = {KindPayment, 3, 77, 1, 1, 1, 999};
    ChooseKind(1);
    PickItem(form->cbTowary, 9);
    QTest::mouseClick(form->cbParagon, Qt::LeftButton);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // List item 9 stores PLU 10, and the clicked cbParagon sets the sixth field; the payment's
    // number and amount from before are gone.
    EXPECT_EQ(BaseKeys[0], (KeyDefinition{KindGoods, 0, 10, 0, 0, 1, 0}));

    ChooseKind(2);
    PickItem(form->cbFunkcja, 4);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // Function list item 4 stores function 5, with every other field cleared.
    EXPECT_EQ(BaseKeys[0], (KeyDefinition{KindFunction, 5}));

    ChooseKind(3);
    PickItem(form->cbPlatnosc, 4);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(BaseKeys[0], Payment(EuroPaymentNumber, 0));
    PickItem(form->cbPlatnosc, 0);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(BaseKeys[0], Payment(0, 0));

    ChooseKind(0);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // Kind 0 stores the default record.
    EXPECT_EQ(BaseKeys[0], KeyDefinition{});
}

TEST_F(DefinitionPanel, TheCommitStoresIntoTheSlotOfTheKeyInTheCurrentAltMode)
{
    // Mode 3 writes to BaseKeys, 2 to RightAltKeys, and 1 to LeftAltKeys. Mode 0 writes an F key
    // to BothAltFKeys but a digit to BaseKeys; for example, 0 goes to BaseKeys[9].
    const std::tuple<int, int, int, KeyDefinition*> cases[] = {
        {0, 300, 20, &BothAltFKeys[3]},  // F4
        {1, 190, 290, &LeftAltKeys[11]},  // 2
        {2, 20, 90, &RightAltKeys[4]},  // F5
        {0, 95, 360, &BaseKeys[9]},  // 0
        {3, 230, 90, &BaseKeys[7]},  // F8
    };
    for (const auto& [mode, x, y, slot] : cases) {
        SCOPED_TRACE(mode);
        ChooseAltMode(mode);
        Press(x, y);
        ChooseKind(2);
        PickItem(form->cbFunkcja, 6);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        // Function list item 6 is stored as function 7 in each slot.
        EXPECT_EQ(*slot, (KeyDefinition{KindFunction, 7}));
    }
}

TEST_F(DefinitionPanel, APairWithoutASlotStoresNothingAndSaysNothing)
{
    ScopedModal modal;
    ChooseAltMode(1);
    Press(95, 360);  // the digit 0 with left Alt
    ASSERT_FALSE(form->Button5->isVisible());
    Tables before;
    ASSERT_NE(Focus(), nullptr);
    // Return starts nothing while Button5 is hidden, and the direct Button5Click below, with kind
    // 2 set, stores nothing and shows no message.
    QTest::keyClick(Focus(), Qt::Key_Return);  // no default button while it is hidden
    form->rgDefinicja->SetItemIndex(2);
    form->Button5Click(form->Button5);
    EXPECT_EQ(Tables{}, before);
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(DefinitionPanel, AListWithoutAChosenItemStoresNothing)
{
    // A payment number outside the list (from a file) shows no item; confirming keeps the key.
    BaseKeys[1] = Payment(6, 700);
    Press(160, 20);
    ASSERT_EQ(form->cbPlatnosc->ItemIndex(), -1);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // Confirming with no item chosen leaves the number and the amount as they were.
    EXPECT_EQ(BaseKeys[1], Payment(6, 700));

    // Goods before the goods list is filled.
    form->cbTowary->ClearItems();
    Press(230, 20);
    ChooseKind(1);
    // The goods list is empty, so choosing goods leaves it with no item, and F3 keeps its default
    // record.
    ASSERT_EQ(form->cbTowary->ItemIndex(), -1);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(BaseKeys[2], KeyDefinition{});
}

TEST_F(DefinitionPanel, TheNinthCountedPaymentIsRefusedAndTheKeyKeepsItsDefinition)
{
    // Six counted payments on BaseKeys 10 to 15, and one more on LeftAltKeys[10], make seven.
    // LeftAltKeys 0 to 8, the F keys with left Alt, are not counted.
    for (int k = 10; k <= 15; ++k) BaseKeys[size_t(k)] = Payment(1, 100);  // digits with both Alt keys
    LeftAltKeys[10] = Payment(2, 100);                                   // 1 with left Alt
    for (int k = 0; k < 9; ++k) LeftAltKeys[size_t(k)] = Payment(3, 5);    // not counted
    BaseKeys[1] = {KindGoods, 0, 3};
    ASSERT_FALSE(PaymentLimitReached());

    ScopedModal modal;
    ChooseKind(3);  // F1: the eighth
    TypeAmount(QStringLiteral("2,00"));
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(BaseKeys[0], Payment(0, 200));
    EXPECT_TRUE(modal->messages.empty());
    ASSERT_TRUE(PaymentLimitReached());

    // F2 held goods, so a payment there would be a ninth.
    Press(160, 20);  // F2, a goods key, made a ninth payment
    ChooseKind(3);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Warning);
    EXPECT_EQ(modal->messages[0].title, "Warning");
    EXPECT_EQ(modal->messages[0].text, EightPaymentsWarning());
    EXPECT_EQ(modal->messages[0].buttons, plat::MsgButtons::Ok);
    // After the refusal the panel falls back to "NIEZDEF." and hides the payment widgets, while
    // the slot keeps its goods definition.
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 0);
    EXPECT_FALSE(form->cbPlatnosc->isVisible());
    EXPECT_FALSE(form->Edit10->isVisible());
    EXPECT_EQ(BaseKeys[1], (KeyDefinition{KindGoods, 0, 3}));
    Press(230, 20);
    // Selecting F2 again after F3 reloads its stored goods: PLU 3 at list item 2.
    Press(160, 20);
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 1);
    EXPECT_EQ(form->cbTowary->ItemIndex(), 2);

    // Confirming again after a refusal, with "NIEZDEF." in the panel, undefines the key.
    ChooseKind(3);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(modal->messages.size(), 2u);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(BaseKeys[1], KeyDefinition{});
    EXPECT_EQ(modal->messages.size(), 2u);

    // Changing the amount of a counted payment is refused as well.
    Press(100, 20);
    ASSERT_EQ(form->Edit10->Text(), "2,00");
    TypeAmount(QStringLiteral("9,99"));
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(BaseKeys[0], Payment(0, 200));
    EXPECT_EQ(modal->messages.size(), 3u);

    // So is a payment on a slot that is not counted.
    ChooseAltMode(2);
    ChooseKind(3);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(RightAltKeys[0], KeyDefinition{});
    EXPECT_EQ(modal->messages.size(), 4u);
}

TEST_F(DefinitionPanel, PaymentsOnFKeysWithAltAreAcceptedAndNotCounted)
{
    // Seven counted payments, one short of the limit.
    for (int k = 10; k <= 16; ++k) BaseKeys[size_t(k)] = Payment(1, 100);  // seven counted
    ChooseAltMode(1);
    for (int x : {100, 160, 230}) {  // left Alt with F1, F2, F3
        Press(x, 20);
        ChooseKind(3);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
    }
    // Each of the three slots with left Alt takes a payment, and the count stays under eight
    // afterwards.
    EXPECT_EQ(LeftAltKeys[2], Payment(0, 0));
    EXPECT_FALSE(PaymentLimitReached());
}
