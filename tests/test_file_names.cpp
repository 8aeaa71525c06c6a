// File names chosen in the dialogs of "Odczyt z pliku" and "Zapis do pliku": a name the program's
// text cannot hold is refused before anything changes; a name it can hold reaches that very file.
#include <QString>
#include <algorithm>
#include <filesystem>

#include "test_transfers_fixture.h"

namespace fs = std::filesystem;
using namespace transfers;

namespace {

std::string FileText(const std::string& header, const std::vector<std::string>& lines)
{
    std::string text = header + "\r\n#\r\n#\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Every file and folder under the folder, by the bytes of its name.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ForeignName {
    const char* name;   // UTF-8, relative to the working folder
    const char* shown;  // how the refusal shows it, UTF-8
};
// Cyrillic, a letter of another Latin code page in a folder's name, and a Polish letter written as
// a letter and a combining accent (as some systems store names), which the code page cannot hold.
const ForeignName kForeignNames[] = {
    {"ключ.txt", "????.txt"},
    {"à/k.txt", "?/k.txt"},
    {"niño.txt", "ni?o.txt"},
    {"z\xcc\x81rodlo.txt", "z?rodlo.txt"},
};

class FileNames : public Transfers {
protected:
    QString Path(const char* utf8) const
    {
        return QString::fromStdString(folder.path().string()) + QLatin1Char('/') + QString::fromUtf8(utf8);
    }
    // The refusal, with the name as it is shown.
    std::string Refusal(const char* shownUtf8) const
    {
        return A("Nie można użyć pliku o tej nazwie:") + "\r" + A((folder.path().string() + "/" + shownUtf8).c_str()) +
               "\r" + A("Nazwa zawiera znaki, których program nie obsługuje (tu pokazane jako ?). Wybierz plik o innej nazwie.");
    }
};

}  // namespace

TEST_F(FileNames, SavingToANameTheCodePageCannotHoldWritesNothingAndSaysWhy)
{
    WriteAll("konfig.txt", "$7\tcom1:9600:mux0:1\t5\r\n");
    DefineAllKeys();
    fs::create_directory(fs::u8path("à"));
    const std::vector<std::string> before = Entries(folder.path());
    for (const ForeignName& foreign : kForeignNames) {
        SCOPED_TRACE(foreign.name);
        modal->messages.clear();
        modal->fileDialogs.push_back(Choose({Path(foreign.name)}));

        form->bZapisPlik->click();

        EXPECT_EQ(Entries(folder.path()), before);
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_TRUE(ErrorBox(modal->messages[0]));
        EXPECT_EQ(modal->messages[0].text, Refusal(foreign.shown));
    }
}

TEST_F(FileNames, ReadingFromANameTheCodePageCannotHoldChangesNoDefinition)
{
    DefineAllKeys();
    const std::vector<std::string> defined = TableLines();
    // A file that would make every key undefined, and one its name's bytes would turn into.
    fs::create_directory(fs::u8path("à"));
    WriteAll(fs::u8path("à/k.txt"), "#1\r\n#\r\n#\r\n");
    WriteAll(fs::u8path("ключ.txt"), "#1\r\n#\r\n#\r\n");
    for (const ForeignName& foreign : kForeignNames) {
        SCOPED_TRACE(foreign.name);
        modal->messages.clear();
        modal->fileDialogs.push_back(Choose({Path(foreign.name)}));
        SelectOtherKey();

        form->bOdczytPlik->click();

        EXPECT_EQ(TableLines(), defined);
        EXPECT_FALSE(F1Selected());  // nothing refreshed: the read never began
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_TRUE(ErrorBox(modal->messages[0]));
        EXPECT_EQ(modal->messages[0].text, Refusal(foreign.shown));
    }
}

TEST_F(FileNames, OneForeignNameAmongSeveralMarkedRefusesTheChoice)
{
    DefineAllKeys();
    const std::vector<std::string> defined = TableLines();
    WriteAll("a.txt", "#1\r\n#\r\n#\r\n");
    modal->fileDialogs.push_back(Choose({Path("a.txt"), Path("ключ.txt")}));

    form->bOdczytPlik->click();

    EXPECT_EQ(TableLines(), defined);
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].text, Refusal("????.txt"));
}

TEST_F(FileNames, APolishNameIsSavedAndReadUnderThatNameOnDisk)
{
    WriteAll("konfig.txt", "$7\tcom1:9600:mux0:1\t5\r\n");
    DefineAllKeys();
    const std::vector<std::string> defined = TableLines();
    fs::create_directory(fs::u8path("żółw"));
    const char* name = "żółw/źródło.txt";
    modal->fileDialogs.push_back(Choose({Path(name)}));

    form->bZapisPlik->click();

    const fs::path onDisk = folder.path() / fs::u8path(name);  // the name's UTF-8 bytes
    EXPECT_EQ(Entries(folder.path()),
              (std::vector<std::string>{"konfig.txt", "żółw", "żółw/źródło.txt"}));
    EXPECT_EQ(ReadAll(onDisk), FileText("#7", defined));
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].text,
              A("Definicje klawiszy zapisano do pliku ") + A((folder.path().string() + "/" + name).c_str()));

    UndefineAllKeys();
    modal->messages.clear();
    modal->fileDialogs.push_back(Choose({Path(name)}));

    form->bOdczytPlik->click();

    EXPECT_TRUE(modal->messages.empty());
    EXPECT_EQ(TableLines(), defined);
    EXPECT_TRUE(F1Selected());
}
