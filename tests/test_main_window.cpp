// The main window as its stored layout builds it, its creation handler, the exception handler and
// "Połączenie".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "editor/KeyModel.h"
#include "editor/Unit3.h"
#include "link/s_komunik.h"
#include "platform/application.h"
#include "platform/layout.h"
#include "platform/text.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

namespace {

// Checks the main window TForm3 against its stored layout and behaviour: names and lookups,
// control geometry, caption-box tables, fonts and start state, the keyboard picture, tab order,
// centring, per-build layout data, the exception handler and the button that opens the
// communication dialog. Each test builds a fresh form in the fixture, and the shared tables
// kControls and kTabOrder supply the expected rectangles and focus order. Tests that end the
// program or install an exception handler rely on the fixture to reset the terminate flag and the
// handler, so no test sees another's state. kResources is the folder of per-build subfolders
// ("1.50", "1.40"), each read below for its build.ini and keyboard.jpg.
const std::filesystem::path kResources = std::filesystem::path(DRUVEL_SOURCE_DIR) / "resources";

// A control's object name and its expected rectangle in its parent's coordinates, compared whole
// with QWidget::geometry().
struct Geometry {
    const char* name;
    int x, y, w, h;
};

// Every control whose place the layout fixes (labels that size themselves to their text aside).
const Geometry kControls[] = {
    {"iWkladka", 0, 0, 358, 406},      {"rgAlty", 0, 408, 361, 33},        {"Bevel1", 361, 7, 249, 186},
    {"rgDefinicja", 371, 8, 231, 57},  {"cbTowary", 401, 72, 201, 21},     {"cbPojedynczo", 433, 95, 129, 18},
    {"cbZaplata", 433, 119, 153, 18},  {"cbParagon", 433, 143, 137, 17},   {"Label2", 377, 76, 44, 13},
    {"cbFunkcja", 420, 72, 180, 21},   {"Label3", 371, 76, 46, 13},        {"cbPlatnosc", 430, 72, 140, 21},
    {"Label4", 371, 101, 33, 13},      {"Edit10", 449, 95, 97, 21},        {"Label5", 550, 101, 14, 13},
    {"Button5", 532, 160, 71, 26},     {"Bevel2", 360, 200, 249, 121},     {"Bevel3", 360, 328, 249, 113},
    {"bOdczyt", 392, 224, 97, 25},     {"bZapis", 496, 224, 89, 25},       {"Button4", 393, 255, 95, 26},
    {"bKasowanie", 496, 256, 89, 25},  {"bOdczytPlik", 392, 288, 97, 25},  {"bZapisPlik", 496, 288, 89, 25},
    {"Button2", 392, 348, 83, 25},     {"bbDrukuj", 493, 348, 91, 25},     {"BitBtnOdczyt", 392, 375, 81, 26},
    {"BitBtn1", 496, 375, 89, 26},     {"bCzcionka", 392, 407, 82, 26},    {"Button1", 491, 407, 95, 26},
    {"Edit1", 84, 12, 46, 16},   {"Edit1a", 84, 28, 46, 16},   {"Edit2", 153, 12, 49, 16},  {"Edit2a", 153, 28, 49, 16},
    {"Edit3", 223, 12, 48, 16},  {"Edit3a", 223, 28, 48, 16},  {"Edit4", 295, 12, 50, 16},  {"Edit4a", 295, 28, 50, 16},
    {"Edit5", 11, 78, 48, 19},   {"Edit5a", 11, 94, 48, 16},   {"Edit6", 84, 79, 46, 16},   {"Edit6a", 84, 94, 46, 16},
    {"Edit7", 152, 79, 49, 16},  {"Edit7a", 152, 94, 49, 16},  {"Edit8", 223, 78, 48, 16},  {"Edit8a", 223, 94, 48, 16},
    {"Edit9", 295, 78, 50, 16},  {"Edit9a", 295, 94, 50, 16},  {"e0", 105, 346, 26, 16},    {"e0a", 105, 362, 26, 16},
    {"e1", 105, 280, 26, 16},    {"e1a", 105, 296, 28, 17},    {"e2", 176, 280, 26, 16},    {"e2a", 176, 296, 28, 18},
    {"e3", 245, 280, 28, 16},    {"e3a", 245, 296, 30, 17},    {"e4", 105, 213, 26, 16},    {"e4a", 104, 229, 28, 16},
    {"e5", 176, 213, 26, 16},    {"e5a", 176, 229, 28, 17},    {"e6", 245, 213, 30, 17},    {"e6a", 245, 229, 30, 17},
    {"e7", 105, 145, 26, 16},    {"e7a", 105, 161, 28, 16},    {"e8", 176, 145, 26, 16},    {"e8a", 176, 161, 28, 16},
    {"e9", 245, 145, 26, 16},    {"e9a", 245, 161, 30, 16},
};

// Expected focus order from Edit1 on: the F-key boxes first, then the digit boxes by rows e7–e9,
// e4–e6, e1–e3 and e0, then the panel, the alt mode and the buttons. The tab test stops once it
// has visited as many controls as this table holds.
const char* const kTabOrder[] = {
    "Edit1", "Edit1a", "Edit2", "Edit2a", "Edit3", "Edit3a", "Edit4", "Edit4a", "Edit5", "Edit5a", "Edit6", "Edit6a",
    "Edit7", "Edit7a", "Edit8", "Edit8a", "Edit9", "Edit9a", "e7", "e7a", "e8", "e8a", "e9", "e9a", "e4", "e4a", "e5",
    "e5a", "e6", "e6a", "e1", "e1a", "e2", "e2a", "e3", "e3a", "e0", "e0a", "rgDefinicja", "cbPojedynczo", "cbZaplata",
    "cbParagon", "cbFunkcja", "cbPlatnosc", "Button5", "Edit10", "cbTowary", "rgAlty", "bOdczyt", "bZapis", "Button4",
    "bKasowanie", "bOdczytPlik", "bZapisPlik", "Button2", "bbDrukuj", "BitBtnOdczyt", "BitBtn1", "bCzcionka", "Button1",
};

// True for names starting "Edit" other than "Edit10", and for names starting with a lowercase 'e':
// "Edit5a" and "e0a" count, "Edit10" and "bOdczyt" do not. In kControls this picks 18 F-key boxes
// and 20 digit boxes.
bool IsCaptionBox(const QString& name)
{
    return name.startsWith(QLatin1String("Edit")) ? name != QLatin1String("Edit10") : name.startsWith(QLatin1Char('e'));
}

// Face colours of the current build: F-key caption boxes use the first, digit boxes the second.
QColor FKeyColour() { return {200, 199, 197}; }
QColor DigitColour() { return {184, 203, 209}; }

// Each test gets its own TForm3; the form is destroyed before the terminate flag and the exception
// handler are reset, so anything its destruction triggers still runs under the test's settings.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::ResetTerminate();
        form = std::make_unique<TForm3>();
    }
    void TearDown() override
    {
        form.reset();
        plat::ResetTerminate();
        plat::SetExceptionHandler({});
    }
    // The window must really be active before key clicks are sent, or Tab presses would not reach
    // its focus chain.
    void ShowActive()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    std::unique_ptr<TForm3> form;
};

}  // namespace

