/*
 * Builds the main window and provides the module's start-up and application exception routing.
 * Shared state is Form3, set by the first window's constructor and cleared by its destructor, and
 * StartupLoadPending, set by InitializeUnit3. The constructor builds the window in order: layout
 * and caption boxes, then handler bindings, then the single-instance guard, then FormCreate
 * through plat::Dispatch. Exceptions go to Form3's ApplicationException once Form3 exists, or to
 * the same question directly before that.
 */
#include "editor/Unit3.h"

#include <QDir>
#include <functional>

#include "editor/KeyModel.h"
#include "platform/animated_cursor.h"
#include "platform/application.h"
#include "platform/layout.h"
#include "platform/text.h"
#include "link/s_komunik.h"

TForm3* Form3 = nullptr;
bool StartupLoadPending = false;

namespace {

// The question after an exception that left a handler; true when the user chose to end.
bool AskToEnd(const std::exception& e)
{
    // The message parts are separated by "\r".
    std::string text = plat::Ansi("Wystąpił wyjątek: ") + "\r" + e.what() + "\r" +
                       plat::Ansi("Aplikacja może pracować niestabilnie.") + "\r" +
                       plat::Ansi("Czy zakończyć program?");
    // Only Yes counts as ending; closing or No keeps the program running.
    return plat::MessageBox(text, plat::Ansi("Błąd wykonania programu"), plat::MsgIcon::None,
                            plat::MsgButtons::YesNo) == plat::MsgAnswer::Yes;
}

std::string CurrentFolder()
{
    return plat::FromQt(QDir::currentPath());
}

}  // namespace

void InitializeUnit3()
{
    // LoadAnimatedCursor's empty result leaves the default busy cursor in place.
    if (auto cursor = plat::LoadAnimatedCursor("hourglas.ani")) plat::ReplaceHourGlass(std::move(*cursor));
    StartupLoadPending = true;
}

void HandleApplicationException(QObject* Sender, const std::exception& E)
{
    // Form3 is null before the main window is constructed and after it is destroyed, so exceptions
    // outside that span still get the question.
    if (Form3)
        Form3->ApplicationException(Sender, E);
    else if (AskToEnd(E))
        plat::Terminate();
}

TForm3::TForm3(QWidget* parent) : plat::Form(parent)
{
    // Form3 is set before any handler can run, so handlers and the exception routing see it; a
    // later window leaves it unchanged.
    if (!Form3) Form3 = this;
    // Must come before BindEvents, which reads the widgets made by setupUi and the captionBoxes_
    // filled by FindCaptionBoxes.
    ReadStoredLayout();
    BindEvents();
    // The guard is part of the stored layout: it checks for a running copy as the layout is read,
    // before the creation event and before the window can be shown.
    CiaOnlyOne1 = new TCiaOnlyOne(this);
    CiaOnlyOne1->Unique = "KAVELORBA123";
    CiaOnlyOne1->Loaded();
    plat::Dispatch(this, [this] { FormCreate(this); });
}

TForm3::~TForm3()
{
    // Clears Form3 only for the window it names, so destroying another window does not lose the
    // reference.
    if (Form3 == this) Form3 = nullptr;
}

void TForm3::ReadStoredLayout()
{
    setupUi(this);
    // Follows setupUi because it looks up the caption boxes among the widgets setupUi created.
    FindCaptionBoxes();

    // The stored tab order skips the radio groups, which take no focus themselves; their items do.
    plat::SetTabOrder({e0a, rgDefinicja, cbPojedynczo});
    plat::SetTabOrder({cbTowary, rgAlty, bOdczyt});

    plat::ApplyStoredFonts(this);
    plat::ApplyBuildLayout(*this, QStringLiteral(":/layout/build.ini"));
    plat::AutoSizeLabels(this);
    QPalette colours = palette();
    // Gives the window background the button colour.
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    SetDesktopCentred(true);
    SetDefaultButton(Button5);
    cbFunkcja->SetItems({FunctionNames.begin(), FunctionNames.end()});
    cbPlatnosc->SetItems({PaymentNames.begin(), PaymentNames.end()});

    const std::string textFiles = plat::Ansi("Pliki tekstowe|*.txt|Wszystkie pliki|*.*");
    OKlawisze.mode = plat::FileDialogSpec::Mode::Open;
    OKlawisze.filter = textFiles;
    OKlawisze.defaultExt = "*.txt";
    OKlawisze.hideReadOnly = true;
    // The open dialog allows several files and also accepts a name that does not exist.
    OKlawisze.allowMultiSelect = true;
    OKlawisze.sizeable = true;
    OKlawisze.fileMustExist = false;
    zklawisze.mode = plat::FileDialogSpec::Mode::Save;
    zklawisze.filter = textFiles;
    zklawisze.defaultExt = "*.txt";
    zklawisze.overwritePrompt = false;
    Save.mode = plat::FileDialogSpec::Mode::Save;
    Save.filter = "Bitmaps (*.bmp)|*.bmp";
    Save.overwritePrompt = false;
    oBitmapa.mode = plat::FileDialogSpec::Mode::Open;
    oBitmapa.filter = plat::Ansi("Definicje tekstów na klawiszach (*.bm0)|*.bm0");
    oBitmapa.defaultExt = "*.bm0";
    pd.copies = 1;
    pd.warnIfNotInstalled = true;
    QFont captionFont(QStringLiteral("MS Sans Serif"));
    captionFont.setPixelSize(11);
    FontDialog1.font = captionFont;
    FontDialog1.color = palette().color(QPalette::WindowText);
    FontDialog1.effects = true;
}

