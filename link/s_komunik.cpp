#include "link/s_komunik.h"

#include <QApplication>
#include <QRadioButton>
#include <QShowEvent>

#include "libs/protocol/register_cmd.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "platform/application.h"
#include "platform/blocking_call.h"
#include "ground/kuvalin.h"
#include "platform/modal.h"
#include "ground/register_status.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "ground/virno.h"
#include "ui_s_komunik.h"

uint8_t RegisterVersion = 0;
TCommConfig CommConfig;
int32_t RegisterNoValue = 0;
int ModelCode = 0;
uint8_t AnswerBuffer[256];
uint8_t SpareBuffer[256];
TOknoKomunik* OknoKomunik = nullptr;

namespace {

QFont SansSerif(int pixels)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    return font;
}

// One of the library's line files, closed on every way out. Close is true when the file took the
// old one's place.
class LibraryLineFile {
public:
    ~LibraryLineFile() { Close(); }
    bool Open(std::string_view name)
    {
        LibraryBuffer buffer;
        StrToCBuffer(name, buffer);
        open_ = _OtwartoPlik(&handle_, buffer.data(), 1);
        return open_;
    }
    bool WriteLine(std::string_view line)
    {
        LibraryBuffer buffer;
        StrToCBuffer(line, buffer);
        return _ZapisanoDoPlikuLinie(handle_, buffer.data());
    }
    bool Close()
    {
        const bool saved = open_ && _ZamknieciePliku(&handle_);
        open_ = false;
        return saved;
    }

private:
    uint32_t handle_ = 0;
    bool open_ = false;
};

// The save's own statuses: the codes of an output file that cannot be opened or written.
constexpr uint8_t CannotOpenOutput = 8;
constexpr uint8_t CannotWriteOutput = 17;

// A file of the save that could not be written: the error box of the save's own status, then the
// plain message. LastErrorCode is not the save's: it holds what an earlier register exchange left
// (a time-out, say), which has nothing to do with this failure.
void ReportNotSaved(uint8_t status)
{
    plat::ShowError(ErrorTextFor(status));
    plat::ShowMessage(plat::Ansi("Nie zapisano parametrów komunikacji."));
}

std::string SettingsLine(const TCommConfig& config, const std::string& registerNo)
{
    std::string line = "$" + registerNo + "\t";
    line += "com" + std::to_string(config.ComPort);
    line += ":" + std::to_string(config.Baud);
    line += ":mux" + std::to_string(config.Mux);
    line += config.Mux > 0 ? ":" + std::to_string(config.Channel) : std::string(":1");
    line += "\t" + std::to_string(config.Timeout);
    return line;
}

// The serial port, closed again on every way out once it has been opened.
class OpenPort {
public:
    ~OpenPort() { UnInitializePort(); }
};

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int ModelCodeForLetter(uint8_t letter)
{
    for (const auto& entry : ModelLetterTable)
        if (entry.letter == letter) return entry.model;
    return 0;
}

