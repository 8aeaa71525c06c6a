// The communication-parameters dialog as a form: its controls, focus and tab order, the
// multiplexer's channel group, "Anuluj"; and how the register number is read back from the
// settings file, which is found whatever the letter case of its name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "link/s_komunik.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

namespace {

// The control that a focus widget belongs to: a radio button stands for its group.
QString ControlName(QWidget* w)
{
    // A radio button's parent is its group box, so focus on any button inside GrupaMux is reported
    // as "GrupaMux"; this relies on every radio button having a parent widget.
    if (qobject_cast<QRadioButton*>(w)) return w->parentWidget()->objectName();
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    return w ? w->objectName() : QString();
}

}  // namespace

// Checks the dialog as built: its name, caption, fixed size and dialog flag, each control's place
// and font, the captions, the three radio groups and the two spin boxes.
TEST(KomunikForm, ControlsOfTheStoredLayout)
{
    TOknoKomunik dialog;
    EXPECT_EQ(dialog.objectName(), "OknoKomunik");
    EXPECT_EQ(dialog.Caption(), "Parametry komunikacji");
    EXPECT_EQ(dialog.size(), QSize(606, 202));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // cannot be resized
    EXPECT_TRUE(dialog.windowFlags() & Qt::Dialog);

    struct Place {
        const char* name;
        QRect place;
        int fontPixels;
    };
    // Each entry gives an object name, its expected rectangle in dialog coordinates and its font's
    // pixel size; -1 marks the bevels, whose font is not checked because of the test on fontPixels
    // below.
    const Place places[] = {
        {"Label1", {24, 40, 39, 20}, 16},          {"seCOM", {96, 35, 57, 30}, 16},
        {"NapisTimeout", {16, 112, 60, 20}, 16},   {"WartoscTimeout", {96, 103, 80, 39}, 23},
        {"GrupaMux", {184, 15, 169, 74}, 16},      {"GrupaSzybkosc", {184, 86, 169, 73}, 16},
        {"GrupaKanal", {375, 15, 82, 154}, 16},    {"KlawEsc", {497, 34, 90, 24}, 11},
        {"KlawZapis", {497, 73, 90, 26}, 11},      {"KlawPolacz", {497, 113, 90, 25}, 11},
        {"Bevel1", {0, 0, 475, 193}, -1},          {"Bevel3", {481, -8, 124, 201}, -1},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* control = dialog.FindComponent(p.name);
        // An ASSERT inside the loop returns from the whole test, so one missing control ends the
        // checks of every later entry too.
        ASSERT_NE(control, nullptr);
        // A label's top-left corner must match exactly, but its size is only a lower bound, and
        // its text, measured in the label's own font, must fit inside its width.
        if (auto* label = qobject_cast<plat::Label*>(control)) {
            // A label may grow to show its whole text in a wider stand-in font.
            EXPECT_EQ(label->pos(), p.place.topLeft());
            EXPECT_GE(label->width(), p.place.width());
            EXPECT_GE(label->height(), p.place.height());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        } else {
            // Every other control must match its rectangle exactly.
            EXPECT_EQ(control->geometry(), p.place);
        }
        if (p.fontPixels > 0) {
            EXPECT_EQ(control->font().family(), "MS Sans Serif");
            EXPECT_EQ(control->font().pixelSize(), p.fontPixels);
        }
    }
    // The lower-case "bevel3" must return the very same pointer as the member Bevel3.
    EXPECT_EQ(dialog.FindComponent("bevel3"), dialog.Bevel3);  // found by name without regard to case

    EXPECT_EQ(dialog.Label1->Caption(), "COM");
    EXPECT_EQ(dialog.NapisTimeout->Caption(), "Timeout");
    EXPECT_EQ(dialog.KlawEsc->Caption(), "Anuluj");
    EXPECT_EQ(dialog.KlawZapis->Caption(), "Zapisz");
    EXPECT_EQ(dialog.KlawPolacz->Caption(), A("Połącz"));
    EXPECT_TRUE(dialog.KlawZapis->isEnabled());

    struct Group {
        plat::RadioGroup* group;
        const char* title;
        std::vector<std::string> items;
        bool enabled;
    };
    // Each group is given with its title, its items in order, and whether it starts enabled; the
    // channel group starts disabled because the multiplexer starts on item 0.
    const Group groups[] = {
        {dialog.GrupaMux, "Typ multipleksera", {"bez multipleksera", "MUX 1"}, true},
        {dialog.GrupaSzybkosc, "Szybkość transmisji", {"9600", "19200"}, true},
        {dialog.GrupaKanal, " Kanał ", {"nr 1", "nr 2", "nr 3", "nr 4"}, false},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.title);
        EXPECT_EQ(plat::FromQt(g.group->title()), A(g.title));
        // The count is asserted first because the item loop indexes g.items by the group's own
        // count and would run past the vector on a mismatch.
        ASSERT_EQ(g.group->ItemCount(), int(g.items.size()));
        for (int i = 0; i < g.group->ItemCount(); ++i) EXPECT_EQ(g.group->Item(i), A(g.items[size_t(i)].c_str()));
        // Every group starts with its first item marked.
        EXPECT_EQ(g.group->ItemIndex(), 0);
        EXPECT_EQ(g.group->isEnabled(), g.enabled);
    }

    struct Spin {
        plat::SpinEdit* spin;
        int min, max, start, maxLength;
    };
    // seCOM allows 1 to 9, starts at 1 and takes one typed character; WartoscTimeout allows 1 to
    // 1000, starts at 5 and takes four characters, just enough for "1000".
    for (const Spin& s : {Spin{dialog.seCOM, 1, 9, 1, 1}, Spin{dialog.WartoscTimeout, 1, 1000, 5, 4}}) {
        SCOPED_TRACE(s.spin->objectName().toStdString());
        EXPECT_EQ(s.spin->minimum(), s.min);
        EXPECT_EQ(s.spin->maximum(), s.max);
        EXPECT_EQ(s.spin->Value(), s.start);
        // This expects each spin box to hold a QLineEdit child.
        EXPECT_EQ(s.spin->findChild<QLineEdit*>()->maxLength(), s.maxLength);
    }
}

