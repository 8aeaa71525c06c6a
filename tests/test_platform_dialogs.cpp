// The platform's controls and dialogs as the layouts' controls behave, on the real widgets: the
// tab stop of a radio group, the rows of a dropped-down list, dialog buttons, the file
// dialog's filters and the names it lets through.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QtTest>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <filesystem>
#include <functional>

#include "platform/modal.h"
#include "support/editor_window.h"
#include "support/real_dialogs.h"

namespace fs = std::filesystem;

namespace {

// A style that puts icons on dialog buttons, as the generic desktop theme does.
class ButtonIconsStyle : public QProxyStyle {
public:
    ButtonIconsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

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

TEST(Dialogs, ButtonsCarryNoIcons)
{
    QApplication::setStyle(new ButtonIconsStyle);
    auto real = plat::MakeQtModalService();
    plat::FileDialogSpec open, save;
    save.mode = plat::FileDialogSpec::Mode::Save;
    plat::FontSpec font;
    QPrinter printer;
    plat::PrintSpec print;
    print.printer = &printer;
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"OK", [&] { real->Message({plat::MsgIcon::Error, "Error", "x", plat::MsgButtons::Ok}); }},
        {"Yes", [&] { real->Message({plat::MsgIcon::None, "t", "x", plat::MsgButtons::Yes}); }},
        {"Yes/No", [&] { real->Message({plat::MsgIcon::Question, "t", "x", plat::MsgButtons::YesNo}); }},
        {"open", [&] { real->FileDialog(open); }},
        {"save", [&] { real->FileDialog(save); }},
        {"font", [&] { real->FontDialog(font); }},
        {"print", [&] { real->PrintDialog(print); }},
    };
    for (const auto& [name, show] : dialogs) {
        SCOPED_TRACE(name);
        int buttons = 0;
        bool shown = WithModalDialog(show, [&](QWidget* dialog) {
            for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons()) {
                    ++buttons;
                    EXPECT_TRUE(b->icon().isNull()) << b->text().toStdString();
                }
            // Escape, as every one of them takes it.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        EXPECT_TRUE(shown);
        EXPECT_GT(buttons, 0);
    }
    QApplication::setStyle(QStringLiteral("fusion"));
}

TEST_F(Controls, FileDialogFiltersShowEachPatternOnce)
{
    struct Case {
        plat::FileDialogSpec* details;
        QStringList shown;
    };
    const Case cases[] = {
        {&form->OKlawisze, {QString::fromUtf8("Pliki tekstowe (*.txt)"), QStringLiteral("Wszystkie pliki (*.*)")}},
        {&form->zklawisze, {QString::fromUtf8("Pliki tekstowe (*.txt)"), QStringLiteral("Wszystkie pliki (*.*)")}},
        {&form->Save, {QStringLiteral("Bitmaps (*.bmp)")}},
        {&form->oBitmapa, {QString::fromUtf8("Definicje tekstów na klawiszach (*.bm0)")}},
    };
    auto real = plat::MakeQtModalService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.join(";;").toStdString());
        plat::FileDialogSpec details = *c.details;
        bool shown = WithModalDialog([&] { real->FileDialog(details); }, [&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            EXPECT_EQ(files->nameFilters().join(";;").toStdString(), c.shown.join(";;").toStdString());
            auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_TRUE(types);
            QStringList items;
            for (int i = 0; i < types->count(); ++i) items << types->itemText(i);
            EXPECT_EQ(items.join(";;").toStdString(), c.shown.join(";;").toStdString());
            files->reject();
        });
        EXPECT_TRUE(shown);
    }
}

// The real dialog keeps asking while the name typed cannot be program text.
TEST(FileDialog, ANameTheCodePageCannotHoldIsRefusedAndTheDialogAsksAgain)
{
    TempFolder folder;
    ScopedModal modal;  // the refusal's message box
    auto real = plat::MakeQtModalService();
    plat::FileDialogSpec details;
    details.mode = plat::FileDialogSpec::Mode::Save;
    details.filter = plat::Ansi("Pliki tekstowe|*.txt|Wszystkie pliki|*.*");
    details.initialDir = folder.path().string();
    bool accepted = false;
    bool shown = WithModalDialog([&] { accepted = real->FileDialog(details); }, [&](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QString::fromUtf8("ключ.txt"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(modal->messages.size(), 1u);
        name->setText(QString::fromUtf8("źródło.txt"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(accepted);
    const std::string expected = plat::Ansi(folder.path().string() + "/źródło.txt");
    EXPECT_EQ(details.fileName, expected);
    EXPECT_EQ(details.fileNames, std::vector<std::string>{expected});
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::Error);
    EXPECT_NE(modal->messages[0].text.find(folder.path().string() + "/????.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder.path()));  // the dialog itself writes nothing
}
