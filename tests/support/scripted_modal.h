#pragma once
// A modal service for tests: records every interaction and gives scripted answers.
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/modal.h"

struct ShownMessage {
    plat::MsgIcon icon;
    std::string title;
    std::string text;  // program text
    plat::MsgButtons buttons;
};

class ScriptedModal : public plat::ModalService {
public:
    // Answers are used in order; without one, a message gets Ok (or No for a question) and a
    // dialog is cancelled.
    std::deque<plat::MsgAnswer> answers;
    std::deque<std::function<bool(plat::FileDialogSpec&)>> fileDialogs;
    std::deque<std::function<bool(plat::FontSpec&)>> fontDialogs;
    std::deque<std::function<bool(plat::PrintSpec&)>> printDialogs;
    std::deque<std::function<void(plat::Form&)>> modalForms;  // what the "user" does in the form

    std::vector<ShownMessage> messages;
    std::vector<plat::FileDialogSpec> fileDialogsShown;
    std::vector<plat::FontSpec> fontDialogsShown;
    std::vector<std::string> formsShown;  // component names

    plat::MsgAnswer Message(const plat::MessageSpec& details) override;
    bool FileDialog(plat::FileDialogSpec& details) override;
    bool FontDialog(plat::FontSpec& details) override;
    bool PrintDialog(plat::PrintSpec& details) override;
    void ShowModal(plat::Form& form) override;
};

// Installs a ScriptedModal for the lifetime of the object and puts the previous service back.
class ScopedModal {
public:
    ScopedModal();
    ~ScopedModal();
    ScriptedModal* operator->() { return modal_; }
    ScriptedModal& operator*() { return *modal_; }

private:
    ScriptedModal* modal_;
    std::unique_ptr<plat::ModalService> previous_;
};

// A file dialog's answer: the user picks these names, handed over as the real dialog hands them
// (Unicode), so that the service refuses a name the program's text cannot hold.
std::function<bool(plat::FileDialogSpec&)> Choose(const QStringList& names);

// UTF-8 source text as program text, for comparisons.
std::string A(const char* utf8);