// Opens the dialog over a shown main window, then checks its centring, its first focus and its tab
// order with the channel group disabled and enabled.
TEST(KomunikForm, OpensCentredWithTheFocusOnPolaczAndTabsInItsOrder)
{
    plat::Form main;
    main.setGeometry(100, 80, 900, 700);
    main.show();
    TOknoKomunik dialog(&main);
    ScopedModal modal;
    // The callback queued in modalForms runs while ShowModal has the dialog on screen.
    modal->modalForms.push_back([&](plat::Form& form) {
        EXPECT_TRUE(form.isVisible());
        // The main window spans 100..999 by 80..779, so both centres must come out at (549, 429).
        EXPECT_EQ(form.geometry().center(), main.geometry().center());
        QApplication::setActiveWindow(&form);
        // Waiting until the dialog is the active window makes focusWidget report the dialog's own
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(QApplication::focusWidget(), dialog.KlawPolacz);

        dialog.WartoscTimeout->setFocus();
        // Seven Tab presses from WartoscTimeout give eight names, and the last one must be the
        // first again, which shows the cycle closes.
        std::vector<QString> order{ControlName(QApplication::focusWidget())};
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.push_back(ControlName(QApplication::focusWidget()));
        }
        // The channel group is disabled at first and is skipped; enabled, it takes its place.
        EXPECT_EQ(order, (std::vector<QString>{"WartoscTimeout", "GrupaMux", "GrupaSzybkosc", "KlawEsc", "KlawZapis",
                                               "KlawPolacz", "seCOM", "WartoscTimeout"}));
        // Picking "MUX 1" enables GrupaKanal, so a Tab from a speed button must now land in the
        // channel group.
        dialog.GrupaMux->SetItemIndex(1);
        dialog.GrupaSzybkosc->ItemButton(0)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(ControlName(QApplication::focusWidget()), "GrupaKanal");
    });
    dialog.ShowModal();
    // The dialog is hidden again once ShowModal returns.
    EXPECT_FALSE(dialog.isVisible());

    // Created without a parent, as the program block does, it stands over the main window too.
    TOknoKomunik parentless;
    modal->modalForms.push_back(
        [&](plat::Form& form) { EXPECT_EQ(form.geometry().center(), main.geometry().center()); });
    parentless.ShowModal();
}

// The channel group is enabled only while "MUX 1" is chosen, and being disabled clears neither its
// index nor its checked button.
TEST(KomunikForm, ChannelGroupFollowsTheMultiplexerAndKeepsItsMark)
{
    TOknoKomunik dialog;
    dialog.GrupaMux->SetItemIndex(1);
    EXPECT_TRUE(dialog.GrupaKanal->isEnabled());
    dialog.GrupaKanal->SetItemIndex(2);
    dialog.GrupaMux->SetItemIndex(0);
    EXPECT_FALSE(dialog.GrupaKanal->isEnabled());
    EXPECT_EQ(dialog.GrupaKanal->ItemIndex(), 2);
    EXPECT_TRUE(dialog.GrupaKanal->ItemButton(2)->isChecked());
}

