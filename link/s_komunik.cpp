#include "link/s_komunik.h"

#include <QApplication>
#include <QRadioButton>
#include <QShowEvent>

#include "link/errors.h"
#include "link/libtext.h"
#include "platform/application.h"
#include "platform/modal.h"
#include "platform/text.h"
#include "platform/textfile.h"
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
    GrupaMux->OnClick = [this](QObject* sender) { GrupaMuxClick(sender); };
}

void TOknoKomunik::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
        if (main && main != this) {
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

void TOknoKomunik::KlawEscClick(QObject*)
{
    Close();
}

void TOknoKomunik::GrupaMuxClick(QObject*)
{
    GrupaKanal->setEnabled(GrupaMux->ItemIndex() > 0);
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
