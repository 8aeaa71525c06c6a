// The keyboard picture and key selection on the real main window: the hit test, the state when
// nothing can be defined, the keys' names in the Alt modes, the caption boxes' enter events and
// the panel showing a key's definition.
#include "support/editor_window.h"

namespace {

using KeyboardSelection = EditorWindow;

bool Shown(const QWidget* w) { return w->isVisible(); }

// Nothing can be confirmed: no name, the kind choice at "NIEZDEF." and hidden, no kind widget.
void ExpectNothingToDefine(const TForm3& f)
{
    EXPECT_EQ(f.Klawisz->Caption(), "");
    EXPECT_EQ(f.rgDefinicja->ItemIndex(), 0);
    EXPECT_FALSE(Shown(f.rgDefinicja));
    EXPECT_FALSE(Shown(f.Button5));
    for (const QWidget* w : std::initializer_list<const QWidget*>{f.cbTowary, f.cbPojedynczo, f.cbZaplata, f.cbParagon,
                                                                  f.Label2, f.cbFunkcja, f.Label3, f.cbPlatnosc,
                                                                  f.Label4, f.Edit10, f.Label5})
        EXPECT_FALSE(Shown(w)) << w->objectName().toStdString();
}

}  // namespace

TEST_F(KeyboardSelection, TheWindowStartsWithF1Selected)
{
    EXPECT_EQ(form->Klawisz->Caption(), "F1");
    EXPECT_EQ(form->lKlawisz->Caption(), "0");
    EXPECT_FALSE(Shown(form->lKlawisz));
    EXPECT_EQ(form->LastShownKey, 0);
    EXPECT_TRUE(Shown(form->rgDefinicja));
    EXPECT_TRUE(Shown(form->Button5));
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 0);
    EXPECT_FALSE(Shown(form->cbTowary));
    EXPECT_FALSE(Shown(form->Edit10));
    EXPECT_EQ(form->iWkladka->Hint(), "");
}

TEST_F(KeyboardSelection, APressSelectsTheKeyWhoseRectangleHoldsIt)
{
    struct Case {
        int mode, x, y;
        int key;  // the KeyIndex selected, -1 for none
        const char* name;
    };
    const Case cases[] = {
        {3, 130, 44, 0, "F1"},  // F1 is X 84..130, Y 12..44, bounds inclusive
        {3, 84, 12, 0, "F1"},
        {3, 131, 44, -1, ""},
        {3, 83, 12, -1, ""},
        {3, 130, 45, -1, ""},
        {3, 11, 116, 4, "F5"},  // Edit5 is 19 high: twice that
        {3, 11, 117, -1, ""},
        {0, 79, 150, 16, "LEWY+PR.ALT+7"},  // the printed 7 left of its box
        {0, 131, 177, 16, "LEWY+PR.ALT+7"},
        {0, 78, 150, -1, ""},
        {0, 79, 178, -1, ""},
        {0, 80, 350, 9, "LEWY+PR.ALT+0"},
        {1, 190, 290, 11, "LEWY  ALT+2"},
        {2, 260, 30, 2, "PRAWY ALT+F3"},
        {3, 30, 30, -1, ""},  // WYJDŹ
        {3, 330, 380, -1, ""},  // plu
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.x << "," << c.y);
        form->rgAlty->SetItemIndex(c.mode);
        Press(c.x, c.y);  // the press before it, F1 through the Alt mode, left lKlawisz at 0
        if (c.key < 0) {
            ExpectNothingToDefine(*form);
            EXPECT_EQ(form->lKlawisz->Caption(), std::to_string(form->LastShownKey));
        } else {
            EXPECT_EQ(form->lKlawisz->Caption(), std::to_string(c.key));
            EXPECT_EQ(form->Klawisz->Caption(), A(c.name));
            EXPECT_TRUE(Shown(form->Button5));
        }
        Press(84, 12);  // back to F1 for the next case
    }
}

