/*
 * Installs two translators in fixed slots: slot 0 holds Qt's qtbase catalogue for the locale, and
 * slot 1 answers from the built-in table in the language of that catalogue. Each call first
 * removes what a slot held, so repeated calls do not stack translators. When no catalogue loads,
 * both slots are emptied.
 */
#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>
#include <memory>

namespace plat {
namespace {

// Texts of the platform's dialogs that Qt's translations do not hold: the platform's own, and
// those of Qt's print dialog that its catalogue lacks (under Qt's own contexts).
struct PlatformText {
    // Compared with the loaded catalogue's language cut at the first "_", so "pl_PL" matches "pl".
    const char* language;  // as QTranslator::language() names it, up to "_"
    const char* context;
    const char* source;
    const char* text;  // UTF-8
};
constexpr PlatformText PlatformTexts[] = {
    {"pl", "plat::PrintDialog", "The selected printer is not installed.", "Wybrana drukarka nie jest zainstalowana."},
    {"pl", "plat::FontDialog", "&Color", "&Kolor"},
    {"pl", "QPrintSettingsOutput", "Double Sided Printing", "Drukowanie dwustronne"},
    {"pl", "QPrintSettingsOutput", "Off", "Wyłączone"},
    {"pl", "QPrintSettingsOutput", "Long side binding", "Zszycie wzdłuż dłuższej krawędzi"},
    {"pl", "QPrintSettingsOutput", "Short side binding", "Zszycie wzdłuż krótszej krawędzi"},
    {"pl", "QPrintSettingsOutput", "Pages", "Strony"},
    {"pl", "QPrintSettingsOutput",
     "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. "
     "E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
     "Podaj strony lub zakresy oddzielone przecinkami. Zakres to dwie liczby połączone łącznikiem. "
     "Np. 3,5-7,9 drukuje strony 3, 5, 6, 7 i 9."},
    {"pl", "QPrintPropertiesWidget", "Advanced", "Zaawansowane"},
    {"pl", "QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
     "Niektóre opcje wykluczają się nawzajem. Popraw je."},
};

class PlatformTranslator : public QTranslator {
public:
    explicit PlatformTranslator(QString language) : language_(std::move(language)) {}

    // A linear search over the table, comparing context and source exactly as bytes. The
    // disambiguation and count are ignored. An empty result lets Qt ask the other installed
    // translators.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        for (const PlatformText& t : PlatformTexts)
            if (language_ == QLatin1String(t.language) && std::strcmp(context, t.context) == 0 &&
                std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
    bool isEmpty() const override { return false; }

private:
    QString language_;
};

// Two slots kept for the program's life: 0 for Qt's catalogue, 1 for the table; which must be 0 or
// 1.
std::unique_ptr<QTranslator>& Installed(int which)
{
    static std::unique_ptr<QTranslator> translators[2];
    return translators[which];
}

void Replace(int which, std::unique_ptr<QTranslator> translator)
{
    // Removed from the application before the unique_ptr destroys it. A null translator leaves the
    // slot empty.
    if (Installed(which)) QCoreApplication::removeTranslator(Installed(which).get());
    Installed(which) = std::move(translator);
    if (Installed(which)) QCoreApplication::installTranslator(Installed(which).get());
}

}  // namespace

bool LoadQtTranslations(const QLocale& locale)
{
    auto qt = std::make_unique<QTranslator>();
    if (!qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Both are cleared, so table texts never show beside dialogs in another language.
        Replace(0, nullptr);
        Replace(1, nullptr);
        return false;
    }
    // Taken from the catalogue actually loaded, which may be another of the locale's languages.
    QString language = qt->language().section(QLatin1Char('_'), 0, 0);
    Replace(0, std::move(qt));
    // Installed after Qt's catalogue, so Qt asks it first; texts it lacks fall through to the
    // catalogue.
    Replace(1, std::make_unique<PlatformTranslator>(language));
    return true;
}

}  // namespace plat
