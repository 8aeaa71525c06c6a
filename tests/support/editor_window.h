#pragma once
// The real main window for the editor's form tests: fresh key tables and name lists, the goods
// list filled as the start-up load leaves it, and the window shown and active for real mouse and
// key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "editor/Unit3.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/text.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrivateRuntimeFolder();
        plat::ResetTerminate();
        BaseKeys.fill({});
        LeftAltKeys.fill({});
        RightAltKeys.fill({});
        BothAltFKeys.fill({});
        PaymentNames = {A("GOTÓWKA"), A("PŁATNOŚĆ  1"), A("PŁATNOŚĆ  2"), A("PŁATNOŚĆ  3"), "EURO"};
        ResetGoodsList();
        RegisterVersion = 0;
        form = std::make_unique<TForm3>();
        ASSERT_FALSE(form->CiaOnlyOne1->OtherInstanceFound());
        FillGoods();
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        form.reset();
        plat::ResetTerminate();
        GoodsList.clear();
    }

    // The goods list items as the start-up load makes them, PLU 1 selected.
    void FillGoods()
    {
        form->cbTowary->SetItems(GoodsItems());
        form->cbTowary->SetItemIndex(0);
    }

    // A press on the keyboard picture where no shown caption box lies over it.
    void Press(int x, int y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers shift = {})
    {
        QTest::mouseClick(form->iWkladka, button, shift, QPoint(x, y));
    }

    void ChooseAltMode(int mode) { QTest::mouseClick(form->rgAlty->ItemButton(mode), Qt::LeftButton); }
    void ChooseKind(int kind) { QTest::mouseClick(form->rgDefinicja->ItemButton(kind), Qt::LeftButton); }

    // Moves a list down to the item with arrow keys, as a user picks it.
    static void PickItem(plat::ComboBox* list, int index)
    {
        while (list->ItemIndex() < index) QTest::keyClick(list, Qt::Key_Down);
        while (list->ItemIndex() > index) QTest::keyClick(list, Qt::Key_Up);
    }

    // Types into the amount field after a click into it, replacing what it held.
    void TypeAmount(const QString& text)
    {
        QTest::mouseClick(form->Edit10, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), form->Edit10);
        form->Edit10->selectAll();
        QTest::keyClick(form->Edit10, Qt::Key_Delete);
        QTest::keyClicks(form->Edit10, text);
    }

    // Types characters as the keyboard gives them, whatever their code (QTest's own clicks take
    // Latin-1 only).
    static void TypeText(QWidget* widget, const QString& text)
    {
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    QWidget* Focus() const { return QApplication::focusWidget(); }

    std::unique_ptr<TForm3> form;

private:
    // The window's single-instance lock must meet no other test's or running program's.
    static void PrivateRuntimeFolder()
    {
        static const bool done = [] {
            if (std::getenv("DRUVEL_TEST_RUNTIME_DIR")) return true;
            char pattern[] = "/tmp/druvel-editor-test-XXXXXX";
            if (::mkdtemp(pattern)) {
                setenv("XDG_RUNTIME_DIR", pattern, 1);
                setenv("DRUVEL_TEST_RUNTIME_DIR", pattern, 1);
            }
            return true;
        }();
        (void)done;
    }
};