// Changes every control, then leaves with "Anuluj" and, on the second showing, with the close box;
// neither exit may show a message or create a file, and the changes must still be there when the
// dialog is shown again.
TEST(KomunikForm, AnulujWritesNothingAndTheNextShowingKeepsTheChanges)
{
    TempFolder folder;
    TOknoKomunik dialog;
    ScopedModal modal;
    modal->modalForms.push_back([&](plat::Form&) {
        dialog.seCOM->SetValue(4);
        dialog.WartoscTimeout->SetValue(250);
        dialog.GrupaSzybkosc->SetItemIndex(1);
        dialog.GrupaMux->SetItemIndex(1);
        dialog.GrupaKanal->SetItemIndex(3);
        dialog.KlawEsc->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    modal->modalForms.push_back([&](plat::Form&) {
        EXPECT_EQ(dialog.seCOM->Value(), 4);
        EXPECT_EQ(dialog.WartoscTimeout->Value(), 250);
        EXPECT_EQ(dialog.GrupaSzybkosc->ItemIndex(), 1);
        EXPECT_EQ(dialog.GrupaMux->ItemIndex(), 1);
        EXPECT_EQ(dialog.GrupaKanal->ItemIndex(), 3);
        // The channel group is enabled on reopening because the multiplexer is still on item 1.
        EXPECT_TRUE(dialog.GrupaKanal->isEnabled());
        dialog.close();  // the title bar's close box
        EXPECT_FALSE(dialog.isVisible());
    });
    dialog.ShowModal();
    dialog.ShowModal();
    EXPECT_TRUE(modal->messages.empty());
    // Relative names in these tests resolve inside folder.path(), so an empty folder means nothing
    // was written.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The number is taken from the first line's characters after the first one, at most two, and stops
// at the first character below '0'; for example "$1/" keeps '1' and stops at '/', giving "1",
// while "$\r\n" stops at once on '\r', giving "".
TEST(ReadConfigRegisterNo, TakesTheOneOrTwoCharactersAfterTheDollar)
{
    struct Case {
        std::string file;
        std::string number;
    };
    const Case cases[] = {
        {"$7\tcom1:9600:mux0:1\t5\r\n", "7"},
        {"$12\tcom3:19200:mux1:4\t1000\r\n", "12"},
        {"$10\tcom1:9600:mux0:1\t5\r\n", "10"},  // a second digit 0 is a digit, not an end
        {"$20\t", "20"},
        {"$90", "90"},
        {"$1/\r\n", "1"},                         // the character just below "0" ends it
        {"$7", "7"},
        {"$7\r\n$12\r\n", "7"},      // the first line only
        {"$1a\tcom1\r\n", "1a"},     // a letter stays in the number
        {"$9 \r\n", "9"},            // a blank ends it
        {"#12\r\n", "12"},           // the first character is not looked at
        {"$\r\n$12\r\n", ""},        // fewer than two characters: no number
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh folder for each case keeps an earlier case's file from being read.
        TempFolder folder;
        WriteAll("konfig.txt", c.file);
        EXPECT_EQ(ReadConfigRegisterNo(), c.number);
    }
}

TEST(ReadConfigRegisterNo, FindsTheFileThatTheDialogWritesUnderItsUpperCaseName)
{
    TempFolder folder;
    WriteAll("KONFIG.TXT", "$12\tcom1:9600:mux0:1\t5\r\n");
    // FileExists also finds the file whatever the case of the name it is given.
    EXPECT_TRUE(plat::FileExists("konfig.txt"));
    EXPECT_EQ(ReadConfigRegisterNo(), "12");
}

// A missing file throws plat::IOError, and so does a folder that has the file's name.
TEST(ReadConfigRegisterNo, AFileThatCannotBeReadIsAnInputOutputError)
{
    TempFolder folder;
    EXPECT_THROW(ReadConfigRegisterNo(), plat::IOError);
    std::filesystem::create_directory("konfig.txt");
    EXPECT_THROW(ReadConfigRegisterNo(), plat::IOError);
}

// TextWriter, TextReader, DeleteFile and FileExists all reach a file whatever the case of the name
// they are given.
TEST(FileNameCase, ANameReachesTheExistingFileWhateverItsLetterCase)
{
    TempFolder folder;
    WriteAll("KONFIG.TXT", "old\r\n");
    {
        plat::TextWriter writer("konfig.txt");  // replaces the file, makes no second one
        writer.WriteLine("new");
        writer.Close();
    }
    // WriteLine ends its line with "\r\n".
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "new\r\n");
    size_t files = 0;
    // Exactly one entry must be left, so the writer replaced KONFIG.TXT and did not create a
    // second file.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1u);

    WriteAll("konfig.txt", "exact\r\n");  // where both exist, the name as written wins
    plat::TextReader reader("konfig.txt");
    EXPECT_EQ(reader.ReadLine(), "exact");
    // DeleteFile returns false when no file matches the name in any case.
    EXPECT_FALSE(plat::DeleteFile("Klawisz.TXT"));
    WriteAll("klawisz.txt", "");
    EXPECT_TRUE(plat::DeleteFile("KLAWISZ.TXT"));
    EXPECT_FALSE(plat::FileExists("klawisz.txt"));
}
