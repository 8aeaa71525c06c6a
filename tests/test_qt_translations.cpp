// Qt's own dialogs speak the user's language; the program's texts and the platform's error texts
// stay as they are.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/modal.h"
#include "platform/number.h"
#include "platform/translations.h"
#include "support/editor_window.h"

namespace {

struct Language {
    QLocale locale;
    bool found;  // Qt holds translations for it
    const char* lookIn;      // the file dialog's label, UTF-8
    const char* selectFont;  // the font dialog's title
    const char* print;       // the print dialog's title
    const char* notInstalled;
    const char* colour;  // the font dialog's colour choice, our own
};
const Language kLanguages[] = {
    {QLocale(QLocale::Polish, QLocale::Poland), true, "Szukaj w:", "Wybierz czcionkę", "Drukowanie",
     "Wybrana drukarka nie jest zainstalowana.", "&Kolor"},
    {QLocale::c(), false, "Look in:", "Select Font", "Print", "The selected printer is not installed.", "&Color"},
};

// Every text a window shows, by control, in a fixed order.
QStringList Texts(QWidget* window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QString name = w->objectName() + QLatin1Char('=');
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << name + b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << name + l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << name + g->title();
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) texts << name + c->itemText(i);
    }
    return texts;
}

std::vector<std::string> Utf8(const QStringList& texts)
{
    std::vector<std::string> utf8;
    for (const QString& text : texts) utf8.push_back(text.toStdString());
    return utf8;
}

// The exception text of a failed whole-number conversion.
std::string ConversionText()
{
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
        plat::LoadQtTranslations(QLocale::c());
        EditorWindow::TearDown();
    }
};

}  // namespace

TEST_F(Translations, QtsDialogsSpeakTheLocalesLanguage)
{
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.locale.name().toStdString());
        EXPECT_EQ(plat::LoadQtTranslations(language.locale), language.found);

        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_TRUE(lookIn);
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(language.lookIn));
        EXPECT_EQ(QFontDialog::tr("Select Font"), QString::fromUtf8(language.selectFont));

        QPrinter printer;
        QPrintDialog print(&printer);
        EXPECT_EQ(print.windowTitle(), QString::fromUtf8(language.print));
        // The print dialog's own warning, which is the platform's and not Qt's.
        EXPECT_EQ(QCoreApplication::translate("plat::PrintDialog", "The selected printer is not installed."),
                  QString::fromUtf8(language.notInstalled));
        EXPECT_EQ(QCoreApplication::translate("plat::FontDialog", "&Color"), QString::fromUtf8(language.colour));
    }
}

TEST_F(Translations, TheProgramsAndThePlatformsOwnTextsStayAsTheyAre)
{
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
    ASSERT_TRUE(plat::LoadQtTranslations(QLocale(QLocale::Polish, QLocale::Poland)));
    EXPECT_EQ(shown(), english);
    EXPECT_NE(std::find(english.begin(), english.end(), "Button5=Zatwierdź"), english.end());
}
