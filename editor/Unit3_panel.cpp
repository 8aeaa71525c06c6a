// Definition entry and commit in the side panel.
#include <string>

#include "editor/Amount.h"
#include "editor/KeyModel.h"
#include "editor/Unit3.h"
#include "link/s_komunik.h"
#include "platform/modal.h"
#include "platform/number.h"
#include "platform/text.h"

namespace {

constexpr int EuroItem = 4;       // the fifth payment, stored as payment number 8
constexpr int VersionTwoFunction = 17;  // the item of function 18

// Euro and function 18 need version 2 of the register's program; 0 means no test has read it.
void WarnOfOldRegister()
{
    if (RegisterVersion == 0 || RegisterVersion >= 2) return;
    plat::ShowMessage(plat::Ansi("   Nie można zapisać tej płatności do kasy.  ") + "\r" +
                      plat::Ansi("Opcja możliwa od wersji 2 programu pracy kasy"));
}

}  // namespace

void TForm3::rgDefinicjaClick(QObject*)
{
    const int kind = rgDefinicja->ItemIndex();
    const bool goods = kind == KindGoods, function = kind == KindFunction, payment = kind == KindPayment;
    if (payment) Edit10->SetText("0");
    cbTowary->setVisible(goods);
    cbPojedynczo->setVisible(goods);
    cbZaplata->setVisible(goods);
    cbParagon->setVisible(goods);
    Label2->setVisible(function);
    cbFunkcja->setVisible(function);
    Label3->setVisible(payment);
    cbPlatnosc->setVisible(payment);
    Label4->setVisible(payment);
    Edit10->setVisible(payment);
    Label5->setVisible(payment);
    if (goods) cbTowary->setFocus();
    if (function) cbFunkcja->setFocus();
    if (payment) cbPlatnosc->setFocus();
}

// Only digits and the two separators are typed into the amount; Backspace and the control
// characters (the clipboard shortcuts too) are dropped. Delete gives no character and still works.
void TForm3::Edit10KeyPress(QObject*, char& Key)
{
    const bool digit = Key >= '0' && Key <= '9';
    if (!digit && Key != '.' && Key != ',') Key = 0;
}

void TForm3::Edit10Exit(QObject*)
{
    std::string amount = Edit10->Text();
    Edit10->SetText(NormalizeAmount(amount) ? amount : std::string("!!!"));
}

// The lists are picked from, never typed into.
void TForm3::cbTowaryKeyPress(QObject*, char& Key) { Key = 0; }
void TForm3::cbFunkcjaKeyPress(QObject*, char& Key) { Key = 0; }
void TForm3::cbPlatnoscKeyPress(QObject*, char& Key) { Key = 0; }

void TForm3::cbPlatnoscChange(QObject*)
{
    if (cbPlatnosc->ItemIndex() == EuroItem) WarnOfOldRegister();
}

void TForm3::cbFunkcjaChange(QObject*)
{
    if (cbFunkcja->ItemIndex() == VersionTwoFunction) WarnOfOldRegister();
}

void TForm3::Button5Click(QObject*)
{
    const int kind = rgDefinicja->ItemIndex();
    if (PaymentLimitReached() && kind == KindPayment) {
        plat::ShowWarning(std::string(7, ' ') + plat::Ansi("Klawisz nie może zostać zatwierdzony.") +
                          std::string(8, ' ') + "\n" +
                          plat::Ansi("Zdefiniowano już maksymalną liczbę płatności (osiem)."));
        rgDefinicja->SetItemIndex(0);  // the key keeps the definition it had
    } else {
        KeyDefinition definition{};
        definition.DefinitionKind = uint8_t(kind < 0 ? KindUndefined : kind);
        // A list shows no item only for a stored number outside it (or before the goods are
        // loaded); such a choice is not stored.
        bool chosen = true;
        switch (kind) {
        case KindGoods:
            chosen = cbTowary->ItemIndex() >= 0;
            definition.Plu = uint16_t(cbTowary->ItemIndex() + 1);
            definition.SingleItem = cbPojedynczo->Checked() ? 1 : 0;
            definition.PriceRequired = cbZaplata->Checked() ? 1 : 0;
            definition.EndsReceipt = cbParagon->Checked() ? 1 : 0;
            break;
        case KindFunction:
            chosen = cbFunkcja->ItemIndex() >= 0;
            definition.Number = uint8_t(cbFunkcja->ItemIndex() + 1);
            break;
        case KindPayment: {
            const int payment = cbPlatnosc->ItemIndex();
            chosen = payment >= 0;
            definition.Number = payment == EuroItem ? EuroPaymentNumber : uint8_t(payment < 0 ? 0 : payment);
            if (std::optional<int64_t> amount = ConvertAmountText(Edit10->Text())) {
                definition.Amount = *amount;
            } else {
                plat::ShowMessage(plat::Ansi("WPROWADŹ KWOTĘ W ZŁOTYCH Z MAKSYMALNIE DWOMA MIEJSCAMI PO PRZECINKU"));
                Edit10->setFocus();
            }
            break;
        }
        default: break;
        }

        const int keyIndex = plat::StrToInt(lKlawisz->Caption());
        if (chosen)
            if (std::optional<KeySlot> slot = DefinitionSlotMap(rgAlty->ItemIndex(), keyIndex))
                slot->Definition() = definition;
    }
    FillCaptionsFromDefinitions(false);
}
