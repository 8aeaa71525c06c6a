// Qt's own dialogs speak the user's language; the program's texts and the platform's error texts
// stay as they are.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "platform/modal.h"
#include "platform/number.h"
#include "platform/translations.h"
#include "support/editor_window.h"
#include "support/real_dialogs.h"

namespace {

// One row per locale: whether LoadQtTranslations finds Qt's catalogue for it, and the texts
// expected afterwards, both from Qt's own catalogue and from the platform's own contexts.
struct Language {
    QLocale locale;
    bool found;  // Qt holds translations for it
    const char* lookIn;      // the file dialog's label, UTF-8
    const char* selectFont;  // the font dialog's title
    const char* print;       // the print dialog's title
    // The platform print dialog's warning; only the Polish row expects it changed.
    const char* notInstalled;
    const char* colour;  // the font dialog's colour choice, our own
};
// The C locale comes last and expects found false, with every text untranslated.
const Language kLanguages[] = {
    {QLocale(QLocale::Polish, QLocale::Poland), true, "Szukaj w:", "Wybierz czcionkę", "Drukowanie",
     "Wybrana drukarka nie jest zainstalowana.", "&Kolor"},
    // Qt speaks these too, but the platform's own texts have no translation in them: they stay
    // as written, never in Polish.
    {QLocale(QLocale::English, QLocale::UnitedStates), true, "Look in:", "Select Font", "Print",
     "The selected printer is not installed.", "&Color"},
    {QLocale(QLocale::German, QLocale::Germany), true, "Suchen in:", "Schriftart auswählen", "Drucken",
     "The selected printer is not installed.", "&Color"},
    {QLocale::c(), false, "Look in:", "Select Font", "Print", "The selected printer is not installed.", "&Color"},
};

// Texts of Qt's print dialog that its Polish catalogue lacks, by control.
struct PrintTexts {
    QLocale locale;
    const char* duplex;  // the group's title, then its three choices
    const char* off;
    const char* longSide;
    const char* shortSide;
    const char* pages;
    const char* advanced;  // a tab of the printer's properties
};
// Polish, German and the untranslated C texts; the test loops over all three rows.
const PrintTexts kPrintTexts[] = {
    {QLocale(QLocale::Polish, QLocale::Poland), "Drukowanie dwustronne", "Wyłączone",
     "Zszycie wzdłuż dłuższej krawędzi", "Zszycie wzdłuż krótszej krawędzi", "Strony", "Zaawansowane"},
    {QLocale(QLocale::German, QLocale::Germany), "Beidseitiger Druck", "Aus", "Lange Seite", "Kurze Seite", "Seiten",
     "Erweitert"},
    {QLocale::c(), "Double Sided Printing", "Off", "Long side binding", "Short side binding", "Pages", "Advanced"},
};

// Every text a window shows, by control, in a fixed order.
QStringList Texts(QWidget* window)
{
    // Each control's text is prefixed with its object name and '=', so a text that moves to
    // another control changes the list even when the words stay the same.
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QString name = w->objectName() + QLatin1Char('=');
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << name + b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << name + l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << name + g->title();
        // A combo box adds one entry per item, so its item texts are compared too.
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) texts << name + c->itemText(i);
    }
    return texts;
}

// toStdString gives UTF-8, so the lists compare as std::string and print readably in gtest's
// failure messages.
std::vector<std::string> Utf8(const QStringList& texts)
{
    std::vector<std::string> utf8;
    for (const QString& text : texts) utf8.push_back(text.toStdString());
    return utf8;
}

