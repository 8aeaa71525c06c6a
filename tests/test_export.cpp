// "Zapis do pliku" of the keyboard's appearance: the print master with the captions drawn on it,
// saved as a BMP picture beside its caption file. Pixel checks on the exported picture.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/Unit3.h"
#include "platform/application.h"
#include "platform/fonts.h"
#include "platform/layout.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "support/helpers.h"
#include "support/scripted_modal.h"

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(DRUVEL_SOURCE_DIR) / "resources";

QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; }
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

const QRgb kFKeyColour = Rgb(200, 199, 197);
const QRgb kMarker = Rgb(255, 0, 255);  // a colour that the master does not hold

QImage Picture(const fs::path& file)
{
    QImage image(QString::fromStdString(file.string()));
    return image.convertToFormat(QImage::Format_RGB32);
}

// The pixels of a that differ from b, as their bounding rectangle (empty when none differ).
QRect Differences(const QImage& a, const QImage& b)
{
    QRect found;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (At(a, x, y) != At(b, x, y)) found |= QRect(x, y, 1, 1);
    return found;
}

class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::ResetTerminate();
        plat::SetExceptionHandler(HandleApplicationException);
        form = std::make_unique<TForm3>();
        master = form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
    }
    void TearDown() override
    {
        form.reset();
        plat::SetExceptionHandler({});
    }

    // "Zapis do pliku" with this name chosen in the dialog.
    void ExportAs(const std::string& name)
    {
        modal->fileDialogs.push_back([name](plat::FileDialogSpec& details) {
            details.fileName = name;
            return true;
        });
        form->BitBtn1->click();
    }
    plat::Edit* Box(const char* name) { return form->CaptionBox(name); }

    TempFolder folder;
    ScopedModal modal;
    std::unique_ptr<TForm3> form;
    QImage master;
};

TEST_F(Export, WithoutCaptionsThePictureIsTheMasterAndTheCaptionFileHoldsEmptyLines)
{
    ExportAs((folder.path() / "insert.bmp").string());

    ASSERT_EQ(modal->fileDialogsShown.size(), 1u);
    const plat::FileDialogSpec& dialog = modal->fileDialogsShown[0];
    EXPECT_EQ(dialog.mode, plat::FileDialogSpec::Mode::Save);
    EXPECT_EQ(dialog.filter, "Bitmaps (*.bmp)|*.bmp");
    EXPECT_EQ(dialog.initialDir, folder.path().string());
    EXPECT_FALSE(dialog.overwritePrompt);

    const std::string bmp = ReadAll(folder.path() / "insert.bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bmp[28]), 24);  // bits per pixel
    QImage exported = Picture(folder.path() / "insert.bmp");
    ASSERT_EQ(exported.size(), QSize(1314, 1219));
    EXPECT_TRUE(Differences(exported, master).isEmpty());

    std::string empty;
    for (int i = 0; i < 38; ++i) empty += "\r\n";
    EXPECT_EQ(ReadAll(folder.path() / "insert.bm0"), empty);
    EXPECT_TRUE(modal->messages.empty());
}

TEST_F(Export, ACaptionOfEdit1FillsItsRectangleAndIsDrawnFromItsCorner)
{
    ASSERT_TRUE(Box("Edit1")->isHidden());  // hidden boxes are drawn like shown ones
    Box("Edit1")->SetText("ABC");
    ExportAs("f1.bmp");

    EXPECT_EQ(Box("Edit1")->Text(), "ABC     ");  // blanks up to the box's 8 stay in the box
    QImage exported = Picture(folder.path() / "f1.bmp");
    const QRect rect(QPoint(491, 36), QPoint(628, 83));  // (491, 36) to (629, 84), right and bottom open

    // The characters stand where a 36-pixel font puts them with its cell's corner at (491, 36),
    // in the scalable face that stands in for the boxes' bitmap one.
    QFont font = plat::ScalableFont(form->Edit1->font());
    font.setPixelSize(36);
    const QFontMetrics metrics(font);
    const QRect expected = metrics.tightBoundingRect(QStringLiteral("ABC")).translated(491, 36 + metrics.ascent());
    // Nothing changes outside the rectangle but where a glyph reaches past its cell (that face's A
    // does, by a pixel).
    EXPECT_TRUE(rect.united(expected.adjusted(-1, -1, 1, 1)).contains(Differences(exported, master)));

    // Inside the rectangle: the box's colour wherever no character is drawn.
    QRect ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (At(exported, x, y) != kFKeyColour) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), expected.left(), 2);
    EXPECT_NEAR(ink.top(), expected.top(), 2);
    EXPECT_NEAR(ink.right(), expected.right(), 2);
    EXPECT_NEAR(ink.bottom(), expected.bottom(), 2);
}

