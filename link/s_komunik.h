#pragma once
// The communication-parameters dialog, the settings files it writes ("in" and "KONFIG.TXT"), and the
// connection test that reads the register's model, version and number through the serial library.
#include <cstdint>
#include <string>

#include "platform/form.h"
#include "platform/widgets.h"

// The version byte of the register's working program; 0 until a connection test has read it.
extern uint8_t RegisterVersion;

// The connection settings, filled from the dialog's controls by the save and by the test.
struct TCommConfig {
    uint8_t ComPort = 0;   // 1 to 9
    uint16_t Timeout = 0;  // 1 to 1000
    uint16_t Baud = 0;     // 9600 or 19200
    uint8_t Channel = 0;   // multiplexer channel 1 to 4
    uint8_t Mux = 0;       // 0 none, 1 "MUX 1"
};
extern TCommConfig CommConfig;

// The register number the last connection test read (0 to 99); 0 when its number request failed.
extern int32_t RegisterNoValue;

// The model the identification answer named: 6 is the ORBA, 1 to 5 other models, 0 unknown.
constexpr int OrbaModelCode = 6;
extern int ModelCode;

struct ModelLetter {
    uint8_t letter;  // first byte of the identification answer
    int model;
};
inline constexpr ModelLetter ModelLetterTable[] = {
    {'h', 1}, {'g', 2}, {'e', 3}, {'d', 4}, {'f', 5}, {'k', 6}, {0x84, 6}, {0x85, 6},
};
// The ModelCode of a first answer byte; 0 for a byte that is not in the table.
int ModelCodeForLetter(uint8_t letter);

// Every exchange answers into AnswerBuffer; SpareBuffer is handed over too and never read.
extern uint8_t AnswerBuffer[256];
extern uint8_t SpareBuffer[256];

class TOknoKomunik : public plat::Form {
    Q_OBJECT
public:
    // parent: the main window, over which the dialog stands centred whenever it is shown (without
    // one, the window that is active when it opens).
    explicit TOknoKomunik(QWidget* parent = nullptr);

    plat::Bevel* Bevel1;
    plat::Bevel* Bevel3;
    plat::Label* Label1;
    plat::SpinEdit* seCOM;
    plat::Label* NapisTimeout;
    plat::SpinEdit* WartoscTimeout;
    plat::RadioGroup* GrupaMux;
    plat::RadioGroup* GrupaSzybkosc;
    plat::RadioGroup* GrupaKanal;
    plat::Button* KlawEsc;
    plat::Button* KlawZapis;
    plat::Button* KlawPolacz;

    void KlawZapisClick(QObject* Sender);
    void KlawEscClick(QObject* Sender);
    void GrupaMuxClick(QObject* Sender);
    void KlawPolaczClick(QObject* Sender);

    // Tries the dialog's settings on the device at the end of the line; true when both the
    // identification and the number request were answered.
    bool TestConnection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillCommConfig();
    QWidget* MainWindow() const;
};

extern TOknoKomunik* OknoKomunik;

// The register number from the first line of "konfig.txt" in the current folder, as one or two
// characters; empty when that line is shorter than two characters. Raises plat::IOError when the
// file cannot be opened or read.
std::string ReadConfigRegisterNo();