// FindComponent ignores case: "edit5A" finds Edit5a and "E0" finds e0. The global Form3 follows
// the form's life, becoming null once the form is destroyed.
TEST_F(MainWindow, BecomesForm3AndKeepsItsControlsUnderTheirComponentNames)
{
    EXPECT_EQ(Form3, form.get());
    EXPECT_EQ(form->objectName(), QStringLiteral("Form3"));
    EXPECT_EQ(form->FindComponent("edit5A"), form->Edit5a);
    EXPECT_EQ(form->FindComponent("E0"), form->e0);
    EXPECT_EQ(form->FindComponent("lKlawisz"), form->lKlawisz);
    EXPECT_EQ(form->CiaOnlyOne1->Unique, "KAVELORBA123");
    EXPECT_FALSE(form->CiaOnlyOne1->OtherInstanceFound());
    form.reset();
    EXPECT_EQ(Form3, nullptr);
}

// Labels that size themselves to their text are checked by position only, since their width
// depends on the font.
TEST_F(MainWindow, EveryControlStandsWhereTheLayoutPutsIt)
{
    for (const Geometry& g : kControls) {
        QWidget* control = form->FindComponent(g.name);
        ASSERT_NE(control, nullptr) << g.name;
        EXPECT_EQ(control->geometry(), QRect(g.x, g.y, g.w, g.h)) << g.name;
    }
    EXPECT_EQ(form->Klawisz->pos(), QPoint(377, 161));
    EXPECT_EQ(form->lKlawisz->pos(), QPoint(417, 208));
    EXPECT_EQ(form->StaticText1->pos(), QPoint(368, 204));
    EXPECT_EQ(form->StaticText2->pos(), QPoint(368, 328));
}

