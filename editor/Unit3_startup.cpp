// The start-up load of the register's goods and payment names, and of its key definitions.
#include <QScopeGuard>
#include <string>

#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "editor/Unit3.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/blocking_call.h"
#include "platform/modal.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "ground/virno.h"

namespace {

constexpr const char* RequestFileName = "123.@#$";
constexpr const char* ConfigFileName = "konfig.txt";

// The goods names into "towary.txt", then the payment names into "plat.txt". False, with the
// failed call's output file deleted, when either gives a non-zero status.
bool ReadListsFromRegister()
{
    LibraryBuffer request, output;
    StrToCBuffer(RequestFileName, request);
    StrToCBuffer(GoodsFileName, output);
    LastErrorCode = plat::AfterPainting(__TowarMax, request.data(), output.data());
    if (LastErrorCode != 0) {
        plat::DeleteFile(GoodsFileName);
        return false;
    }
    StrToCBuffer(PaymentsFileName, output);
    LastErrorCode = plat::AfterPainting(__OPlat, request.data(), output.data());
    if (LastErrorCode != 0) {
        plat::DeleteFile(PaymentsFileName);
        return false;
    }
    return true;
}

// The way to the register after a Yes: its number, the request file and the two library calls,
// under the hourglass; a failed call's status is shown with the arrow back. False when the load
// ends there.
bool FetchFromRegister(TForm3& form)
{
    bool read = false;
    {
        // A settings file that cannot be read or a number that is none ends the load with an
        // exception: the busy cursor does not outlast it either.
        plat::BusyCursor busy;
        if (plat::FileExists(ConfigFileName)) {
            RegisterNoText = ReadConfigRegisterNo();
        } else {
            // The dialog's save sets RegisterNoText along with the file.
            if (OknoKomunik) OknoKomunik->ShowModal();
            if (!plat::FileExists(ConfigFileName)) return false;
        }

        plat::SetScreenCursor(plat::CursorKind::HourGlass);  // whatever the dialog left
        form.repaint();
        const auto registerNo = uint8_t(plat::StrToInt(RegisterNoText.str()));
        if (!WriteRequestFile(RequestFileName, registerNo)) {
            plat::ShowMessage(plat::Ansi("Nie udało się stworzyć pliku wejsciowego"));
            return false;
        }
        const auto removeRequest = qScopeGuard([] { plat::DeleteFile(RequestFileName); });
        read = ReadListsFromRegister();
    }
    if (!read) ShowErrorMessage();
    return read;
}

}  // namespace

void LoadRegisterLists()
{
    TForm3& form = *Form3;

    // Every PLU is listed, still without a name, and none is chosen until the load is through.
    form.cbTowary->ClearItems();
    ResetGoodsList();
    form.cbTowary->SetItems(GoodsItems());
    form.cbTowary->SetItemIndex(-1);

    const bool fromRegister =
        plat::MessageBox(plat::Ansi("Czy odczytać bazę towarową, płatności i  definicje klawiszy z podłączonej kasy?"),
                         plat::Ansi("Odpowiedz..."), plat::MsgIcon::Question,
                         plat::MsgButtons::YesNo) == plat::MsgAnswer::Yes;
    if (fromRegister && !FetchFromRegister(form)) return;

    // The files of this run's read, or after a No those of an earlier run.
    const bool goodsRead = plat::FileExists(GoodsFileName);
    if (goodsRead) ReadGoodsFile(GoodsFileName);

    // The payment names and the goods list are in place before the key definitions are read,
    // so that the captions it fills and the panel it leaves on F1 show the register's names.
    if (plat::FileExists(PaymentsFileName)) {
        ReadPaymentsFile(PaymentsFileName);
        for (int k = 1; k <= 3 && k < form.cbPlatnosc->ItemCount(); ++k)
            form.cbPlatnosc->SetItem(k, PaymentNames[size_t(k)]);
    }
    form.cbTowary->SetItems(GoodsItems());
    form.cbTowary->SetItemIndex(0);

    if (fromRegister && goodsRead) form.bOdczytClick(form.bOdczyt);
}
