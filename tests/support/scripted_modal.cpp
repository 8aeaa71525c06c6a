/*
 * Modal service for tests: messages, file and font dialogs and forms are recorded, and each call
 * takes its answer from the front of its own queue, falling back to a default when the queue is
 * empty. ScopedModal installs it and puts the earlier service back.
 */
#include "support/scripted_modal.h"

#include "platform/text.h"

plat::MsgAnswer ScriptedModal::Message(const plat::MessageSpec& details)
{
    messages.push_back({details.icon, details.title, details.text, details.buttons});
    if (!answers.empty()) {
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // With no scripted answer, a YesNo question gets No, a Yes-only message gets Yes and an Ok
    // message gets Ok.
    switch (details.buttons) {
    case plat::MsgButtons::YesNo: return plat::MsgAnswer::No;
    case plat::MsgButtons::Yes: return plat::MsgAnswer::Yes;
    case plat::MsgButtons::Ok: break;
    }
    return plat::MsgAnswer::Ok;
}

bool ScriptedModal::FileDialog(plat::FileDialogSpec& details)
{
    // Recorded before the queue is checked, so a dialog that is cancelled is still seen.
    fileDialogsShown.push_back(details);
    if (fileDialogs.empty()) return false;
    auto f = std::move(fileDialogs.front());
    fileDialogs.pop_front();
    return f(details);
}

bool ScriptedModal::FontDialog(plat::FontSpec& details)
{
    fontDialogsShown.push_back(details);
    if (fontDialogs.empty()) return false;
    auto f = std::move(fontDialogs.front());
    fontDialogs.pop_front();
    return f(details);
}

bool ScriptedModal::PrintDialog(plat::PrintSpec& details)
{
    if (printDialogs.empty()) return false;
    auto f = std::move(printDialogs.front());
    printDialogs.pop_front();
    return f(details);
}

void ScriptedModal::ShowModal(plat::Form& form)
{
    formsShown.push_back(form.objectName().toStdString());
    form.show();
    if (!modalForms.empty()) {
        auto f = std::move(modalForms.front());
        modalForms.pop_front();
        f(form);
    }
    form.hide();
}

ScopedModal::ScopedModal()
{
    auto modal = std::make_unique<ScriptedModal>();
    // The raw pointer is taken before ownership moves to the service.
    modal_ = modal.get();
    previous_ = plat::SetModalService(std::move(modal));
}

ScopedModal::~ScopedModal()
{
    plat::SetModalService(std::move(previous_));
}

std::function<bool(plat::FileDialogSpec&)> Choose(const QStringList& names)
{
    return [names](plat::FileDialogSpec& details) { return plat::TakeChosenFiles(details, names); };
}

std::string A(const char* utf8)
{
    return plat::Ansi(utf8);
}