struct Placement {
    const char* box;
    QRect rect;  // the filled area: the F-key rectangle, or the first character cell's corner
    bool fKey;
};

TEST_F(Export, CaptionsArePlacedByTheScaleOfTheMaster)
{
    const Placement cases[] = {
        {"Edit5", QRect(QPoint(272, 234), QPoint(409, 281)), true},
        {"Edit1a", QRect(QPoint(491, 84), QPoint(628, 131)), true},
        {"e0", QRect(554, 1038, 1, 1), false},
        {"e4a", QRect(551, 687, 1, 1), false},
    };
    int run = 0;
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.box);
        for (const char* name : {"Edit5", "Edit1a", "e0", "e4a"}) Box(name)->SetText("");
        // A caption of blanks only is not empty: its cells take the box's colour.
        Box(c.box)->SetText(" ");
        Box(c.box)->SetColor(QColor::fromRgb(kMarker));
        const std::string name = "placed" + std::to_string(run++) + ".bmp";
        ExportAs(name);
        QImage exported = Picture(folder.path() / name);
        const QRect r = c.rect;
        EXPECT_EQ(At(exported, r.left(), r.top()), kMarker);
        EXPECT_EQ(At(exported, r.left() - 1, r.top()), At(master, r.left() - 1, r.top()));
        EXPECT_EQ(At(exported, r.left(), r.top() - 1), At(master, r.left(), r.top() - 1));
        if (c.fKey) {
            EXPECT_EQ(At(exported, r.right(), r.bottom()), kMarker);
            EXPECT_EQ(At(exported, r.right() + 1, r.bottom()), At(master, r.right() + 1, r.bottom()));
            EXPECT_EQ(At(exported, r.right(), r.bottom() + 1), At(master, r.right(), r.bottom() + 1));
        }
    }
}

// The height of the marker-coloured run from (x, y) down.
int RunDown(const QImage& image, int x, int y)
{
    int n = 0;
    while (y + n < image.height() && At(image, x, y + n) == kMarker) ++n;
    return n;
}

TEST_F(Export, FontPointsAreScaledAndTurnedIntoPixelsAtTheScreensResolution)
{
    struct Case {
        QFont font;
        int pixels;  // the drawn font's character height
    };
    QFont nine = form->Edit1->font();  // the window's font, 12 pixels high: 9 points on the screen
    QFont twelve = nine;
    twelve.setPointSize(12);
    const Case cases[] = {{nine, 36}, {twelve, 48}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        form->Edit1->setFont(c.font);  // the font of Edit1 is the font of every caption
        Box("e0")->SetText("1");
        Box("e0")->SetColor(QColor::fromRgb(kMarker));
        const std::string name = "font" + std::to_string(run++) + ".bmp";
        ExportAs(name);
        QFont drawn = plat::ScalableFont(c.font);
        drawn.setPixelSize(c.pixels);
        QImage exported = Picture(folder.path() / name);
        EXPECT_EQ(RunDown(exported, 554, 1038), QFontMetrics(drawn).height());
    }
}

TEST_F(Export, TheCaptionsTakeTheFontColourOfEdit1)
{
    QPalette colours = form->Edit1->palette();
    colours.setColor(QPalette::Text, QColor(0, 0, 255));
    form->Edit1->setPalette(colours);
    Box("Edit1")->SetText("III");
    ExportAs("blue.bmp");
    QImage exported = Picture(folder.path() / "blue.bmp");
    int blue = 0;
    for (int y = 36; y < 84; ++y)
        for (int x = 491; x < 629; ++x) blue += At(exported, x, y) == Rgb(0, 0, 255);
    EXPECT_GT(blue, 100);
}

TEST_F(Export, EveryExportStartsFromTheUnchangedMaster)
{
    Box("Edit3")->SetText("KAWA");
    Box("e7")->SetText("7");
    ExportAs("first.bmp");
    EXPECT_FALSE(Differences(Picture(folder.path() / "first.bmp"), master).isEmpty());

    Box("Edit3")->SetText("");
    Box("e7")->SetText("");
    ExportAs("second.bmp");
    EXPECT_TRUE(Differences(Picture(folder.path() / "second.bmp"), master).isEmpty());
    EXPECT_TRUE(Differences(form->Image1->Picture().convertToFormat(QImage::Format_RGB32), master).isEmpty());
}

