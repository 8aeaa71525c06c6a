// The behaviours of the platform layer that the forms rely on, driven by real events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QRadioButton>
#include <QTest>
#include <stdexcept>

#include "platform/application.h"
#include "platform/blocking_call.h"
#include "platform/form.h"
#include "platform/modal.h"
#include "platform/text.h"
#include "platform/widgets.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

using namespace plat;

namespace {

// A shown, active form for tests that send real keyboard and mouse events, which reach a widget
// only while its window is active; the constructor records a failure if activation does not arrive
// in time.
struct Window {
    Form form;
    Window()
    {
        form.resize(400, 300);
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

}  // namespace

TEST(RadioGroup, ClickRunsWhenTheIndexReallyChanges)
{
    Window w;
    RadioGroup group(&w.form);
    group.setGeometry(0, 0, 200, 100);
    group.SetItems({"a", "b", "c"});
    group.show();
    std::vector<int> clicks;
    // Records the index seen at each OnClick, so the test checks both which calls fire and their
    // order.
    group.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &group);
        clicks.push_back(group.ItemIndex());  // the new index is in place when the event runs
    };
    group.SetItemIndex(1);
    // Setting the current index again must not fire OnClick; only a real change does, whether made
    // by code or by the user.
    group.SetItemIndex(1);  // same value: nothing
    group.SetItemIndex(2);
    QPoint onIndicator(6, group.ItemButton(0)->height() / 2);
    QTest::mouseClick(group.ItemButton(0), Qt::LeftButton, {}, onIndicator);  // the user's choice
    QTest::mouseClick(group.ItemButton(0), Qt::LeftButton, {}, onIndicator);  // chosen again: nothing
    // Expected 1 and 2 from code and 0 from the first click; the repeated SetItemIndex(1) and the
    // second click add nothing.
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(group.ItemButton(0)->isChecked());
    EXPECT_FALSE(group.ItemButton(2)->isChecked());
}

TEST(RadioGroup, ItemsStandInColumnsFilledTopToBottom)
{
    Window w;
    RadioGroup group(&w.form);
    group.setGeometry(0, 0, 231, 57);
    // Four items in two columns give two rows: items 0 and 1 share the first column, 2 and 3 the
    // second, so the columns fill downward before moving across.
    group.SetColumns(2);
    group.SetItems({"0", "1", "2", "3"});
    EXPECT_EQ(group.ItemButton(0)->x(), group.ItemButton(1)->x());
    EXPECT_LT(group.ItemButton(0)->y(), group.ItemButton(1)->y());
    EXPECT_GT(group.ItemButton(2)->x(), group.ItemButton(0)->x());
    EXPECT_EQ(group.ItemButton(2)->y(), group.ItemButton(0)->y());
}

TEST(ComboBox, CodeSetsTheItemSilentlyTheUserDoesNot)
{
    Window w;
    ComboBox combo(&w.form);
    combo.SetItems({"one", "two", "three"});
    combo.show();
    int changes = 0;
    // OnChange counts only the user's changes; the two SetItemIndex calls below must leave the
    // count at 0.
    combo.OnChange = [&](QObject*) { ++changes; };
    combo.SetItemIndex(2);
    combo.SetItemIndex(0);
    EXPECT_EQ(changes, 0);
    combo.setFocus();
    // Down moves from index 0 to 1 and fires OnChange exactly once.
    QTest::keyClick(&combo, Qt::Key_Down);  // the user picks the next item
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}

// The program's list boxes drop their lists down below the box; the boxes of Qt's own dialogs
// keep the style's way.
TEST(ComboBox, DropsItsListDownWhereQtsOwnBoxesKeepTheStylesWay)
{
    Window w;
    ComboBox ours(&w.form);
    QComboBox qts(&w.form);
    // The application's style must be a QProxyStyle, so that the base style's own answer can be
    // asked for comparison.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(style);
    QStyleOptionComboBox option;
    // Our box answers 0 for SH_ComboBox_Popup, giving a plain list below the box; a plain
    // QComboBox must get whatever the base style answers.
    EXPECT_EQ(ours.style()->styleHint(QStyle::SH_ComboBox_Popup, &option, &ours), 0);
    EXPECT_EQ(qts.style()->styleHint(QStyle::SH_ComboBox_Popup, &option, &qts),
              style->baseStyle()->styleHint(QStyle::SH_ComboBox_Popup, &option, &qts));
}