void TForm3::BindEvents()
{
    using std::bind_front;
    // Both read buttons share one handler, as do the two write buttons below.
    bOdczyt->OnClick = bind_front(&TForm3::bOdczytClick, this);
    bOdczytPlik->OnClick = bind_front(&TForm3::bOdczytClick, this);
    bZapis->OnClick = bind_front(&TForm3::bZapisClick, this);
    bZapisPlik->OnClick = bind_front(&TForm3::bZapisClick, this);
    bKasowanie->OnClick = bind_front(&TForm3::bKasowanieClick, this);
    Button4->OnClick = bind_front(&TForm3::Button4Click, this);
    Button2->OnClick = bind_front(&TForm3::Button2Click, this);
    bbDrukuj->OnClick = bind_front(&TForm3::bbDrukujClick, this);
    BitBtnOdczyt->OnClick = bind_front(&TForm3::BitBtnOdczytClick, this);
    BitBtn1->OnClick = bind_front(&TForm3::BitBtn1Click, this);
    bCzcionka->OnClick = bind_front(&TForm3::bCzcionkaClick, this);
    Button1->OnClick = bind_front(&TForm3::Button1Click, this);

    iWkladka->OnMouseDown = bind_front(&TForm3::iWkladkaMouseDown, this);
    for (const CaptionBoxEntry& entry : captionBoxes_)
        entry.Box->OnEnter = bind_front(&TForm3::CaptionBoxEnter, this, entry.KeyIndex);
    rgAlty->OnClick = bind_front(&TForm3::rgAltyClick, this);

    rgDefinicja->OnClick = bind_front(&TForm3::rgDefinicjaClick, this);
    Edit10->OnKeyPress = bind_front(&TForm3::Edit10KeyPress, this);
    Edit10->OnExit = bind_front(&TForm3::Edit10Exit, this);
    cbTowary->OnKeyPress = bind_front(&TForm3::cbTowaryKeyPress, this);
    cbFunkcja->OnKeyPress = bind_front(&TForm3::cbFunkcjaKeyPress, this);
    cbFunkcja->OnChange = bind_front(&TForm3::cbFunkcjaChange, this);
    cbPlatnosc->OnKeyPress = bind_front(&TForm3::cbPlatnoscKeyPress, this);
    cbPlatnosc->OnChange = bind_front(&TForm3::cbPlatnoscChange, this);
    Button5->OnClick = bind_front(&TForm3::Button5Click, this);
}

void TForm3::FormCreate(QObject*)
{
    iWkladka->SetTransparent(false);
    // The dialogs start in the folder current at creation time, not at the time they are later
    // opened.
    zklawisze.initialDir = CurrentFolder();
    OKlawisze.initialDir = CurrentFolder();
    // Index 0 is the first entry of the names loaded in ReadStoredLayout.
    cbPlatnosc->SetItemIndex(0);
    cbFunkcja->SetItemIndex(0);
    Save.initialDir = CurrentFolder();
    // Uses Edit1's position inside the picture as a simulated left click.
    iWkladkaMouseDown(this, Qt::LeftButton, Qt::NoModifier, Edit1->x(), Edit1->y());  // selects F1
}

void TForm3::ApplicationException(QObject*, const std::exception& E)
{
    // After No the program keeps running.
    if (!AskToEnd(E)) return;
    Close();  // the main window: its closing ends the program
    plat::Terminate();
}

void TForm3::Button4Click(QObject*)
{
    // OknoKomunik is made after the main window in RunProgram, so the check covers a click that
    // comes before it exists.
    if (OknoKomunik) OknoKomunik->ShowModal();
}