TEST_F(Export, TheNamesOfTheLinkSettingsAndTheReportAreRefused)
{
    fs::create_directory(folder.path() / "sub");
    for (const std::string& name : {(folder.path() / "sub" / "KONFIG.TXT").string(), std::string("raport.txt"),
                                   std::string("Konfig.Txt"), (folder.path() / "RaPoRt.TxT").string()}) {
        SCOPED_TRACE(name);
        modal->messages.clear();
        Box("Edit1")->SetText("X");
        ExportAs(name);
        ASSERT_EQ(modal->messages.size(), 1u);
        EXPECT_EQ(modal->messages[0].text, name + A(" : zastrzeżona nazwa pliku"));
        EXPECT_EQ(modal->messages[0].icon, plat::MsgIcon::None);
        EXPECT_EQ(modal->messages[0].title, plat::ApplicationTitle());
        EXPECT_EQ(Box("Edit1")->Text(), "X");
    }
    EXPECT_TRUE(fs::is_empty(folder.path() / "sub"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    modal->messages.clear();
    ExportAs("konfig.bmp");
    EXPECT_TRUE(modal->messages.empty());
    EXPECT_TRUE(fs::exists(folder.path() / "konfig.bmp"));
    EXPECT_TRUE(fs::exists(folder.path() / "konfig.bm0"));
}

TEST_F(Export, TheNameGetsTheBmpExtensionAndIsProposedNextTime)
{
    for (const char* name : {"wkladka", "wkladka.txt"}) {
        SCOPED_TRACE(name);
        fs::remove(folder.path() / "wkladka.bmp");
        fs::remove(folder.path() / "wkladka.bm0");
        ExportAs((folder.path() / name).string());
        EXPECT_TRUE(fs::exists(folder.path() / "wkladka.bmp"));
        EXPECT_TRUE(fs::exists(folder.path() / "wkladka.bm0"));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);

    modal->fileDialogs.push_back([](plat::FileDialogSpec&) { return false; });  // cancelled
    form->BitBtn1->click();
    EXPECT_EQ(modal->fileDialogsShown.back().fileName, (folder.path() / "wkladka.bmp").string());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST_F(Export, TheCaptionFileHoldsTheCaptionsWithTheirBlanks)
{
    Box("Edit1")->SetText("MLEKO");
    Box("e7")->SetText("7");
    Box("Edit2a")->SetText("");
    // A caption longer than its box takes (as a caption file can bring it) is drawn and kept whole.
    Box("Edit3")->SetText("KAWA MIELONA");
    Box("Edit3")->SetColor(QColor::fromRgb(kMarker));
    ExportAs("captions.bmp");

    EXPECT_EQ(Box("Edit3")->Text(), "KAWA MIELONA");
    EXPECT_EQ(Box("e7")->Text(), "7   ");
    plat::TextReader file("captions.bm0");
    std::vector<std::string> lines;
    for (int i = 0; i < 38; ++i) lines.push_back(file.ReadLine());
    EXPECT_EQ(lines[0], "MLEKO   ");
    EXPECT_EQ(lines[2], "KAWA MIELONA");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[25], "7   ");

    // Edit3 lies at (223, 12): its cells reach far past its 46 x 16 rectangle's right end.
    QImage exported = Picture(folder.path() / "captions.bmp");
    const int x2 = int((223 + 46) * (1314.0 / 437) + 239);
    EXPECT_EQ(At(exported, x2 + 60, 36), kMarker);
}

TEST_F(Export, AFileThatCannotBeWrittenGoesToTheExceptionHandler)
{
    Box("Edit1")->SetText("ABC");
    ExportAs((folder.path() / "missing" / "insert.bmp").string());
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_NE(modal->messages[0].text.find("missing/insert.bmp"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The earlier build's master: 8 bits per pixel, 1311 x 1214; the scale follows its size.
TEST_F(Export, TheEarlierBuildsIndexedMasterIsDrawnOnAtItsOwnSize)
{
    const QImage indexed = plat::LoadPicture(QString::fromStdString((kResources / "1.40" / "master.bmp").string()));
    ASSERT_EQ(indexed.format(), QImage::Format_Indexed8);
    form->Image1->SetPicture(indexed);
    master = indexed.convertToFormat(QImage::Format_RGB32);

    ExportAs("empty140.bmp");
    QImage exported = Picture(folder.path() / "empty140.bmp");
    ASSERT_EQ(exported.size(), QSize(1311, 1214));
    EXPECT_TRUE(Differences(exported, master).isEmpty());

    Box("Edit1")->SetText(" ");
    Box("Edit1")->SetColor(QColor::fromRgb(kMarker));
    ExportAs("f1_140.bmp");
    exported = Picture(folder.path() / "f1_140.bmp");
    // Sx = 1311 / 437 = 3, Sy = 1214 / 406: (84, 12) to (130, 28) gives (491, 35) to (629, 83).
    EXPECT_EQ(Differences(exported, master), QRect(QPoint(491, 35), QPoint(628, 82)));
}

}  // namespace
