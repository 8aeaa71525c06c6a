#include "editor/cCiaOnlyOne.h"

#include <QCoreApplication>
#include <QWidget>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/text.h"

TCiaOnlyOne::TCiaOnlyOne(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("CiaOnlyOne1"));
}

TCiaOnlyOne::~TCiaOnlyOne()
{
    Destroy();
}

void TCiaOnlyOne::Loaded()
{
    CheckOtherInstance();
}

void TCiaOnlyOne::CheckOtherInstance()
{
    if (Unique.empty()) Unique = plat::FromQt(QCoreApplication::applicationFilePath());
    for (char& c : Unique)
        if (c == ' ' || c == '\\') c = '_';

    if (lock_.Acquire(Unique) != plat::SingleInstanceLock::State::OtherRunning) {
        // The only copy, also when no lock could be had at all.
        lock_.OnRaiseRequest = [this](const std::string& title) { Raise(title); };
        return;
    }
    // The running copy brings its window to the front when its title is this copy's own: the
    // platform's default title, the executable's name.
    std::string title = plat::ApplicationTitle().substr(0, 255);
    plat::SetApplicationTitle("");
    lock_.RequestRaise(title);
    found_ = true;  // this copy's window is not shown
    plat::Terminate();
}

void TCiaOnlyOne::Raise(const std::string& title)
{
    if (title != plat::ApplicationTitle()) return;
    if (auto* owner = qobject_cast<QWidget*>(parent())) plat::RestoreAndRaise(owner->window());
}

void TCiaOnlyOne::Destroy()
{
    lock_.Release();
}