TEST_F(KeyboardSelection, AnyButtonAndShiftStateSelect)
{
    Press(160, 20, Qt::RightButton);
    EXPECT_EQ(form->Klawisz->Caption(), "F2");
    Press(230, 20, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(form->Klawisz->Caption(), "F3");
}

TEST_F(KeyboardSelection, AMissKeepsTheLastKeyAndReselectingItDoesNotResetThePanel)
{
    BaseKeys[0] = {KindGoods, 0, 7, 1, 0, 1, 0};
    Press(84, 12);  // F1 again: not reset, since it is the last shown key
    ASSERT_EQ(form->rgDefinicja->ItemIndex(), 1);
    // Something the user set in the panel without confirming it.
    form->cbFunkcja->SetItemIndex(5);

    Press(30, 30);  // WYJDŹ
    ExpectNothingToDefine(*form);
    EXPECT_EQ(form->lKlawisz->Caption(), "0");
    EXPECT_EQ(form->iWkladka->Hint(), "");

    Press(100, 30);
    EXPECT_EQ(form->Klawisz->Caption(), "F1");
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 1);
    EXPECT_TRUE(Shown(form->rgDefinicja));
    EXPECT_TRUE(Shown(form->Button5));
    EXPECT_EQ(form->cbTowary->ItemIndex(), 6);
    EXPECT_TRUE(form->cbPojedynczo->Checked());
    EXPECT_FALSE(form->cbZaplata->Checked());
    EXPECT_TRUE(form->cbParagon->Checked());
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 5);  // no reset

    Press(160, 20);  // another key resets the panel
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 0);
    EXPECT_FALSE(form->cbPojedynczo->Checked());
    EXPECT_EQ(form->LastShownKey, 1);
}

TEST_F(KeyboardSelection, TheAltModeSelectsF1InItAndNamesTheKeyWithItsPrefix)
{
    BaseKeys[0] = {KindFunction, 3};
    LeftAltKeys[0] = {KindFunction, 12};
    RightAltKeys[0] = {KindPayment, 2, 0, 0, 0, 0, 505};
    BothAltFKeys[0] = {KindGoods, 0, 2};
    Press(300, 20);  // F4 first, so that the mode change really selects another key

    ChooseAltMode(1);
    EXPECT_EQ(form->Klawisz->Caption(), "LEWY  ALT+F1");
    EXPECT_EQ(form->lKlawisz->Caption(), "0");
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 11);

    ChooseAltMode(2);
    EXPECT_EQ(form->Klawisz->Caption(), "PRAWY ALT+F1");
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 2);
    EXPECT_EQ(form->Edit10->Text(), "5,05");

    ChooseAltMode(0);
    EXPECT_EQ(form->Klawisz->Caption(), "LEWY+PR.ALT+F1");
    EXPECT_EQ(form->cbTowary->ItemIndex(), 1);

    ChooseAltMode(3);
    EXPECT_EQ(form->Klawisz->Caption(), "F1");
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 2);
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 2);
}