TEST(ComboBox, AListThatRefusesTypedCharacters)
{
    Window w;
    ComboBox combo(&w.form);
    combo.SetItems({"001 A", "002 B", "BRAK"});
    combo.show();
    // Setting the key to 0 discards it, so typing '0' and 'B' cannot move the selection by
    // keyboard search and the index stays 0.
    combo.OnKeyPress = [](QObject*, char& key) { key = 0; };
    combo.setFocus();
    QTest::keyClicks(&combo, "0B");
    EXPECT_EQ(combo.ItemIndex(), 0);
}

TEST(Form, FindsAControlByNameWithoutRegardToCase)
{
    Form form;
    Edit edit(&form);
    edit.setObjectName("Edit1a");
    Button button(&form);
    button.setObjectName("bOdczytPlik");
    // Lookup ignores case but not length: "Edit1" does not match "Edit1a", and an unmatched name
    // gives nullptr.
    EXPECT_EQ(form.FindComponent("edit1A"), &edit);
    EXPECT_EQ(form.Find<Edit>("EDIT1A"), &edit);
    EXPECT_EQ(form.FindComponent("BODCZYTPLIK"), &button);
    EXPECT_EQ(form.FindComponent("Edit1"), nullptr);
}

// A stored layout sets the form's font properties before it makes the controls, which are then
// made in that font, as a control of its own font property keeps its own.
TEST(Form, TakesItsStoredFontAsTheLayoutSetsIt)
{
    plat::Form form;
    // Both properties are set before the label exists; the label made afterwards takes the form's
    // family and its 17-pixel size.
    form.setProperty("fontFamily", QStringLiteral("Liberation Serif"));
    form.setProperty("fontPixelSize", 17);
    auto* label = new plat::Label(&form);
    EXPECT_EQ(form.font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(label->font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(label->font().pixelSize(), 17);
    label->setProperty("fontPixelSize", 11);
    EXPECT_EQ(label->font().pixelSize(), 17);  // a control's own is the layout's to apply
}

TEST(Form, EnterClicksTheDefaultButtonOnlyWhileItIsShown)
{
    Window w;
    Edit edit(&w.form);
    Button ok(&w.form), other(&w.form);
    // The default button answers Return from a focused edit without taking the focus, and stops
    // answering Return or keypad Enter once hidden.
    w.form.SetDefaultButton(&ok);
    edit.show();
    ok.show();
    other.show();
    int okClicks = 0, otherClicks = 0;
    ok.OnClick = [&](QObject*) { ++okClicks; };
    other.OnClick = [&](QObject*) { ++otherClicks; };
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), &edit);  // the focus stays where it was
    ok.hide();
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter);
    EXPECT_EQ(okClicks, 1);
    other.setFocus();
    QTest::keyClick(&other, Qt::Key_Return);  // a focused button takes Enter itself
    EXPECT_EQ(otherClicks, 1);
}

