// The platform's controls and dialogs as the layouts' controls behave, on the real widgets: the
// tab stop of a radio group, the rows of a dropped-down list, dialog buttons, the file
// dialog's filters and the names it lets through.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QtTest>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "platform/modal.h"
#include "platform/translations.h"
#include "platform/style.h"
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

TEST_F(Controls, EveryItemOfTheThreeListsShowsWholeWhenDroppedDown)
{
    for (const char* name : {"cbTowary", "cbFunkcja", "cbPlatnosc"}) {
        SCOPED_TRACE(name);
        auto* box = form->findChild<plat::ComboBox*>(QLatin1String(name));
        ASSERT_TRUE(box);
        ASSERT_GT(box->ItemCount(), 0);
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
        for (int row = 0; row < box->ItemCount(); ++row) {
            const QModelIndex item = list->model()->index(row, 0);
            list->scrollTo(item);
            const QRect shown = list->visualRect(item) & list->viewport()->rect();
            EXPECT_GE(shown.width(), list->sizeHintForIndex(item).width()) << box->itemText(row).toStdString();
        }
        box->hidePopup();
    }
}

// Every push button of a dialog that is up, and of the dialogs it opens (found by `nested`).
struct IconsSeen {
    int buttons = 0;
    QStringList withIcons;
    void Look(QWidget* dialog)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            ++buttons;
            if (!b->icon().isNull()) withIcons << QString::fromUtf8(dialog->metaObject()->className()) + ": " + b->text();
        }
    }
};

