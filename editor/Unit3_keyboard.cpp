// The keyboard picture and key selection: the hit test of a press on the picture, the caption
// boxes' enter events, the Alt mode, and the side panel showing the selected key's definition.
#include <string>

#include "editor/Amount.h"
#include "editor/KeyModel.h"
#include "editor/Unit3.h"
#include "platform/text.h"

namespace {

constexpr uint8_t FirstDigitKey = 9;  // KeyIndex of the digit 0; F1..F9 come before it

// The name of a key in an Alt mode: the mode's prefix and the key's text, empty for a pair that
// cannot be defined.
std::string KeyName(int altMode, uint8_t keyIndex)
{
    if (!DefinitionSlotMap(altMode, keyIndex)) return {};
    std::string prefix;
    switch (altMode) {
    case 0: prefix = "LEWY+PR.ALT+"; break;
    case 1: prefix = "LEWY  ALT+"; break;
    case 2: prefix = "PRAWY ALT+"; break;
    default: break;
    }
    std::string key = keyIndex < FirstDigitKey ? "F" + std::to_string(keyIndex + 1)
                                               : std::to_string(keyIndex - FirstDigitKey);
    return prefix + key;
}

}  // namespace

void TForm3::iWkladkaMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    Klawisz->SetCaption("");
    // F-keys first, then the digits 0 to 9; the first hit wins. A key's rectangle spans both of
    // its caption lines, and a digit key's reaches one box width left, over the printed digit.
    for (uint8_t k = 0; k < CaptionKeyCount; ++k) {
        const plat::Edit* box = KeyCaptionBox(k, 1);
        const int L = box->x(), T = box->y(), W = box->width(), H = box->height();
        const int left = k < FirstDigitKey ? L : L - W;
        if (left <= X && X <= L + W && T <= Y && Y <= T + 2 * H) {
            ShowKeyDefinition(k);
            iWkladka->SetHint("");
            return;
        }
    }
    // No key there: nothing can be defined until a key is selected again.
    rgDefinicja->SetItemIndex(0);
    Button5->hide();
    iWkladka->SetHint("");
    rgDefinicja->hide();
}

void TForm3::ShowKeyDefinition(uint8_t KeyIndex)
{
    const int altMode = rgAlty->ItemIndex();
    rgDefinicja->show();
    Button5->show();
    Klawisz->SetCaption(KeyName(altMode, KeyIndex));
    if (KeyIndex != LastShownKey) {
        ResetDefinitionPanel();
        LastShownKey = KeyIndex;
    }
    lKlawisz->SetCaption(std::to_string(KeyIndex));

    const std::optional<KeySlot> slot = DefinitionSlotMap(altMode, KeyIndex);
    const KeyDefinition definition = slot ? slot->Definition() : KeyDefinition{};
    // The lists, check boxes and amount are set after the kind, whose click handler runs as the
    // kind changes: the values set here are the ones that stay.
    switch (definition.DefinitionKind) {
    case KindGoods:
        rgDefinicja->SetItemIndex(1);
        rgDefinicja->show();
        cbTowary->SetItemIndex(int(definition.Plu) - 1);
        cbTowary->show();
        cbPojedynczo->SetChecked(definition.SingleItem != 0);
        cbPojedynczo->show();
        cbZaplata->SetChecked(definition.PriceRequired != 0);
        cbZaplata->show();
        cbParagon->SetChecked(definition.EndsReceipt != 0);
        cbParagon->show();
        Label5->hide();
        break;
    case KindFunction:
        rgDefinicja->SetItemIndex(2);
        rgDefinicja->show();
        cbFunkcja->SetItemIndex(int(definition.Number) - 1);
        cbFunkcja->show();
        Label2->show();
        Label5->hide();
        break;
    case KindPayment: {
        rgDefinicja->SetItemIndex(3);
        rgDefinicja->show();
        cbPlatnosc->SetItemIndex(definition.Number == EuroPaymentNumber ? 4 : int(definition.Number));
        cbPlatnosc->show();
        Label3->show();
        Label5->show();
        std::string amount = std::to_string(definition.Amount);
        FormatAmount(amount);
        Edit10->SetText(amount);
        Label4->show();
        break;
    }
    default:  // undefined
        rgDefinicja->SetItemIndex(0);
        rgDefinicja->show();
        Label5->hide();
        break;
    }

    if (Klawisz->Caption().empty()) {
        rgDefinicja->hide();
        Button5->hide();
    }
}

void TForm3::ResetDefinitionPanel()
{
    rgDefinicja->SetItemIndex(0);
    cbTowary->SetItemIndex(0);
    cbTowary->hide();
    for (plat::CheckBox* flag : {cbPojedynczo, cbZaplata, cbParagon}) {
        flag->SetChecked(false);
        flag->hide();
    }
    cbPlatnosc->SetItemIndex(0);
    cbPlatnosc->hide();
    cbFunkcja->SetItemIndex(0);
    cbFunkcja->hide();
    Label2->hide();
    Label3->hide();
    Label4->hide();
}

void TForm3::CaptionBoxEnter(uint8_t KeyIndex, QObject*)
{
    ShowKeyDefinition(KeyIndex);
}

// A new Alt mode shows F1 in it.
void TForm3::rgAltyClick(QObject* Sender)
{
    iWkladkaMouseDown(Sender, Qt::LeftButton, Qt::NoModifier, Edit1->x(), Edit1->y());
}