// 38 is 9 F keys and 10 digit keys, each with two caption boxes. F-key boxes take 8 characters and
// digit boxes 4, all start hidden and without a frame, and each has an OnEnter handler.
TEST_F(MainWindow, CaptionBoxesAreHiddenBorderlessAndColouredAsTheirKeyFaces)
{
    int boxes = 0;
    for (const Geometry& g : kControls) {
        QString name = QString::fromLatin1(g.name);
        if (!IsCaptionBox(name)) continue;
        ++boxes;
        auto* box = form->Find<plat::Edit>(g.name);
        ASSERT_NE(box, nullptr) << g.name;
        bool fKey = name.startsWith(QLatin1String("Edit"));
        EXPECT_EQ(box->MaxLength(), fKey ? 8 : 4) << g.name;
        EXPECT_EQ(box->Color(), fKey ? FKeyColour() : DigitColour()) << g.name;
        EXPECT_FALSE(box->hasFrame()) << g.name;
        EXPECT_TRUE(box->isHidden()) << g.name;
        EXPECT_EQ(box->font().pixelSize(), 12) << g.name;  // the window's font
        EXPECT_TRUE(box->OnEnter) << g.name;
    }
    EXPECT_EQ(boxes, 38);
}

TEST_F(MainWindow, TheCaptionBoxesAreFoundOnceInFileOrderWithTheirKeysAndLines)
{
    std::set<plat::Edit*> boxes;
    for (size_t i = 0; i < CaptionBoxCount; ++i) {
        const CaptionBoxEntry& entry = form->CaptionBoxes()[i];
        SCOPED_TRACE(CaptionBoxOrder[i].Name);
        EXPECT_STREQ(entry.Name, CaptionBoxOrder[i].Name);
        ASSERT_NE(entry.Box, nullptr);
        EXPECT_EQ(entry.Box, form->Find<plat::Edit>(entry.Name));
        EXPECT_EQ(entry.Box->MaxLength(), entry.MaxLength);
        EXPECT_EQ(form->KeyCaptionBox(entry.KeyIndex, entry.Line), entry.Box);
        EXPECT_EQ(form->CaptionBox(QString::fromLatin1(entry.Name).toUpper().toStdString()), entry.Box);
        boxes.insert(entry.Box);
    }
    EXPECT_EQ(boxes.size(), CaptionBoxCount);
    EXPECT_EQ(form->KeyCaptionBox(0, 1), form->Edit1);
    EXPECT_EQ(form->KeyCaptionBox(9, 2), form->e0a);
    EXPECT_EQ(form->KeyCaptionBox(18, 1), form->e9);
    EXPECT_THROW(form->CaptionBox("e10"), std::logic_error);
}