TEST(Form, EnterAndExitFollowTheFocusBetweenControlsOnly)
{
    Window w;
    ScopedModal modal;
    Edit a(&w.form), b(&w.form);
    a.show();
    b.show();
    std::vector<std::string> log;
    a.OnEnter = [&](QObject*) { log.push_back("enter a"); };
    a.OnExit = [&](QObject*) { log.push_back("exit a"); };
    b.OnEnter = [&](QObject*) { log.push_back("enter b"); };
    a.setFocus();
    // Waits until the focus-in has been delivered through the event loop before Tab is sent, so
    // "enter a" is already logged.
    ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
    QTest::keyClick(&a, Qt::Key_Tab);
    // b has no OnExit handler, so Tab logs exactly three entries in this order.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b"}));

    // Another window takes the focus and gives it back: no event for the form's controls.
    log.clear();
    // A second form takes activation and focus, then the first gets them back; processEvents
    // delivers any pending focus events before the log is checked empty.
    Form other;
    Edit inOther(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    inOther.setFocus();
    QApplication::setActiveWindow(&w.form);
    b.setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}

TEST(Edit, MaxLengthLimitsOnlyWhatIsTyped)
{
    Window w;
    Edit edit(&w.form);
    // With a limit of 4, six typed letters keep four, while text set by code keeps all twelve
    // characters; typing at the end of it is then refused, but Backspace still deletes.
    edit.SetMaxLength(4);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, "abcdef");
    EXPECT_EQ(edit.Text(), "abcd");
    edit.SetText("twelve chars");  // set by the program: kept whole
    EXPECT_EQ(edit.Text(), "twelve chars");
    // Moves the cursor to the end without selecting, so the typed x would append rather than
    // replace a selection.
    edit.end(false);
    QTest::keyClicks(&edit, "x");
    EXPECT_EQ(edit.Text(), "twelve chars");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.Text(), "twelve char");
}

TEST(Edit, KeyPressSeesCharactersAndMayDiscardThem)
{
    Window w;
    Edit edit(&w.form);
    edit.show();
    edit.setFocus();
    std::string seen;
    // Logs every character, control characters included, and zeroes each non-digit to discard it.
    edit.OnKeyPress = [&](QObject*, char& key) {
        seen.push_back(key);
        if (key < '0' || key > '9') key = 0;
    };
    QTest::keyClicks(&edit, "1a2");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // Backspace arrives as 0x08 and Ctrl+V as 0x16, the ASCII control codes, and both are
    // discarded as non-digits, so the text stays "12".
    EXPECT_EQ(seen, std::string("1a2\x08\x16"));
    EXPECT_EQ(edit.Text(), "12");
    QTest::keyClick(&edit, Qt::Key_Home);
    // Delete yields no character, so OnKeyPress is not consulted and the key removes the 1 after
    // Home.
    QTest::keyClick(&edit, Qt::Key_Delete);  // no character: still deletes
    EXPECT_EQ(edit.Text(), "2");
}

TEST(Edit, CharactersOutsideTheProgramsCodePageAreRefused)
{
    Window w;
    Edit edit(&w.form);
    edit.show();
    edit.setFocus();
    // Each character goes in as a key event with key code 0 and the character as its text; the
    // euro sign is kept and the last letter refused.
    for (QString ch : QString::fromUtf8("Łą€ж")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), QString::fromUtf8("Łą€"));
    EXPECT_EQ(edit.Text(), "\xA3\xB9\x80");
}