TOknoKomunik::TOknoKomunik(QWidget* parent) : plat::Form(parent)
{
    Ui::TOknoKomunik layout;
    layout.setupUi(this);
    Bevel1 = layout.Bevel1;
    Bevel3 = layout.Bevel3;
    Label1 = layout.Label1;
    seCOM = layout.seCOM;
    NapisTimeout = layout.NapisTimeout;
    WartoscTimeout = layout.WartoscTimeout;
    GrupaMux = layout.GrupaMux;
    GrupaSzybkosc = layout.GrupaSzybkosc;
    GrupaKanal = layout.GrupaKanal;
    KlawEsc = layout.KlawEsc;
    KlawZapis = layout.KlawZapis;
    KlawPolacz = layout.KlawPolacz;

    // A dialog border that cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(606, 202);

    setFont(SansSerif(11));
    for (QWidget* control : std::initializer_list<QWidget*>{Label1, NapisTimeout, seCOM, GrupaMux, GrupaSzybkosc, GrupaKanal})
        control->setFont(SansSerif(16));
    WartoscTimeout->setFont(SansSerif(23));
    // Labels take the room their text needs, as the form library's own do; the stored places,
    // made with the original font, are the least they take.
    for (plat::Label* label : {Label1, NapisTimeout}) label->resize(label->size().expandedTo(label->sizeHint()));

    seCOM->SetMaxLength(1);
    WartoscTimeout->SetMaxLength(4);
    GrupaMux->SetItems({plat::Ansi("bez multipleksera"), plat::Ansi("MUX 1")});
    GrupaMux->SetItemIndex(0);
    GrupaSzybkosc->SetItems({"9600", "19200"});
    GrupaSzybkosc->SetItemIndex(0);
    GrupaKanal->SetItems({"nr 1", "nr 2", "nr 3", "nr 4"});
    GrupaKanal->SetItemIndex(0);

    // Tab order: time-out, multiplexer, speed, channel, the three buttons, COM port.
    std::vector<QWidget*> chain{WartoscTimeout};
    for (plat::RadioGroup* group : {GrupaMux, GrupaSzybkosc, GrupaKanal})
        for (int i = 0; i < group->ItemCount(); ++i) chain.push_back(group->ItemButton(i));
    chain.insert(chain.end(), {KlawEsc, KlawZapis, KlawPolacz, seCOM});
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    KlawPolacz->setFocus();

    KlawEsc->OnClick = [this](QObject* sender) { KlawEscClick(sender); };
    KlawZapis->OnClick = [this](QObject* sender) { KlawZapisClick(sender); };
    KlawPolacz->OnClick = [this](QObject* sender) { KlawPolaczClick(sender); };
    GrupaMux->OnClick = [this](QObject* sender) { GrupaMuxClick(sender); };
}

// The window the dialog stands over: its parent's, else the one that is active as it opens, else
// the program's other visible window.
QWidget* TOknoKomunik::MainWindow() const
{
    if (parentWidget()) return parentWidget()->window();
    if (QWidget* active = QApplication::activeWindow(); active && active != this) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && qobject_cast<plat::Form*>(w)) return w;
    return nullptr;
}

void TOknoKomunik::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        if (QWidget* main = MainWindow()) {
            QRect client(QPoint(), size());
            client.moveCenter(main->geometry().center());
            move(client.topLeft() - (geometry().topLeft() - pos()));
        }
    }
    plat::Form::showEvent(event);
}

void TOknoKomunik::FillCommConfig()
{
    CommConfig.ComPort = uint8_t(seCOM->Value());
    CommConfig.Timeout = uint16_t(WartoscTimeout->Value());
    CommConfig.Baud = GrupaSzybkosc->ItemIndex() == 1 ? 19200 : 9600;
    CommConfig.Channel = uint8_t(GrupaKanal->ItemIndex() + 1);
    CommConfig.Mux = uint8_t(GrupaMux->ItemIndex());
}

void TOknoKomunik::KlawZapisClick(QObject*)
{
    // A file that cannot be opened is reported as a line that cannot be written: the user must
    // not take the settings for saved.
    LibraryLineFile in;
    if (!in.Open("in")) {
        ReportNotSaved(CannotOpenOutput);
        Close();
        return;
    }
    RegisterNoText = RegisterNoValue == 0 ? std::string("01") : std::to_string(RegisterNoValue);
    bool written = true;
    for (const std::string& line : {"#" + RegisterNoText.str(), std::string("#"), std::string("#")}) {
        if (!in.WriteLine(line)) {
            written = false;
            break;
        }
    }
    // A file that could not take the old one's place was not written, whatever its lines did.
    if (!in.Close() || !written) {
        ReportNotSaved(CannotWriteOutput);
        Close();
        return;
    }

    FillCommConfig();
    LibraryLineFile konfig;
    if (!konfig.Open("KONFIG.TXT")) {
        ReportNotSaved(CannotOpenOutput);  // the dialog stays open with its settings for another try
        return;
    }
    written = konfig.WriteLine(SettingsLine(CommConfig, RegisterNoText));
    if (!konfig.Close() || !written) {
        ReportNotSaved(CannotWriteOutput);  // the dialog stays open with its settings for another try
        return;
    }
    Close();
}