// A dialog opened from inside another, by open() on the outer one; closed by Escape.
void LookAtNested(IconsSeen& seen, QWidget* outer, const char* nested, const std::function<void()>& open)
{
    SCOPED_TRACE(nested);
    bool shown = WithModalDialog(open, [&](QWidget* dialog) {
        EXPECT_TRUE(dialog->inherits(nested)) << dialog->metaObject()->className();
        seen.Look(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }, outer);
    EXPECT_TRUE(shown);
}

TEST(Dialogs, ButtonsCarryNoIconsInEveryDialogAndBoxTheProgramCanShow)
{
    // A desktop theme that puts icons on dialog buttons, which the program's style then overrides.
    QApplication::setStyle(new ButtonIconsStyle);
    ASSERT_FALSE(QDialogButtonBox(QDialogButtonBox::Ok).button(QDialogButtonBox::Ok)->icon().isNull());
    plat::UseApplicationStyle(new ButtonIconsStyle);

    auto real = plat::MakeQtModalService();
    plat::FileDialogSpec open, save;
    open.fileMustExist = true;
    save.mode = plat::FileDialogSpec::Mode::Save;
    plat::FontSpec font;
    QPrinter printer;
    plat::PrintSpec print;
    print.printer = &printer;
    IconsSeen seen;
    const std::tuple<const char*, std::function<void()>, std::function<void(QWidget*)>> dialogs[] = {
        {"OK", [&] { real->Message({plat::MsgIcon::Error, "Error", "x", plat::MsgButtons::Ok}); }, nullptr},
        {"Yes", [&] { real->Message({plat::MsgIcon::None, "t", "x", plat::MsgButtons::Yes}); }, nullptr},
        {"Yes/No", [&] { real->Message({plat::MsgIcon::Question, "t", "x", plat::MsgButtons::YesNo}); }, nullptr},
        // Qt's own box inside the open dialog, for a name that is no file.
        {"open", [&] { real->FileDialog(open); },
         [&](QWidget* dialog) {
             auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             ASSERT_TRUE(name);
             name->setText(QStringLiteral("no-such-file.txt"));
             LookAtNested(seen, dialog, "QMessageBox", [&] { QTest::keyClick(name, Qt::Key_Return); });
         }},
        {"save", [&] { real->FileDialog(save); }, nullptr},
        {"font", [&] { real->FontDialog(font); },
         [&](QWidget* dialog) {
             auto* colour = dialog->findChild<QPushButton*>(QStringLiteral("fontColour"));
             ASSERT_TRUE(colour);
             LookAtNested(seen, dialog, "QColorDialog", [&] { colour->click(); });
         }},
        {"print", [&] { real->PrintDialog(print); },
         [&](QWidget* dialog) {
             auto* properties = dialog->findChild<QPushButton*>(QStringLiteral("properties"));
             ASSERT_TRUE(properties);
             LookAtNested(seen, dialog, "QDialog", [&] { properties->click(); });  // the printer's properties
         }},
    };
    for (const auto& [name, show, inside] : dialogs) {
        SCOPED_TRACE(name);
        bool shown = WithModalDialog(show, [&](QWidget* dialog) {
            seen.Look(dialog);
            if (inside) inside(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);  // every one of them takes it
        });
        EXPECT_TRUE(shown);
    }
    // And a box that Qt makes by itself.
    bool shown = WithModalDialog([] { QMessageBox::warning(nullptr, QStringLiteral("t"), QStringLiteral("x"),
                                                           QMessageBox::Ok | QMessageBox::Cancel); },
                                 [&](QWidget* dialog) {
                                     seen.Look(dialog);
                                     QTest::keyClick(dialog, Qt::Key_Escape);
                                 });
    EXPECT_TRUE(shown);
    EXPECT_GT(seen.buttons, 20);
    EXPECT_TRUE(seen.withIcons.isEmpty()) << seen.withIcons.join(", ").toStdString();
    plat::UseApplicationStyle(QStyleFactory::create(QStringLiteral("fusion")));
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

// In a Polish session (its own ctest entry runs it so) the file dialog shows its headers, places,
// names, types and dates whole, at a size within an 800 × 600 screen.
TEST(PolishSession, TheFileDialogShowsNamesTypesAndDatesWhole)
{
    if (QLocale::system().language() != QLocale::Polish) GTEST_SKIP() << "runs in a Polish session";
    ASSERT_TRUE(plat::LoadQtTranslations(QLocale::system()));
    TempFolder folder;
    // A new user's: Qt's file dialog keeps its columns' widths in the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path().string()));
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (const char* name : {"klawisze.txt", "wkladka.bmp", "teksty.bm0"}) {
        std::ofstream(folder.path() / name) << "x";
        fs::last_write_time(folder.path() / name, when);
    }
    fs::create_directory(folder.path() / "stare");
    auto real = plat::MakeQtModalService();
    plat::FileDialogSpec details;
    details.filter = plat::Ansi("Wszystkie pliki|*.*");
    details.initialDir = folder.path().string();
    bool shown = WithModalDialog([&] { real->FileDialog(details); }, [&](QWidget* dialog) {
        EXPECT_LE(dialog->width(), 800 - 16);
        EXPECT_LE(dialog->height(), 600 - 48);
        auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_TRUE(files && places);
        ASSERT_TRUE(WaitFor([&] { return files->model()->rowCount(files->rootIndex()) == 4; }));
        QHeaderView* header = files->header();
        ASSERT_EQ(header->count(), 4);
        EXPECT_EQ(header->model()->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Data modyfikacji"));
        auto whole = [](QAbstractItemView* view, const QModelIndex& item) {
            view->scrollTo(item);
            const QRect shown = view->visualRect(item) & view->viewport()->rect();
            EXPECT_GE(shown.width(), view->sizeHintForIndex(item).width()) << item.data().toString().toStdString();
        };
        for (int column = 0; column < header->count(); ++column) {
            SCOPED_TRACE(header->model()->headerData(column, Qt::Horizontal).toString().toStdString());
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
            for (int row = 0; row < 4; ++row) whole(files, files->model()->index(row, column, files->rootIndex()));
        }
        for (int row = 0; row < places->model()->rowCount(); ++row) whole(places, places->model()->index(row, 0));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(shown);
    plat::LoadQtTranslations(QLocale::c());
}
