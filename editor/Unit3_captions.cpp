// The key-cap captions: editing, the default layout, the font and the caption file.
#include <QPalette>
#include <string>
#include <vector>

#include "editor/KeyModel.h"
#include "editor/Unit3.h"
#include "platform/modal.h"
#include "platform/text.h"

namespace {

constexpr size_t FKeyCaptionLength = 6;      // two fewer than an F-key box takes
constexpr size_t DigitCaptionLength = 3;     // one fewer than a digit box takes

// The 38 boxes key by key, each line 1 then line 2: F1 to F9, then the digits 0 to 9.
std::vector<plat::Edit*> AllCaptionBoxes(const TForm3& form)
{
    std::vector<plat::Edit*> boxes;
    for (uint8_t k = 0; k < CaptionKeyCount; ++k)
        for (uint8_t line : {1, 2}) boxes.push_back(form.KeyCaptionBox(k, line));
    return boxes;
}

// The caption of a defined key, before it is cut to the box's caption length.
std::string DefinitionCaption(const KeyDefinition& definition)
{
    switch (definition.DefinitionKind) {
    case KindGoods:
        // A PLU without a name, and one beyond the goods list, give an empty caption.
        return DosToWindowsText(GoodsNameOf(definition.Plu));
    case KindFunction:
        if (definition.Number < 1 || definition.Number > FunctionNames.size()) return {};
        return FunctionNames[definition.Number - 1].substr(5);
    case KindPayment:
        if (definition.Number == EuroPaymentNumber || definition.Number == 4) return PaymentNames[4];
        if (definition.Number <= 3) return PaymentNames[definition.Number];
        return {};
    default: return {};
    }
}

void CutTo(plat::Edit* box, size_t length)
{
    std::string text = box->Text();
    if (!text.empty() && text.size() > length) box->SetText(text.substr(0, length));
}

}  // namespace

void TForm3::FillCaptionsFromDefinitions(bool force)
{
    // The F-keys are captioned as they act without Alt, whatever the current mode.
    for (uint8_t k = 0; k < 9; ++k) {
        plat::Edit* box = KeyCaptionBox(k, 1);
        if (!force && !box->Text().empty()) continue;
        const KeyDefinition& definition = BaseKeys[k];
        if (definition.DefinitionKind == KindUndefined) {
            box->SetText("");
            box->show();
        } else if (definition.DefinitionKind <= KindPayment) {
            box->show();
            box->SetText(DefinitionCaption(definition));
        }
        CutTo(box, FKeyCaptionLength);
    }

    // The digit keys are captioned in the current mode; without Alt they have no definitions.
    const int altMode = rgAlty->ItemIndex();
    if (altMode == 3) return;
    for (int digit = 0; digit <= 9; ++digit) {
        const uint8_t keyIndex = uint8_t(digit == 0 ? 9 : 9 + digit);
        const std::optional<KeySlot> slot = DefinitionSlotMap(altMode, keyIndex);
        if (!slot) continue;  // the digit 0 with one Alt key
        plat::Edit* box = KeyCaptionBox(keyIndex, 1);
        if (!force && !box->Text().empty()) continue;
        const KeyDefinition& definition = slot->Definition();
        if (definition.DefinitionKind == KindUndefined) {
            box->hide();  // its text stays, cut like any other
        } else if (definition.DefinitionKind <= KindPayment) {
            box->show();
            box->SetText(DefinitionCaption(definition));
        }
        CutTo(box, DigitCaptionLength);
    }
}

void TForm3::Button2Click(QObject*)
{
    for (plat::Edit* box : AllCaptionBoxes(*this)) box->show();
}

void TForm3::Button1Click(QObject* Sender)
{
    if (plat::MessageBox(plat::Ansi("Czy przywrócić domyślny uklad klawiszy?"), "Uwaga", plat::MsgIcon::Question,
                         plat::MsgButtons::YesNo) == plat::MsgAnswer::Yes) {
        for (plat::Edit* box : AllCaptionBoxes(*this)) {
            box->SetText("");
            box->hide();
        }
    }
    iWkladkaMouseDown(Sender, Qt::LeftButton, Qt::NoModifier, Edit1->x(), Edit1->y());  // selects F1
}

void TForm3::bCzcionkaClick(QObject*)
{
    // The dialog opens with the last font chosen; a cancelled one leaves it as it was.
    plat::FontSpec chosen = FontDialog1;
    if (!plat::Modal().FontDialog(chosen)) return;
    FontDialog1 = chosen;
    for (plat::Edit* box : AllCaptionBoxes(*this)) {
        box->setFont(FontDialog1.font);
        QPalette colours = box->palette();
        colours.setColor(QPalette::Text, FontDialog1.color);
        box->setPalette(colours);
        box->repaint();
    }
}