// Fonts are compared by family and pixel size; the window's background must equal the button
// colour.
TEST_F(MainWindow, CaptionFontsAndStartStateOfThePanel)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Definiowanie klawiszy w kasie KAVEL ORBA (ver.1.50)"));
    EXPECT_EQ(form->size(), QSize(610, 441));
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    EXPECT_EQ(form->DefaultButton(), form->Button5);

    struct FontCase {
        QWidget* control;
        const char* family;
        int pixels;
    } fonts[] = {
        {form.get(), "MS Sans Serif", 12}, {form->bOdczyt, "MS Sans Serif", 11},  {form->bZapisPlik, "MS Sans Serif", 11},
        {form->Button4, "MS Sans Serif", 12}, {form->Button1, "MS Sans Serif", 12}, {form->bbDrukuj, "MS Sans Serif", 12},
        {form->StaticText1, "MS Sans Serif", 13}, {form->StaticText2, "MS Sans Serif", 13},
        {form->rgAlty, "Arial", 11},      {form->Klawisz, "MS Sans Serif", 17},  {form->rgDefinicja, "MS Sans Serif", 12},
    };
    for (const auto& f : fonts) {
        EXPECT_EQ(f.control->font().families().value(0), QString::fromLatin1(f.family)) << f.control->objectName().toStdString();
        EXPECT_EQ(f.control->font().pixelSize(), f.pixels) << f.control->objectName().toStdString();
    }

    EXPECT_EQ(form->rgAlty->ItemIndex(), 3);
    EXPECT_EQ(form->rgAlty->ItemCount(), 4);
    EXPECT_EQ(form->rgAlty->Item(1), "LEWY    ALT");
    EXPECT_EQ(form->rgAlty->Columns(), 4);
    EXPECT_EQ(plat::FromQt(form->rgDefinicja->title()), A("Definicja klawisza"));
    EXPECT_EQ(form->rgDefinicja->Item(3), A("3 - PŁATNOŚĆ"));
    EXPECT_EQ(form->rgDefinicja->Columns(), 2);
    EXPECT_EQ(form->Edit10->Text(), "0");
    EXPECT_EQ(form->Edit10->MaxLength(), 9);
    EXPECT_EQ(form->Button5->Caption(), A("Zatwierdź"));
    EXPECT_EQ(form->Button1->Caption(), A("Układ domyślny"));
    EXPECT_EQ(form->Label5->Caption(), A("ZŁ"));
    EXPECT_EQ(form->Klawisz->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(form->cbFunkcja->ItemCount(), 19);
    EXPECT_EQ(form->cbFunkcja->Item(18), FunctionNames[18]);
    EXPECT_EQ(form->cbPlatnosc->ItemCount(), 5);
    EXPECT_EQ(form->cbPlatnosc->Item(4), "EURO");

    // The controls of the definition panel, the key label and both images start hidden; the
    // controls in the second list start visible.
    for (QWidget* hidden : std::initializer_list<QWidget*>{form->cbTowary, form->cbPojedynczo, form->cbZaplata,
                                                            form->cbParagon, form->Label2, form->cbFunkcja, form->Label3,
                                                            form->cbPlatnosc, form->Label4, form->Edit10, form->Label5,
                                                            form->lKlawisz, form->Image1, form->Image2})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    for (QWidget* shown : std::initializer_list<QWidget*>{form->iWkladka, form->rgAlty, form->rgDefinicja, form->Button5,
                                                           form->Klawisz, form->Bevel1, form->bOdczyt, form->Button1})
        EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
}

// The union of the visible children must be exactly 610×441: iWkladka starts at 0,0, rgAlty
// reaches y = 408 + 33 = 441, and Bevel1 reaches x = 361 + 249 = 610.
TEST_F(MainWindow, TheVisibleControlsFillTheClientArea)
{
    QRect reach;
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) reach |= child->geometry();
    EXPECT_EQ(reach, QRect(0, 0, 610, 441));
}

// 11811 dots per metre is 300 dots per inch; Image2 holds no picture.
TEST_F(MainWindow, PicturesOfTheLayout)
{
    EXPECT_TRUE(form->iWkladka->Stretch());
    EXPECT_EQ(form->Image1->Picture().size(), QSize(1314, 1219));
    EXPECT_EQ(form->Image1->Picture().dotsPerMeterX(), 11811);
    EXPECT_TRUE(form->Image2->Picture().isNull());
}