TEST(ExceptionRouting, AnExceptionLeavingAHandlerReachesTheApplicationsHandler)
{
    Window w;
    Button button(&w.form);
    button.setObjectName("bBoom");
    button.show();
    QObject* seenSender = nullptr;
    std::string seenText;
    // The handler receives the control whose event handler threw and the exception's text; a
    // thrown non-std value reaches it as "Unknown exception".
    SetExceptionHandler([&](QObject* sender, const std::exception& e) {
        seenSender = sender;
        seenText = e.what();
    });
    button.OnClick = [](QObject*) { throw std::runtime_error("boom"); };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(seenSender, &button);
    EXPECT_EQ(seenText, "boom");

    Image image(&w.form);
    image.resize(50, 50);
    image.show();
    image.OnMouseDown = [](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { throw 42; };
    QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(seenSender, &image);
    EXPECT_EQ(seenText, "Unknown exception");
    // Resets the process-wide handler, whose lambda captures this test's locals by reference,
    // before they go out of scope.
    SetExceptionHandler({});
}

TEST(Messages, KindsOfTheConventions)
{
    ScopedModal modal;
    ShowError("e");
    ShowWarning("w");
    ShowMessage("m");
    // With no queued answer the scripted modal gives No; pushing Yes makes the next question
    // return Yes.
    EXPECT_EQ(MessageBox("q?", "Uwaga", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::No);
    modal->answers.push_back(MsgAnswer::Yes);
    EXPECT_EQ(MessageBox("q?", "Uwaga", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::Yes);
    // Five messages were shown: error, warning, plain message and two questions. Each kind sets
    // its own icon and title, and the plain message takes the application title.
    ASSERT_EQ(modal->messages.size(), 5u);
    EXPECT_EQ(modal->messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(modal->messages[0].title, "Error");
    EXPECT_EQ(modal->messages[1].icon, MsgIcon::Warning);
    EXPECT_EQ(modal->messages[1].title, "Warning");
    EXPECT_EQ(modal->messages[2].icon, MsgIcon::None);
    EXPECT_EQ(modal->messages[2].title, ApplicationTitle());
    EXPECT_EQ(modal->messages[3].title, "Uwaga");
    EXPECT_EQ(modal->messages[3].buttons, MsgButtons::YesNo);
}

TEST(Messages, ACarriageReturnStartsANewLineOnScreen)
{
    // A lone \r and \r\n each become \n on screen, and single bytes are converted from the
    // program's code page to Unicode.
    EXPECT_EQ(DisplayText("a\rb\r\nc"), QString("a\nb\nc"));
    EXPECT_EQ(DisplayText("\xA3\xB9"), QString::fromUtf8("Łą"));
}

TEST(Cursor, BusyAndArrowForTheWholeApplication)
{
    // A screen cursor is an application-wide override cursor; setting Default removes it, leaving
    // overrideCursor null.
    SetScreenCursor(CursorKind::HourGlass);
    EXPECT_EQ(ScreenCursor(), CursorKind::HourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetScreenCursor(CursorKind::Arrow);
    EXPECT_EQ(ScreenCursor(), CursorKind::Arrow);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    SetScreenCursor(CursorKind::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The hourglass during the block, on the screen and on a control given; after it, left normally
// or by an exception, the arrow or the cursors found.
TEST(Cursor, BusyForABlockThenTheArrowOrTheCursorFound)
{
    QWidget control;
    // Each row gives the restore mode, the screen and control cursors found before the block, and
    // those expected after it.
    const struct {
        BusyCursor::After after;
        CursorKind screenFound, controlFound, screenAfter, controlAfter;
    } cases[] = {
        {BusyCursor::After::Arrow, CursorKind::Default, CursorKind::HourGlass, CursorKind::Arrow, CursorKind::Arrow},
        {BusyCursor::After::Arrow, CursorKind::HourGlass, CursorKind::Default, CursorKind::Arrow, CursorKind::Arrow},
        {BusyCursor::After::Found, CursorKind::Default, CursorKind::Arrow, CursorKind::Default, CursorKind::Arrow},
        {BusyCursor::After::Found, CursorKind::HourGlass, CursorKind::Default, CursorKind::HourGlass, CursorKind::Default},
    };
    // Arrow leaves both at the arrow whatever was found; Found puts back each cursor found, e.g.
    // screen Default and control Arrow come back as Default and Arrow.
    for (const auto& c : cases) {
        // Each case runs once leaving normally and once by exception, so the destructor must
        // restore the same cursors either way.
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.after) << " from " << int(c.screenFound) << ", "
                                            << int(c.controlFound) << (throws ? ", thrown" : ""));
            SetScreenCursor(c.screenFound);
            SetControlCursor(&control, c.controlFound);
            try {
                BusyCursor busy(c.after, &control);
                EXPECT_EQ(ScreenCursor(), CursorKind::HourGlass);
                EXPECT_EQ(ControlCursor(&control), CursorKind::HourGlass);
                if (throws) throw std::runtime_error("the call failed");
            } catch (const std::runtime_error&) {
            }
            EXPECT_EQ(ScreenCursor(), c.screenAfter);
            EXPECT_EQ(ControlCursor(&control), c.controlAfter);
        }
    }
    {
        SetScreenCursor(CursorKind::Default);
        // With no arguments the screen is left at the arrow afterwards, even though Default was
        // set before.
        BusyCursor busy;  // the screen's alone
        EXPECT_EQ(ScreenCursor(), CursorKind::HourGlass);
    }
    EXPECT_EQ(ScreenCursor(), CursorKind::Arrow);
    // Clears the override so no later test starts with an application cursor set.
    SetScreenCursor(CursorKind::Default);
}
