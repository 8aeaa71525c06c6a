#pragma once
// The main window in a fresh working folder, with the communication dialog, a scripted modal
// service and the application's real exception handler; for the tests of reading, writing and
// deleting key definitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/CaptionFile.h"
#include "editor/KeyDefinitionsFile.h"
#include "editor/KeyModel.h"
#include "editor/Unit3.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/text.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"
#include "support/no_ports.h"

namespace transfers {

// Every slot's line as the writer puts it: the kind and that kind's own fields, nothing else.
inline std::vector<std::string> TableLines()
{
    std::vector<std::string> lines;
    for (const KeySlot& slot : TableOrder) lines.push_back(KeyDefinitionLine(slot));
    return lines;
}

inline KeyDefinition Goods(uint16_t plu, uint8_t single, uint8_t price, uint8_t ends)
{
    KeyDefinition d;
    d.DefinitionKind = KindGoods;
    d.Plu = plu;
    d.SingleItem = single;
    d.PriceRequired = price;
    d.EndsReceipt = ends;
    return d;
}
inline KeyDefinition Function(uint8_t number)
{
    KeyDefinition d;
    d.DefinitionKind = KindFunction;
    d.Number = number;
    return d;
}
inline KeyDefinition Payment(uint8_t number, int64_t amount)
{
    KeyDefinition d;
    d.DefinitionKind = KindPayment;
    d.Number = number;
    d.Amount = amount;
    return d;
}

// All 64 keys defined with what the register accepts: goods of the first PLUs, every function,
// and payments on `payments` of the 37 keys whose payment amounts the register holds.
inline void DefineAllKeys(int payments = 4)
{
    int n = 0, paid = 0;
    for (const KeySlot& slot : TableOrder) {
        bool counted = slot.Table == KeyTable::BaseKeys ||
                       ((slot.Table == KeyTable::LeftAltKeys || slot.Table == KeyTable::RightAltKeys) && slot.Index >= 10);
        KeyDefinition d;
        if (counted && paid < payments && n % 3 == 2) {
            static const uint8_t numbers[] = {0, 1, 2, 3, 8};
            d = Payment(numbers[paid % 5], paid == 0 ? 99999999900 : 150 * (paid + 1));
            ++paid;
        } else if (n % 2 == 0) {
            d = Goods(uint16_t(1 + n % 20), n % 3 == 0, n % 5 == 0, n % 7 == 0);
        } else {
            d = Function(uint8_t(1 + n % 19));
        }
        slot.Definition() = d;
        ++n;
    }
}

class Transfers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPortsPointNowhere);
        ASSERT_STREQ(std::getenv("DRUVEL_COM9"), "/nonexistent/druvel-no-port");
        plat::ResetTerminate();
        RegisterNoText = "";
        RegisterNoValue = 0;
        LastErrorCode = 0;
        UndefineAllKeys();
        plat::SetExceptionHandler(HandleApplicationException);
        form = std::make_unique<TForm3>();
        dialog = std::make_unique<TOknoKomunik>(form.get());
        OknoKomunik = dialog.get();
        plat::SetScreenCursor(plat::CursorKind::Default);
        modal->messages.clear();
    }
    void TearDown() override
    {
        OknoKomunik = nullptr;
        dialog.reset();
        form.reset();
        plat::SetExceptionHandler({});
        plat::ResetTerminate();
    }

    // The text of every message shown, in order.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const ShownMessage& m : modal->messages) texts.push_back(m.text);
        return texts;
    }
    // The application's exception handler was reached (its question box was shown).
    bool ExceptionReported()
    {
        for (const ShownMessage& m : modal->messages)
            if (m.title == A("Błąd wykonania programu")) return true;
        return false;
    }
    static bool Plain(const ShownMessage& m)
    {
        return m.icon == plat::MsgIcon::None && m.title == plat::ApplicationTitle() && m.buttons == plat::MsgButtons::Ok;
    }
    static bool ErrorBox(const ShownMessage& m)
    {
        return m.icon == plat::MsgIcon::Error && m.title == "Error" && m.buttons == plat::MsgButtons::Ok;
    }

    // What the user sees of the definitions, and what memory holds of them.
    struct Shown {
        std::vector<std::string> tables;
        int altMode, kind, function;
        std::string key, keyName;
        std::vector<std::string> captions;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown Now() const
    {
        Shown now{TableLines(), form->rgAlty->ItemIndex(), form->rgDefinicja->ItemIndex(), form->cbFunkcja->ItemIndex(),
                  form->lKlawisz->Caption(), form->Klawisz->Caption(), {}};
        for (const CaptionBoxInfo& info : CaptionBoxOrder) now.captions.push_back(form->CaptionBox(info.Name)->Text());
        return now;
    }

    // A key other than F1 stands selected, so that selecting F1 again shows.
    void SelectOtherKey() { form->lKlawisz->SetCaption("5"); }
    bool F1Selected() const { return form->lKlawisz->Caption() == "0"; }

    // "Zapis do pliku" of the chosen file: its one box, refused as a name of the library's own
    // files (the box naming namePart) or saved, and whether F1 was selected after it.
    void ExpectSavedToFile(bool refused, const std::string& namePart, const std::string& chosen)
    {
        ASSERT_EQ(modal->messages.size(), 1u);
        if (refused) {
            EXPECT_TRUE(ErrorBox(modal->messages[0]));
            EXPECT_EQ(modal->messages[0].text, A("BŁĄD ZAPISU: ZASTRZEŻONA NAZWA PLIKU (") + namePart + ")");
            EXPECT_FALSE(F1Selected());
        } else {
            EXPECT_EQ(modal->messages[0].text, A("Definicje klawiszy zapisano do pliku ") + chosen);
            EXPECT_TRUE(F1Selected());
        }
    }

    // "Zapisz" in the communication dialog with a connection test's number, or "Anuluj".
    void DialogSaves(int registerNo)
    {
        modal->modalForms.push_back([this, registerNo](plat::Form&) {
            RegisterNoValue = registerNo;
            dialog->KlawZapis->click();
        });
    }
    void DialogCancelled()
    {
        modal->modalForms.push_back([this](plat::Form&) { dialog->KlawEsc->click(); });
    }
    void ChooseFile(const std::string& name)
    {
        modal->fileDialogs.push_back([name](plat::FileDialogSpec& details) {
            details.fileName = name;
            details.fileNames = {name};
            return true;
        });
    }

    TempFolder folder;
    ScopedModal modal;
    std::unique_ptr<TForm3> form;
    std::unique_ptr<TOknoKomunik> dialog;
};

}  // namespace transfers