// The keyboard picture is only ever shown, stretched into its control: the control holds it at
// that size, and shows exactly what drawing the whole picture stretched into it gives.
TEST_F(MainWindow, TheKeyboardPictureIsHeldAtItsShownSizeWithTheSamePixels)
{
    // Three cases: the program's own layout with the picture already made at its shown size, and
    // each build's layout applied from its build.ini.
    const struct {
        const char* build;
        QSize whole;
        bool own;  // the program's own layout, with the picture made at its shown size in the build
    } builds[] = {{"1.50", {1074, 1216}, true}, {"1.40", {1072, 1214}, false}, {"1.50", {1074, 1216}, false}};
    for (const auto& b : builds) {
        SCOPED_TRACE(std::string(b.build) + (b.own ? " as built" : " read from its file"));
        const std::filesystem::path folder = kResources / b.build;
        // The own case only asserts that the shown-size picture can be read at the control's size;
        // the other cases replace the picture through ApplyBuildLayout.
        if (b.own)
            ASSERT_FALSE(
                plat::ReadShownPicture(plat::ShownPictureFile(":/layout/keyboard.jpg"), form->iWkladka->size()).isNull());
        else
            plat::ApplyBuildLayout(*form, QString::fromStdString((folder / "build.ini").string()));
        const QImage whole = plat::LoadPicture(QString::fromStdString((folder / "keyboard.jpg").string()));
        ASSERT_EQ(whole.size(), b.whole);
        EXPECT_EQ(form->iWkladka->Picture().size(), QSize(358, 406));

        // Reference image: the whole picture painted stretched into a control-sized RGB32 image,
        // with the painter closed by its scope before the pixels are read.
        QImage drawn(form->iWkladka->size(), QImage::Format_RGB32);
        {
            QPainter painter(&drawn);
            painter.drawImage(drawn.rect(), whole);
        }
        // grab() renders the control as it is shown; both images are RGB32 so pixel() values
        // compare directly, and a single differing pixel fails the case.
        const QImage shown = form->iWkladka->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), drawn.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != drawn.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// What the form's creation handler leaves behind: an opaque picture, all three file dialogs
// starting in the working folder, the first item chosen in both combo boxes, and the dialogs'
// filters.
TEST_F(MainWindow, FormCreateMakesThePictureOpaqueAndPointsTheDialogsAtTheCurrentFolder)
{
    EXPECT_FALSE(form->iWkladka->Transparent());
    std::string here = plat::FromQt(QDir::currentPath());
    EXPECT_EQ(form->OKlawisze.initialDir, here);
    EXPECT_EQ(form->zklawisze.initialDir, here);
    EXPECT_EQ(form->Save.initialDir, here);
    EXPECT_EQ(form->cbPlatnosc->ItemIndex(), 0);
    EXPECT_EQ(form->cbFunkcja->ItemIndex(), 0);
    EXPECT_EQ(form->OKlawisze.filter, A("Pliki tekstowe|*.txt|Wszystkie pliki|*.*"));
    EXPECT_EQ(form->oBitmapa.filter, A("Definicje tekstów na klawiszach (*.bm0)|*.bm0"));
}

TEST_F(MainWindow, TabGoesThroughTheBoxesThePanelTheAltModeAndTheButtons)
{
    // Only the order is looked at here: the selection that entering a box makes would hide parts
    // of the panel.
    for (QWidget* child : form->findChildren<QWidget*>())
        if (auto* control = dynamic_cast<plat::FocusControl*>(child)) control->OnEnter = control->OnExit = nullptr;
    // Hidden widgets take no Tab focus, so every control in the expected order is shown first.
    for (const char* name : kTabOrder) form->FindComponent(name)->show();
    ShowActive();
    form->Edit1->setFocus();
    ASSERT_TRUE(WaitFor([&] { return form->ActiveControl() == form->Edit1; }));
    std::vector<std::string> visited{"Edit1"};
    // At most 200 presses; a press that leaves focus on the same control adds nothing, so only
    // changes of focus are recorded.
    for (int i = 0; i < 200 && visited.size() < std::size(kTabOrder); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        std::string now = form->ActiveControl()->objectName().toStdString();
        if (now != visited.back()) visited.push_back(now);
    }
    std::string got;
    for (const auto& v : visited) got += v + " ";
    EXPECT_EQ(visited, std::vector<std::string>(std::begin(kTabOrder), std::end(kTabOrder))) << got;
}

TEST_F(MainWindow, ShownInTheMiddleOfTheDesktop)
{
    form->show();
    QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // A tolerance of one pixel allows for rounding when the leftover space is odd.
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - desktop.center().x()), 1);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - desktop.center().y()), 1);
}

// Build 1.40 uses nine F-key colours indexed by F number, the same for both lines of a key, and
// gives every digit box one yellow and a 26×16 size at its usual place. Only names starting with
// lowercase 'e' are digit boxes, since the F-key boxes start with 'E'.
TEST_F(MainWindow, TheEarlierBuildDiffersInCaptionPicturesColoursAndDigitBoxSizes)
{
    plat::ApplyBuildLayout(*form, QString::fromStdString((kResources / "1.40" / "build.ini").string()));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Definiowanie klawiszy w kasie KAVEL ORBA (ver.1.40)"));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(1311, 1214));
    EXPECT_EQ(form->Image1->Picture().depth(), 8);
    const QColor fColours[9] = {{181, 233, 191}, {255, 212, 171}, {196, 218, 226}, {240, 199, 211}, {181, 233, 191},
                                {255, 212, 171}, {196, 218, 226}, {240, 199, 211}, {223, 223, 223}};
    for (int f = 1; f <= 9; ++f)
        for (const char* line : {"", "a"}) {
            std::string name = "Edit" + std::to_string(f) + line;
            EXPECT_EQ(form->Find<plat::Edit>(name)->Color(), fColours[f - 1]) << name;
        }
    for (const Geometry& g : kControls) {
        if (g.name[0] != 'e') continue;
        auto* box = form->Find<plat::Edit>(g.name);
        EXPECT_EQ(box->Color(), QColor(249, 223, 22)) << g.name;
        EXPECT_EQ(box->geometry(), QRect(g.x, g.y, 26, 16)) << g.name;
    }
    EXPECT_EQ(form->Edit5->geometry(), QRect(11, 78, 48, 19));  // the F-key boxes keep their sizes
}

