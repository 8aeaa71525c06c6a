#pragma once
// The main window made as the program makes it, with the program's exception handler, in a
// working folder of its own with its dialogs scripted: for the tests of what its buttons read,
// write and print.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/Unit3.h"
#include "platform/application.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::ResetTerminate();
        plat::SetExceptionHandler(HandleApplicationException);
        form = std::make_unique<TForm3>();
    }
    void TearDown() override
    {
        form.reset();
        plat::SetExceptionHandler({});
    }

    // The next file dialog chooses this name.
    void ChooseInDialog(const std::string& name)
    {
        modal->fileDialogs.push_back([name](plat::FileDialogSpec& details) {
            details.fileName = name;
            return true;
        });
    }

    TempFolder folder;
    ScopedModal modal;
    std::unique_ptr<TForm3> form;
};
