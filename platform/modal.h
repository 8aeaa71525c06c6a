#pragma once
// Every modal interaction goes through one service: message boxes, questions, file, font and
// print dialogs, and forms shown modally. Tests install a scripted service instead of the real one.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace plat {

class Form;

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, Yes, YesNo };
enum class MsgAnswer { Ok, Yes, No, Cancel };

struct MessageSpec {
    MsgIcon icon = MsgIcon::None;
    std::string title;  // program text
    std::string text;   // program text; CR separates lines
    MsgButtons buttons = MsgButtons::Ok;
};

struct FileDialogSpec {
    enum class Mode { Open, Save } mode = Mode::Open;
    std::string filter;      // "Description|*.ext|Description|*.*"
    std::string initialDir;
    std::string defaultExt;  // as stored in the layout, "*.txt"; handed over unaltered
    std::string fileName;    // in: proposed name; out: the chosen full name
    std::vector<std::string> fileNames;  // out: every marked file (open with multi-select)
    bool hideReadOnly = false;
    bool allowMultiSelect = false;
    bool sizeable = true;
    bool overwritePrompt = false;
    bool fileMustExist = false;
};

struct FontSpec {
    QFont font;
    QColor color;
    bool effects = true;  // colour, underline, strike-out
};

struct PrintSpec {
    QPrinter* printer = nullptr;
    int copies = 1;
    bool warnIfNotInstalled = true;
};

class ModalService {
public:
    virtual ~ModalService() = default;
    virtual MsgAnswer Message(const MessageSpec& details) = 0;
    virtual bool FileDialog(FileDialogSpec& details) = 0;
    virtual bool FontDialog(FontSpec& details) = 0;
    virtual bool PrintDialog(PrintSpec& details) = 0;
    // Shows the form modally and returns once it is hidden again.
    virtual void ShowModal(Form& form) = 0;
};

ModalService& Modal();
// Installs a service and returns the one it replaces (for tests; the real one is the default).
std::unique_ptr<ModalService> SetModalService(std::unique_ptr<ModalService> service);

// The names chosen in a file dialog, as the dialog gives them, into the details' fileName and
// fileNames. A name that the program's text cannot hold is refused with an error box, and the
// details stay as they were: the program must never read or write another file than the chosen one.
bool TakeChosenFiles(FileDialogSpec& details, const QStringList& chosen);

// The message boxes of the program's conventions.
void ShowError(const std::string& text);    // error icon, title "Error", OK
void ShowWarning(const std::string& text);  // warning icon, title "Warning", OK
void ShowMessage(const std::string& text);  // no icon, the application's title, OK
MsgAnswer MessageBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons);

// The real service, on Qt's dialogs.
std::unique_ptr<ModalService> MakeQtModalService();

}  // namespace plat