// The exception text of a failed whole-number conversion.
std::string ConversionText()
{
    // "12x" ends in a letter, so StrToInt is expected to throw; its what() text joins the compared
    // lists.
    try {
        plat::StrToInt("12x");
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class Translations : public EditorWindow {
protected:
    void TearDown() override
    {
        // Reload the C locale so the next test starts from Qt's untranslated texts, whatever
        // language this one left loaded.
        plat::LoadQtTranslations(QLocale::c());
        EditorWindow::TearDown();
    }
};

}  // namespace

TEST_F(Translations, QtsDialogsSpeakTheLocalesLanguage)
{
    // Each dialog is built after its locale is loaded, so it takes its texts from the catalogue
    // just installed.
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.locale.name().toStdString());
        EXPECT_EQ(plat::LoadQtTranslations(language.locale), language.found);

        QFileDialog files;
        // Qt's widget-based dialog, whose "Look in" label can be found by object name.
        files.setOption(QFileDialog::DontUseNativeDialog);
        auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_TRUE(lookIn);
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(language.lookIn));
        // tr looks the text up under the QFontDialog context directly, with no dialog built.
        EXPECT_EQ(QFontDialog::tr("Select Font"), QString::fromUtf8(language.selectFont));

        QPrinter printer;
        QPrintDialog print(&printer);
        EXPECT_EQ(print.windowTitle(), QString::fromUtf8(language.print));
        // The print dialog's own warning, which is the platform's and not Qt's.
        EXPECT_EQ(QCoreApplication::translate("plat::PrintDialog", "The selected printer is not installed."),
                  QString::fromUtf8(language.notInstalled));
        // The platform's own font-dialog text, looked up under its own context.
        EXPECT_EQ(QCoreApplication::translate("plat::FontDialog", "&Color"), QString::fromUtf8(language.colour));
    }
}

TEST_F(Translations, TheProgramsAndThePlatformsOwnTextsStayAsTheyAre)
{
    // Rebuilds the form under whatever catalogue is loaded: the old form is destroyed first, and
    // the temporary TOknoKomunik window is read and then freed in the same statement.
    auto shown = [this] {
        form.reset();
        form = std::make_unique<TForm3>();
        std::vector<std::string> texts = Utf8(Texts(form.get()));
        for (const std::string& text : Utf8(Texts(std::make_unique<TOknoKomunik>().get()))) texts.push_back(text);
        texts.push_back(ConversionText());
        return texts;
    };
    plat::LoadQtTranslations(QLocale::c());
    const std::vector<std::string> english = shown();
    // Without a Polish catalogue the comparison below would prove nothing, so the test stops here.
    ASSERT_TRUE(plat::LoadQtTranslations(QLocale(QLocale::Polish, QLocale::Poland)));
    EXPECT_EQ(shown(), english);
    // The baseline holds program text in Polish, which loading a Qt catalogue must leave as it is.
    EXPECT_NE(std::find(english.begin(), english.end(), "Button5=Zatwierdź"), english.end());
}

TEST_F(Translations, ThePrintDialogsTextsQtsCatalogueLacksSpeakTheLocalesLanguage)
{
    for (const PrintTexts& language : kPrintTexts) {
        SCOPED_TRACE(language.locale.name().toStdString());
        plat::LoadQtTranslations(language.locale);
        QPrinter printer;
        QPrintDialog print(&printer);
        // Reads a group box's title or a button's text; a missing control yields "(no name)", so
        // the check fails naming it instead of dereferencing null.
        auto text = [&](const char* name) {
            QWidget* w = print.findChild<QWidget*>(QLatin1String(name));
            if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
            return std::string("(no ") + name + ")";
        };
        EXPECT_EQ(text("duplex"), language.duplex);
        EXPECT_EQ(text("noDuplex"), language.off);
        EXPECT_EQ(text("duplexLong"), language.longSide);
        EXPECT_EQ(text("duplexShort"), language.shortSide);
        EXPECT_EQ(text("pagesRadioButton"), language.pages);

        auto* properties = print.findChild<QPushButton*>(QStringLiteral("properties"));
        ASSERT_TRUE(properties);
        // The print dialog is shown before the click; the second function collects the properties
        // dialog's tab titles and then closes that dialog.
        print.show();
        QStringList tabs;
        bool shown = WithModalDialog([&] { properties->click(); }, [&](QWidget* dialog) {
            if (auto* t = dialog->findChild<QTabWidget*>(QStringLiteral("tabs")))
                for (int i = 0; i < t->count(); ++i) tabs << t->tabText(i);
            dialog->close();
        });
        ASSERT_TRUE(shown);
        // The tab titles go into the failure message, so a mismatch shows which tabs were there.
        EXPECT_TRUE(tabs.contains(QString::fromUtf8(language.advanced))) << tabs.join(",").toStdString();
    }
}
