// Reading, writing and deleting the key definitions: the register and key-definitions files.
//
// Every name the program forms itself ("konfig.txt", "klawisz.txt", "123.@#$", "tmp.plk") is
// relative to the current folder, and the file dialogs never change that folder: after a file was
// chosen elsewhere, the register exchanges still happen in the folder the program started in.
#include "editor/Unit3.h"

#include <QScopeGuard>
#include <array>
#include <dirent.h>
#include <sys/stat.h>

#include "editor/KeyDefinitionsFile.h"
#include "editor/KeyModel.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/blocking_call.h"
#include "ground/filecase.h"
#include "platform/number.h"
#include "ground/register_status.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "ground/virno.h"

namespace {

constexpr const char* RequestFileName = "123.@#$";
constexpr const char* RegisterKeysFileName = "klawisz.txt";
constexpr const char* DeleteListName = "tmp.plk";
constexpr const char* ConfigFileName = "konfig.txt";

// The slots "Kasowanie" clears, in the order of the delete list: F1 to F9 without Alt and the
// digits with both Alt keys, then the digits 1 to 9 with the right Alt key, then with the left.
constexpr std::array<KeySlot, 37> DeleteListSlots = [] {
    std::array<KeySlot, 37> list{};
    size_t n = 0;
    for (uint8_t i = 0; i < 19; ++i) list[n++] = {KeyTable::BaseKeys, i};
    for (uint8_t i = 10; i < 19; ++i) list[n++] = {KeyTable::RightAltKeys, i};
    for (uint8_t i = 10; i < 19; ++i) list[n++] = {KeyTable::LeftAltKeys, i};
    return list;
}();

// The file-name part of a chosen name: what follows the last folder separator or drive colon.
std::string NamePart(const std::string& name)
{
    size_t cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Whether a chosen name leads to one of those files of the current folder, where the library
// keeps them, through links or as another name of the same file (a hard link). A file that is not
// there yet is none of them.
bool LeadsToReservedFile(const std::string& chosen)
{
    struct stat target {};
    if (::stat(plat::ToLocalPath(chosen).c_str(), &target) != 0) return false;
    DIR* dir = ::opendir(".");
    if (!dir) return false;
    bool same = false;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat reserved {};
        if (IsReservedName(entry->d_name) && ::stat(entry->d_name, &reserved) == 0 &&
            reserved.st_dev == target.st_dev && reserved.st_ino == target.st_ino) {
            same = true;
            break;
        }
    }
    ::closedir(dir);
    return same;
}

// The one refresh of the side panel: the picture's hit test at the top-left corner of Edit1.
void SelectF1(TForm3& form)
{
    form.iWkladkaMouseDown(&form, Qt::LeftButton, Qt::NoModifier, form.Edit1->x(), form.Edit1->y());
}

void ShowCommunicationDialog()
{
    if (OknoKomunik) OknoKomunik->ShowModal();
}

}  // namespace

bool IsReservedName(std::string_view namePart)
{
    return plat::SameIgnoringCase(namePart, "KONFIG.TXT") || plat::SameIgnoringCase(namePart, "RAPORT.TXT");
}

bool WriteRequestFile(std::string_view fileName, uint8_t registerNo)
{
    if (plat::FileExists(fileName) && !plat::DeleteFile(fileName)) return false;
    try {
        plat::TextWriter file(fileName);
        file.WriteLine("#" + std::to_string(unsigned(registerNo)));
        file.WriteLine("#");
        file.WriteLine("#");
        file.Close();
    } catch (const plat::IOError&) {
        return false;
    }
    return true;
}

void TForm3::ReadKeyDefinitionsFile(std::string_view fileName)
{
    KeyLinesReadResult result = ReadKeyDefinitionLines(fileName);
    if (!result.Complete) {
        plat::ShowMessage(KeyFileFormatMessage(result.BadLine));
        return;
    }
    rgAlty->SetItemIndex(3);
    SelectF1(*this);
    FillCaptionsFromDefinitions(true);
}

void TForm3::bOdczytClick(QObject* Sender)
{
    if (Sender && Sender->objectName() == QLatin1String("bOdczytPlik")) {
        plat::FileDialogSpec dialog = OKlawisze;
        if (!plat::Modal().FileDialog(dialog)) return;
        std::string chosen = !dialog.fileName.empty() || dialog.fileNames.empty() ? dialog.fileName
                                                                                  : dialog.fileNames.front();
        ReadKeyDefinitionsFile(chosen);
        return;
    }

    if (plat::FileExists(ConfigFileName)) {
        RegisterNoText = ReadConfigRegisterNo();
    } else {
        plat::ShowMessage(plat::Ansi("Należy ustawic parametry komunikacji"));
        ShowCommunicationDialog();
    }
    // A text that holds no number leaves the handler as a conversion error.
    uint8_t registerNo = uint8_t(plat::StrToInt(RegisterNoText.str()));
    if (!WriteRequestFile(RequestFileName, registerNo)) {
        plat::ShowMessage(plat::Ansi("Nie udało się stworzyc pliku wejsciowego"));
        return;
    }
    {
        const auto removeRequest = qScopeGuard([] { plat::DeleteFile(RequestFileName); });
        plat::BusyCursor busy(plat::BusyCursor::After::Arrow, iWkladka);
        LibraryBuffer request, output;
        StrToCBuffer(RequestFileName, request);
        StrToCBuffer(RegisterKeysFileName, output);
        LastErrorCode = plat::AfterPainting(__ODefKlaw, request.data(), output.data());
    }
    if (LastErrorCode != 0) ShowErrorMessage();
    // Whatever the status: after a failed exchange the file of the last one is loaded.
    ReadKeyDefinitionsFile(RegisterKeysFileName);
}