TEST_F(KeyboardSelection, KeysWithoutASlotInTheModeLeadToNothingToDefine)
{
    form->Button2Click(form->Button2);  // boxes shown, so that they can take the focus
    struct Case {
        int mode;
        plat::Edit* box;  // entered with the mouse
        int pressX, pressY;
        int key;
        const char* name;
    };
    const Case cases[] = {
        {0, form->e0a, 95, 360, 9, "LEWY+PR.ALT+0"}, {1, form->e0, 95, 360, 9, ""},
        {2, form->e0a, 95, 360, 9, ""},             {3, form->e0, 95, 360, 9, ""},
        {3, form->e5a, 170, 220, 14, ""},           {3, form->e9, 240, 150, 18, ""},
        {1, form->e5a, 170, 220, 14, "LEWY  ALT+5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " key " << c.key);
        form->rgAlty->SetItemIndex(c.mode);
        // Through the picture (the point left of the boxes, on the printed digit)...
        Press(c.pressX, c.pressY);
        EXPECT_EQ(form->lKlawisz->Caption(), std::to_string(c.key));
        if (*c.name == 0) {
            ExpectNothingToDefine(*form);
        } else {
            EXPECT_EQ(form->Klawisz->Caption(), A(c.name));
        }
        // ...and through the key's caption box.
        form->Edit4->setFocus();
        QTest::mouseClick(c.box, Qt::LeftButton);
        ASSERT_EQ(Focus(), c.box);
        EXPECT_EQ(form->lKlawisz->Caption(), std::to_string(c.key));
        if (*c.name == 0) {
            ExpectNothingToDefine(*form);
        } else {
            EXPECT_EQ(form->Klawisz->Caption(), A(c.name));
        }
    }
}

TEST_F(KeyboardSelection, EachLineTwoBoxSelectsTheKeyOfItsLineOneBox)
{
    form->Button2Click(form->Button2);
    form->rgAlty->SetItemIndex(0);
    const std::pair<plat::Edit*, int> boxes[] = {{form->e5a, 14}, {form->Edit5a, 4}, {form->Edit9a, 8},
                                                 {form->e0a, 9},  {form->e1a, 10},   {form->Edit1a, 0}};
    for (const auto& [box, key] : boxes) {
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(form->lKlawisz->Caption(), std::to_string(key)) << box->objectName().toStdString();
        EXPECT_EQ(form->LastShownKey, key);
    }
    EXPECT_EQ(form->Klawisz->Caption(), "LEWY+PR.ALT+F1");
}

TEST_F(KeyboardSelection, EnteringTheBoxOfADefinedKeyMovesTheFocusToItsListOnlyTheFirstTime)
{
    BaseKeys[1] = {KindGoods, 0, 3};
    BaseKeys[2] = {KindFunction, 4};
    BaseKeys[3] = {KindPayment, 1};
    form->Button2Click(form->Button2);
    const std::pair<plat::Edit*, QWidget*> keys[] = {
        {form->Edit2a, form->cbTowary}, {form->Edit3, form->cbFunkcja}, {form->Edit4a, form->cbPlatnosc}};
    for (const auto& [box, list] : keys) {
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(Focus(), list) << box->objectName().toStdString();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(Focus(), box) << box->objectName().toStdString();
    }
}

TEST_F(KeyboardSelection, ThePanelShowsTheStoredDefinitionOfEachKind)
{
    BaseKeys[1] = {KindGoods, 0, 511, 0, 1, 0};
    BaseKeys[2] = {KindFunction, 18};
    BaseKeys[3] = {KindPayment, 8, 0, 0, 0, 0, 1234};
    BaseKeys[4] = {KindPayment, 0, 0, 0, 0, 0, 123456789012};  // longer than the field takes when typed
    BaseKeys[5] = {KindPayment, 6, 0, 0, 0, 0, 7};              // a number outside the list
    BaseKeys[6] = {KindGoods, 0, 0};
    BaseKeys[7] = {KindFunction, 20};

    Press(160, 20);  // F2: goods
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 1);
    EXPECT_EQ(form->cbTowary->ItemIndex(), 510);
    EXPECT_TRUE(Shown(form->cbTowary));
    EXPECT_FALSE(form->cbPojedynczo->Checked());
    EXPECT_TRUE(form->cbZaplata->Checked());
    EXPECT_TRUE(Shown(form->cbParagon));
    EXPECT_FALSE(Shown(form->Label5));
    EXPECT_FALSE(Shown(form->cbFunkcja));

    Press(230, 20);  // F3: function 18
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 2);
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 17);
    EXPECT_TRUE(Shown(form->Label2));
    EXPECT_FALSE(Shown(form->cbTowary));

    Press(300, 20);  // F4: EURO
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 3);
    EXPECT_EQ(form->cbPlatnosc->Item(form->cbPlatnosc->ItemIndex()), "EURO");
    EXPECT_EQ(form->Edit10->Text(), "12,34");
    for (const QWidget* w : std::initializer_list<const QWidget*>{form->Label3, form->cbPlatnosc, form->Label4,
                                                                  form->Edit10, form->Label5})
        EXPECT_TRUE(Shown(w)) << w->objectName().toStdString();

    Press(20, 90);  // F5: shown whole
    EXPECT_EQ(form->Edit10->Text(), "1234567890,12");
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 0);

    Press(100, 90);  // F6: payment 6 selects no item
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), -1);
    EXPECT_EQ(form->Edit10->Text(), "0,07");

    Press(160, 90);  // F7: PLU 0
    EXPECT_EQ(form->cbTowary->ItemIndex(), -1);
    Press(230, 90);  // F8: function 20
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), -1);

    Press(300, 90);  // F9: undefined
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 0);
    EXPECT_FALSE(Shown(form->cbFunkcja));
    EXPECT_FALSE(Shown(form->Edit10));
    EXPECT_FALSE(Shown(form->Label5));
}

TEST_F(KeyboardSelection, AnotherKeyStartsFromACleanPanel)
{
    // What the user set for F1 without confirming it is dropped when F2 is selected.
    ChooseKind(1);
    PickItem(form->cbTowary, 4);
    QTest::mouseClick(form->cbZaplata, Qt::LeftButton);
    ASSERT_TRUE(form->cbZaplata->Checked());
    Press(160, 20);
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 0);
    EXPECT_FALSE(Shown(form->cbTowary));

    ChooseKind(1);
    EXPECT_EQ(form->cbTowary->ItemIndex(), 0);
    EXPECT_FALSE(form->cbZaplata->Checked());
    ChooseKind(3);
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 0);
    EXPECT_EQ(form->Edit10->Text(), "0");
}
