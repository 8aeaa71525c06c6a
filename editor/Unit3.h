#pragma once
// The main window: the keyboard picture with its caption boxes, the Alt mode, the definition
// side panel and the two button groups "Definicje klawiszy" and "Wygląd klawiatury".
//
// Its stored layout is resources/Unit3.ui (what both builds share) and the build's
// ":/layout/build.ini" (caption, pictures, caption-box colours and sizes). The handlers are
// split by concern:
//   Unit3.cpp            construction, event bindings, FormCreate, ApplicationException, Button4Click
//   Unit3_keyboard.cpp   the picture and key selection
//   Unit3_panel.cpp      definition entry and commit
//   Unit3_transfers.cpp  reading, writing and deleting key definitions
//   Unit3_startup.cpp    the start-up load of the register's lists
//   Unit3_captions.cpp   the key-cap captions
//   Unit3_captionfile.cpp  the caption file
//   Unit3_print.cpp      export and printing of the insert
#include <QObject>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "editor/CaptionFile.h"
#include "editor/cCiaOnlyOne.h"
#include "platform/form.h"
#include "platform/modal.h"
#include "platform/widgets.h"
#include "ui_Unit3.h"

// A caption box of the main window with the key and line it captions.
struct CaptionBoxEntry : CaptionBoxInfo {
    plat::Edit* Box;
};

class TForm3 : public plat::Form, public Ui::TForm3 {
    Q_OBJECT
public:
    // Reads the stored layout (the single-instance guard checks while it does), binds the
    // handlers and runs FormCreate. The first main window created becomes Form3 before
    // FormCreate runs, as the program's main form is known by its reference from the start.
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // The controls of the stored layout are the members of its Ui, by their component names:
    //   iWkladka      the keyboard picture, top left, with the 38 caption boxes over it: Edit1,
    //                 Edit1a ... Edit9, Edit9a, the two lines of F1 to F9 (8 characters each), and
    //                 e0, e0a ... e9, e9a, those of the digit keys (4 characters each)
    //   rgAlty        the Alt mode under the picture: its item index is the AltMode
    //   Bevel1        the frame of the definition side panel: rgDefinicja (its item index is the
    //                 DefinitionKind being edited), cbTowary, cbPojedynczo, cbZaplata, cbParagon,
    //                 Label2 "Funkcja: ", cbFunkcja, Label3 "Płatność:", cbPlatnosc, Label4
    //                 "Kwota:", Edit10 (the amount), Label5 "ZŁ", Button5 "Zatwierdź" (the
    //                 window's default button), Klawisz (the selected key's name with its Alt
    //                 prefix) and the hidden lKlawisz (the selected KeyIndex in decimal)
    //   Bevel2        group "Definicje klawiszy": StaticText1, bOdczyt, bZapis, Button4,
    //                 bKasowanie, bOdczytPlik, bZapisPlik
    //   Bevel3        group "Wygląd klawiatury": StaticText2, Button2, bbDrukuj, BitBtnOdczyt,
    //                 BitBtn1, bCzcionka, Button1
    //   Image1        hidden: the print master (PrintMaster)
    //   Image2        hidden: the export's drawing surface

    // The 38 caption boxes in the caption file's order, found by their component names once, as
    // the layout is read.
    const std::array<CaptionBoxEntry, CaptionBoxCount>& CaptionBoxes() const { return captionBoxes_; }
    // The box of a key's line (1 or 2).
    plat::Edit* KeyCaptionBox(uint8_t KeyIndex, uint8_t Line) const
    {
        return captionBoxes_[CaptionBoxPlaces[KeyIndex][Line - 1]].Box;
    }
    // The caption box of that component name (letter case not regarded).
    plat::Edit* CaptionBox(std::string_view name) const;

    // ---- Components that are not visible: dialogs and the single-instance guard -------------
    plat::FileDialogSpec OKlawisze;  // open a key-definitions file
    plat::FileDialogSpec zklawisze;  // save a key-definitions file
    plat::FileDialogSpec Save;       // save the insert picture
    plat::FileDialogSpec oBitmapa;   // open a caption file
    plat::PrintSpec pd;
    plat::FontSpec FontDialog1;
    TCiaOnlyOne* CiaOnlyOne1;

    // ---- Handlers: Unit3.cpp ----------------------------------------------------------------
    void FormCreate(QObject* Sender);
    void ApplicationException(QObject* Sender, const std::exception& E);
    void Button4Click(QObject* Sender);

