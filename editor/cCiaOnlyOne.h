#pragma once
// The single-instance guard: a component of the main window that lets one copy of the program
// run per user and brings that copy to the front when another one is started.
#include <QObject>
#include <string>

#include "platform/single_instance.h"

class TCiaOnlyOne : public QObject {
    Q_OBJECT
public:
    explicit TCiaOnlyOne(QObject* owner);
    ~TCiaOnlyOne() override;

    // The name by which copies of the program recognise each other; set by the stored layout.
    std::string Unique;

    // Runs once the component has been read with its form.
    virtual void Loaded();
    // Takes the lock named Unique, or, when another copy holds it, asks that copy to come to the
    // front and this one to end. Nothing of it is ever reported.
    void CheckOtherInstance();
    // Lets go of the lock; the destructor does it too.
    void Destroy();

    bool OtherInstanceFound() const { return found_; }

private:
    void Raise(const std::string& title);

    plat::SingleInstanceLock lock_;
    bool found_ = false;
};
