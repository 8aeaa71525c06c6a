// The platform's controls as the layouts' controls behave, on the real widgets: the tab stop of a
// radio group, the rows of a dropped-down list.
#include <QAbstractItemView>
#include <QComboBox>

#include "support/editor_window.h"

namespace {

class Controls : public EditorWindow {};

}  // namespace

TEST_F(Controls, TabEntersARadioGroupAtItsCheckedItemAndLeavesItAtOnce)
{
    BaseKeys[9] = KeyDefinition{};
    BaseKeys[9].DefinitionKind = KindFunction;  // the digit 0 with both Alt keys
    BaseKeys[9].Number = 4;
    ChooseAltMode(0);
    form->e0a->show();
    QTest::mouseClick(form->e0a, Qt::LeftButton);  // shows the key; its list takes the focus
    QTest::mouseClick(form->e0a, Qt::LeftButton);  // the same key again: the focus stays
    ASSERT_EQ(Focus(), form->e0a);
    ASSERT_EQ(form->rgDefinicja->ItemIndex(), 2);

    QTest::keyClick(Focus(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), form->rgDefinicja->ItemButton(2));
    QTest::keyClick(Focus(), Qt::Key_Space);
    EXPECT_EQ(form->rgDefinicja->ItemIndex(), 2);  // the kind stays
    QTest::keyClick(Focus(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), form->cbFunkcja);  // the group's other items are no tab stops

    // Backwards from the first button: the Alt group's checked item, "LEWY+PRAWY ALT".
    form->bOdczyt->setFocus();
    QTest::keyClick(Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), form->rgAlty->ItemButton(0));

    // A choice made with the arrow keys moves the stop with it.
    QTest::keyClick(Focus(), Qt::Key_Right);
    EXPECT_EQ(form->rgAlty->ItemIndex(), 1);
    form->bOdczyt->setFocus();
    QTest::keyClick(Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), form->rgAlty->ItemButton(1));
}

TEST_F(Controls, ADroppedDownListShowsEightRows)
{
    ChooseKind(1);
    ASSERT_GT(form->cbTowary->ItemCount(), 8);
    form->cbTowary->showPopup();
    QAbstractItemView* list = form->cbTowary->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    QWidget* rows = list->viewport();
    EXPECT_EQ(list->indexAt(QPoint(2, 1)).row(), 0);
    EXPECT_EQ(list->indexAt(QPoint(2, rows->height() - 1)).row(), 7);
    form->cbTowary->hidePopup();
}