void TForm3::bZapisClick(QObject* Sender)
{
    try {
        std::string target = RegisterKeysFileName;
        if (plat::FileExists(ConfigFileName)) {
            RegisterNoText = ReadConfigRegisterNo();
        } else {
            plat::ShowMessage(plat::Ansi("Należy ustawić parametry komunikacji"));
            ShowCommunicationDialog();
        }
        const bool toFile = Sender && Sender->objectName() == QLatin1String("bZapisPlik");
        if (toFile) {
            plat::FileDialogSpec dialog = zklawisze;
            if (!plat::Modal().FileDialog(dialog)) return;
            std::string namePart = NamePart(dialog.fileName);
            if (IsReservedName(namePart) || LeadsToReservedFile(dialog.fileName)) {
                plat::ShowError(plat::Ansi("BŁĄD ZAPISU: ZASTRZEŻONA NAZWA PLIKU (") + namePart + ")");
                return;
            }
            target = dialog.fileName;
        }
        try {
            WriteKeyDefinitionsFile(target);
        } catch (const plat::IOError&) {
            // Nothing was written, an earlier file stays as it was, and the user is told so; for the
            // register also that it got nothing.
            std::string text = plat::Ansi("Nie udało się zapisać definicji klawiszy do pliku ") + target;
            if (!toFile) text += "\r" + plat::Ansi("Nic nie zostało wysłane do kasy.");
            plat::ShowError(text);
            SelectF1(*this);
            return;
        }
        if (toFile) {
            plat::ShowMessage(plat::Ansi("Definicje klawiszy zapisano do pliku ") + target);
        } else {
            try {
                {
                    plat::BusyCursor busy;
                    LibraryBuffer definitions;
                    StrToCBuffer(RegisterKeysFileName, definitions);
                    LastErrorCode = plat::AfterPainting(__ZDefKlaw, definitions.data());
                }
                if (LastErrorCode == 0) {
                    plat::ShowMessage(plat::Ansi("Definicje klawiszy zapisano do kasy i do pliku ") +
                                      RegisterKeysFileName);
                } else if (LastErrorCode == kStatusNoAmountRoom) {
                    plat::MessageBox(plat::Ansi("Zbyt dużo płatności.Należy skasować wszystkie klawisze i ponowić zapis."),
                                     "Error", plat::MsgIcon::Error, plat::MsgButtons::Yes);
                    return;
                } else {
                    ShowErrorMessage();
                }
            } catch (...) {
                plat::ShowMessage(plat::Ansi("Wystąpił wyjątek w zapisie definicji klawiszy"));
            }
        }
    } catch (...) {
        // A settings file that cannot be read ends the work without a word; the side panel is
        // refreshed all the same.
    }
    SelectF1(*this);
}

void TForm3::bKasowanieClick(QObject*)
{
    if (plat::MessageBox(plat::Ansi("Czy skasować wszystkie definicje klawiszy w kasie?"), plat::Ansi("Uwaga"),
                         plat::MsgIcon::Question, plat::MsgButtons::YesNo) != plat::MsgAnswer::Yes)
        return;

    // The number of this one request; RegisterNoText keeps its value when "konfig.txt" gives it.
    std::string registerNo;
    if (plat::FileExists(ConfigFileName)) {
        registerNo = ReadConfigRegisterNo();
    } else {
        plat::ShowMessage(plat::Ansi("Należy ustawić parametry komunikacji"));
        ShowCommunicationDialog();
        registerNo = RegisterNoText.str();
    }

    if (plat::FileExists(DeleteListName) && !plat::DeleteFile(DeleteListName))
        plat::ShowMessage(plat::Ansi("Nie udało się skasować definicji klawiszy"));
    {
        plat::TextWriter list(DeleteListName);
        list.WriteLine("#" + registerNo);
        list.WriteLine("#");
        list.WriteLine("#");
        for (const KeySlot& slot : DeleteListSlots) list.WriteLine("$" + std::to_string(unsigned(slot.KeyCode())));
        list.Close();
    }

    {
        plat::BusyCursor busy;
        LibraryBuffer deleteList;
        StrToCBuffer(DeleteListName, deleteList);
        LastErrorCode = plat::AfterPainting(__KDefKlaw, deleteList.data());
    }
    if (LastErrorCode != 0) {
        ShowErrorMessage();
        return;  // the register kept its keys: so do the tables, and the list stays on disk
    }
    for (const KeySlot& slot : DeleteListSlots) slot.Definition().DefinitionKind = KindUndefined;
    SelectF1(*this);
    plat::DeleteFile(DeleteListName);
    FillCaptionsFromDefinitions(true);
    plat::ShowMessage(plat::Ansi("Skasowano definicje klawiszy"));
}