    // ---- Handlers: Unit3_keyboard.cpp -------------------------------------------------------
    void iWkladkaMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // The enter handler of every caption box, bound with the box's key: each box selects its own
    // key, from either of its two lines (Edit1Enter for Edit1 and Edit1a ... Edit9Enter, e0Enter
    // for e0 and e0a ... e9Enter are this one handler).
    void CaptionBoxEnter(uint8_t KeyIndex, QObject* Sender);
    void rgAltyClick(QObject* Sender);
    void ShowKeyDefinition(uint8_t KeyIndex);
    void ResetDefinitionPanel();
    // The KeyIndex last passed to ShowKeyDefinition; another key resets the panel first.
    uint8_t LastShownKey = 0;

    // ---- Handlers: Unit3_panel.cpp ----------------------------------------------------------
    void rgDefinicjaClick(QObject* Sender);
    void Edit10KeyPress(QObject* Sender, char& Key);
    void Edit10Exit(QObject* Sender);
    void cbTowaryKeyPress(QObject* Sender, char& Key);
    void cbFunkcjaKeyPress(QObject* Sender, char& Key);
    void cbPlatnoscKeyPress(QObject* Sender, char& Key);
    void cbPlatnoscChange(QObject* Sender);
    void cbFunkcjaChange(QObject* Sender);
    void Button5Click(QObject* Sender);

    // ---- Handlers: Unit3_transfers.cpp ------------------------------------------------------
    void bOdczytClick(QObject* Sender);  // "Odczyt z kasy" and "Odczyt z pliku"
    void bZapisClick(QObject* Sender);   // "Zapis do kasy" and "Zapis do pliku"
    void bKasowanieClick(QObject* Sender);
    // Replaces the 64 definitions with a key-definitions file's, then shows no Alt with F1
    // selected and refills the captions. A read that fails changes nothing (definitions, panel and
    // captions stay as they were): a line that breaks the format is reported, and a file that
    // cannot be opened or read raises plat::IOError.
    void ReadKeyDefinitionsFile(std::string_view fileName);

    // ---- Handlers: Unit3_captions.cpp -------------------------------------------------------
    void Button2Click(QObject* Sender);  // "Edycja"
    void Button1Click(QObject* Sender);  // "Układ domyślny"
    void bCzcionkaClick(QObject* Sender);
    // Fills the first caption line of the keys from their definitions: with force every box the
    // fill reaches, without it only the empty ones.
    void FillCaptionsFromDefinitions(bool force);

    // ---- Handlers: Unit3_captionfile.cpp ----------------------------------------------------
    void BitBtnOdczytClick(QObject* Sender);  // "Odczyt z pliku" of the captions
    // The 38 captions into the picture's caption file (".bm0"); plat::IOError on failure.
    void WriteCaptionFile(std::string_view pictureName);
    // The 38 boxes from a caption file, each shown; plat::IOError on failure.
    void ReadCaptionFile(std::string_view fileName);

    // ---- Handlers: Unit3_print.cpp ----------------------------------------------------------
    void BitBtn1Click(QObject* Sender);  // the export
    void bbDrukujClick(QObject* Sender);

private:
    void ReadStoredLayout();
    void BindEvents();
    void FindCaptionBoxes();

    std::array<CaptionBoxEntry, CaptionBoxCount> captionBoxes_{};
};

// The main window, for the whole run.
extern TForm3* Form3;

// True from the module's start-up until the program block runs the start-up load.
extern bool StartupLoadPending;

// The module's start-up: "hourglas.ani" from the current folder replaces the busy cursor when it
// loads (silently not otherwise), and the start-up load becomes pending.
void InitializeUnit3();

// The application's exception handler: Form3's ApplicationException; before there is a Form3,
// the same question, whose Yes ends the program.
void HandleApplicationException(QObject* Sender, const std::exception& E);

// While not empty, the export's target name, taken without asking (printing's temporary picture).
extern std::string PrintPictureFile;

// The start-up load of the register's goods and payment names (Unit3_startup.cpp).
void LoadRegisterLists();

// Whether a file-name part is one of the names the register library keeps for itself, "KONFIG.TXT"
// and "RAPORT.TXT", in any letter case (Unit3_transfers.cpp).
bool IsReservedName(std::string_view namePart);

// Writes the request file that names the register for a library read: "#" and the number in
// decimal, "#", "#". False on any input/output error, an old file that cannot be deleted included.
bool WriteRequestFile(std::string_view fileName, uint8_t registerNo);