// Three malformed files: a colour for a control that does not exist, a geometry with a non-numeric
// field, and a picture file that is missing; each must throw LayoutError.
TEST_F(MainWindow, BuildDataNamingAControlThatIsNotThereIsRefused)
{
    TempFolder folder;
    WriteAll("build.ini", "[colours]\nEdit11=1 2 3\n");
    EXPECT_THROW(plat::ApplyBuildLayout(*form, QStringLiteral("build.ini")), plat::LayoutError);
    WriteAll("build.ini", "[geometry]\nEdit1=1 2 three 4\n");
    EXPECT_THROW(plat::ApplyBuildLayout(*form, QStringLiteral("build.ini")), plat::LayoutError);
    WriteAll("build.ini", "[pictures]\niWkladka=missing.jpg\n");
    EXPECT_THROW(plat::ApplyBuildLayout(*form, QStringLiteral("build.ini")), plat::LayoutError);
}

// The scripted modal answers the single question: No leaves the form visible and the program
// running, Yes hides the form and ends the program. An empty message still gets the dialog, with
// the lines joined by carriage returns.
TEST_F(MainWindow, ApplicationExceptionAsksWhetherToEnd)
{
    struct Case {
        const char* message;
        plat::MsgAnswer answer;
        bool ends;
    } cases[] = {
        {"Bad value", plat::MsgAnswer::No, false},
        {"", plat::MsgAnswer::No, false},
        {"Bad value", plat::MsgAnswer::Yes, true},
    };
    for (const Case& c : cases) {
        plat::ResetTerminate();
        form->show();
        ScopedModal modal;
        modal->answers.push_back(c.answer);
        form->ApplicationException(form.get(), std::runtime_error(c.message));
        ASSERT_EQ(modal->messages.size(), 1u);
        const ShownMessage& shown = modal->messages[0];
        EXPECT_EQ(shown.text, A("Wystąpił wyjątek: ") + "\r" + c.message + "\r" +
                                  A("Aplikacja może pracować niestabilnie.\rCzy zakończyć program?"));
        EXPECT_EQ(shown.title, A("Błąd wykonania programu"));
        EXPECT_EQ(shown.icon, plat::MsgIcon::None);
        EXPECT_EQ(shown.buttons, plat::MsgButtons::YesNo);
        EXPECT_EQ(form->isVisible(), !c.ends) << c.message;
        EXPECT_EQ(plat::Terminated(), c.ends) << c.message;
    }
}

// An exception thrown in a click handler must reach the installed handler and be shown once, with
// the thrown text between carriage returns.
TEST_F(MainWindow, AnExceptionLeavingAHandlerReachesTheApplicationsHandler)
{
    plat::SetExceptionHandler(HandleApplicationException);
    ScopedModal modal;
    form->Button5->OnClick = [](QObject*) { throw std::runtime_error("boom"); };
    form->Button5->click();
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_NE(modal->messages[0].text.find("\rboom\r"), std::string::npos);
    EXPECT_FALSE(plat::Terminated());  // No: the program goes on
}

// With no form, a null sender still gets the same dialog, and answering Yes ends the program.
TEST_F(MainWindow, WithoutAMainWindowTheSameQuestionEndsTheProgram)
{
    form.reset();
    ScopedModal modal;
    modal->answers.push_back(plat::MsgAnswer::Yes);
    HandleApplicationException(nullptr, std::runtime_error("early"));
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_TRUE(plat::Terminated());
}

// The dialog's global must exist before the click that shows it; the scripted modal hides it so
// the modal call returns. It is deleted and set back to null so no later test finds a dangling
// pointer.
TEST_F(MainWindow, PolaczenieShowsTheCommunicationDialogModally)
{
    OknoKomunik = new TOknoKomunik;
    ScopedModal modal;
    modal->modalForms.push_back([](plat::Form& dialog) { dialog.hide(); });
    form->Button4->click();
    EXPECT_EQ(modal->formsShown, std::vector<std::string>{"OknoKomunik"});
    delete OknoKomunik;
    OknoKomunik = nullptr;
}