void TOknoKomunik::KlawEscClick(QObject*)
{
    Close();
}

void TOknoKomunik::GrupaMuxClick(QObject*)
{
    GrupaKanal->setEnabled(GrupaMux->ItemIndex() > 0);
}

bool TOknoKomunik::TestConnection()
{
    const std::string portFailed = plat::Ansi("Niemożliwe zainicjowanie portu szeregowego");
    ModelCode = 0;
    RegisterNoValue = 0;
    CommConfig.Timeout = uint16_t(WartoscTimeout->Value());
    CommConfig.ComPort = uint8_t(seCOM->Value());
    CommConfig.Baud = GrupaSzybkosc->ItemIndex() == 1 ? 19200 : 9600;

    UnInitializePort();  // whatever an earlier use left open
    LastErrorCode = InitializePort(CommConfig.ComPort, CommConfig.Baud, CommConfig.Timeout, CommConfig.Timeout);
    if (LastErrorCode != 0) {
        plat::ShowMessage(portFailed);
        LastErrorCode = 0;
        return false;
    }
    OpenPort port;

    CommConfig.Channel = uint8_t(GrupaKanal->ItemIndex() + 1);
    CommConfig.Mux = uint8_t(GrupaMux->ItemIndex());
    if (CommConfig.Mux > 0 && plat::AfterPainting(UstawKanal, CommConfig.Channel) == 0) {
        plat::ShowMessage(portFailed);
        return false;
    }

    uint8_t status = plat::AfterPainting(RSSequence, lineproto::kCmdIdentify, 4, 0, AnswerBuffer, SpareBuffer);
    if (status != 0) {
        LastErrorCode = status;
        ShowErrorMessage();
        return false;
    }
    ModelCode = ModelCodeForLetter(AnswerBuffer[0]);
    RegisterVersion = AnswerBuffer[1];

    status = plat::AfterPainting(RSSequence, lineproto::kCmdNumber, 3, 0, AnswerBuffer, SpareBuffer);
    if (status == 0 && !(IsDigit(AnswerBuffer[0]) && IsDigit(AnswerBuffer[1])))
        status = kStatusBadAnswer;  // a number that is not two decimal digits is a bad answer
    if (status != 0) {
        LastErrorCode = status;
        ShowErrorMessage();
        return false;
    }
    RegisterNoText = std::string(reinterpret_cast<const char*>(AnswerBuffer), 2);
    RegisterNoValue = (AnswerBuffer[0] - '0') * 10 + (AnswerBuffer[1] - '0');
    return true;
}

void TOknoKomunik::KlawPolaczClick(QObject*)
{
    bool connected;
    {
        // The cursor found comes back: the start-up load opens this dialog under its hourglass.
        plat::BusyCursor busy(plat::BusyCursor::After::Found);
        connected = TestConnection();
    }
    if (!connected) {
        KlawZapis->setEnabled(false);
        return;
    }
    if (ModelCode == OrbaModelCode) {
        KlawZapis->setEnabled(true);
        // The link works whatever the save then meets: the announcement first, then the save,
        // which reports its own failure after it.
        plat::ShowMessage(plat::Ansi("Połączenie poprawne - kasa :") + "KAVEL " + "ORBA");
        KlawZapisClick(KlawZapis);
        return;
    }
    plat::ShowError(plat::Ansi("Podłączone urządzenie nie jest kasą KAVEL ORBA"));
}

std::string ReadConfigRegisterNo()
{
    plat::TextReader file("konfig.txt");
    std::string line = file.ReadLine();
    file.Close();
    if (line.size() < 2) return {};  // no number on this line
    if (line.size() == 2 || uint8_t(line[2]) < uint8_t('0')) return line.substr(1, 1);
    return line.substr(1, 2);
}
