// "Zapis do pliku" of the keyboard's appearance: the print master with the captions drawn on it,
// saved as a BMP picture beside its caption file. Pixel checks on the exported picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "editor/CaptionFile.h"
#include "editor/Unit3.h"
#include "platform/application.h"
#include "platform/fonts.h"
#include "platform/layout.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "support/helpers.h"
#include "support/main_window.h"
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

// What Qt's BMP writer makes of a picture.
std::string QtBmp(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "BMP"));
    return bytes.toStdString();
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

class Export : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        master = form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
    }

    // "Zapis do pliku" with this name chosen in the dialog.
    void ExportAs(const std::string& name)
    {
        ChooseInDialog(name);
        form->BitBtn1->click();
    }
    plat::Edit* Box(const char* name) { return form->CaptionBox(name); }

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

// Only what can show of a long caption is laid out: the picture is pixel for pixel the caption
// drawn whole, from its box's corner to the picture's right edge, and the box keeps the whole line.
TEST_F(Export, ALongCaptionIsDrawnAsItsWholeLineWouldBe)
{
    auto repeated = [](const std::string& piece, size_t length) {
        std::string text;
        while (text.size() < length) text += piece;
        return text.substr(0, length);
    };
    std::string controls;
    for (int c = 1; c < 32; ++c) controls += char(c);
    struct Case {
        const char* box;
        std::string text;
    };
    const Case cases[] = {
        {"Edit5", repeated(A("MLEKO 3% ŻÓŁĆ "), 20000)},  // the leftmost box: the most that shows
        {"Edit1", std::string(100000, 'W')},
        {"e0", std::string(30000, 'i')},
        {"Edit9a", std::string(5000, ' ')},
        {"e4a", std::string(3000, '.')},  // narrow: more than the first cut needs to reach the edge
        {"Edit2", std::string(300, '\xAD') + repeated("AVAWTy", 2000)},  // soft hyphens take no room
        {"e9a", repeated(controls + A("\x85ąę\tfi"), 4000)},
        {"Edit7a", repeated("Wi", 65)},  // just past the first cut
    };
    QFont font = plat::ScalableFont(form->Edit1->font());
    font.setPixelSize(36);
    const double sx = 1314.0 / 437, sy = 1219.0 / 406;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        for (const CaptionBoxInfo& info : CaptionBoxOrder) Box(info.Name)->SetText("");
        Box(c.box)->SetText(c.text);
        Box(c.box)->SetColor(QColor::fromRgb(kMarker));
        ExportAs("long.bmp");
        EXPECT_TRUE(Box(c.box)->Text() == c.text);
        const std::string file = ReadAll(folder.path() / "long.bm0");
        EXPECT_NE(file.find(c.text + "\r\n"), std::string::npos);

        // The export's drawing of the one caption, whole.
        QImage expected = master.copy();
        {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(form->Edit1->palette().color(QPalette::Text));
            const QFontMetrics metrics = painter.fontMetrics();
            const plat::Edit* box = Box(c.box);
            const int x = int(box->x() * sx + 239), y = int(box->y() * sy);
            if (c.box[0] == 'E') {
                const int x2 = int((box->x() + 46) * sx + 239), y2 = int((box->y() + 16) * sy);
                painter.fillRect(QRect(x, y, x2 - x, y2 - y), QColor::fromRgb(kMarker));
            }
            const QString caption = plat::ToQt(c.text);
            painter.fillRect(QRect(x, y, metrics.horizontalAdvance(caption), metrics.height()), QColor::fromRgb(kMarker));
            painter.drawText(x, y + metrics.ascent(), caption);
        }
        const QImage exported = Picture(folder.path() / "long.bmp");
        EXPECT_EQ(Differences(exported, expected), QRect());
        EXPECT_EQ(At(exported, 1313, Box(c.box)->y() * sy + 1), kMarker);  // the cells reach the edge
    }
}

// The next export draws in the memory of the picture that Image2 holds, but never into a copy of
// that picture taken meanwhile.
TEST_F(Export, Image2HoldsTheLastPictureAndACopyOfItOutlivesTheNextExport)
{
    Box("Edit3")->SetText("KAWA");
    ExportAs("first.bmp");
    const QImage held = form->Image2->Picture();
    EXPECT_TRUE(Differences(held.convertToFormat(QImage::Format_RGB32), Picture(folder.path() / "first.bmp")).isEmpty());

    Box("Edit3")->SetText("");
    Box("e7")->SetText("7");
    ExportAs("second.bmp");
    EXPECT_TRUE(Differences(held.convertToFormat(QImage::Format_RGB32), Picture(folder.path() / "first.bmp")).isEmpty());
    EXPECT_TRUE(Differences(form->Image2->Picture().convertToFormat(QImage::Format_RGB32),
                            Picture(folder.path() / "second.bmp")).isEmpty());
    EXPECT_FALSE(Differences(Picture(folder.path() / "first.bmp"), Picture(folder.path() / "second.bmp")).isEmpty());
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

// The earlier export saved the master under the target's name, read that file back, drew on it (an
// indexed master in full colour) and saved it again with Qt's writer. Drawn in memory, the files
// come out byte for byte the same, for both builds' masters.
TEST_F(Export, ThePictureIsByteForByteTheMasterSavedReadBackAndDrawnOn)
{
    const struct {
        const char* build;
        QImage master;
    } cases[] = {
        {"1.50", form->Image1->Picture()},
        {"1.40", plat::LoadPicture(QString::fromStdString((kResources / "1.40" / "master.bmp").string()))},
    };
    auto setCaptions = [&] {
        int i = 0;
        for (const CaptionBoxInfo& info : CaptionBoxOrder) {
            const char* texts[] = {"ŻÓŁĆ", "AB", "MLEKO 3%", "", "KAWA MIELONA"};
            Box(info.Name)->SetText(A(texts[i++ % 5]));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build);
        ASSERT_FALSE(c.master.isNull());
        form->Image1->SetPicture(c.master);
        setCaptions();
        ExportAs("drawn.bmp");

        ASSERT_TRUE(c.master.save(QStringLiteral("copy.bmp"), "BMP"));
        QImage readBack(QStringLiteral("copy.bmp"));
        if (readBack.format() != QImage::Format_RGB32) readBack = readBack.convertToFormat(QImage::Format_RGB32);
        form->Image1->SetPicture(readBack);
        setCaptions();
        ExportAs("as-before.bmp");

        ASSERT_TRUE(modal->messages.empty());
        const std::string drawn = ReadAll("drawn.bmp"), before = ReadAll("as-before.bmp");
        EXPECT_EQ(drawn.size(), before.size());
        EXPECT_TRUE(drawn == before);
        EXPECT_TRUE(drawn == QtBmp(QImage(QStringLiteral("drawn.bmp"))));
        EXPECT_EQ(ReadAll("drawn.bm0"), ReadAll("as-before.bm0"));
    }
}

// A kill at any moment leaves the earlier insert or the finished one: the picture takes the
// target's name once, whole, and the caption file follows it.
TEST_F(Export, TheTargetIsPutInPlaceOnceAndTheCaptionFileAfterIt)
{
    WriteAll("insert.bmp", "the earlier insert");
    WriteAll("insert.bm0", "its captions\r\n");
    Box("Edit1")->SetText("ABC");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.path().c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);

    ExportAs("insert.bmp");

    // The events that change what the two names hold (the writer closes its file after it is in
    // place, which changes nothing).
    std::vector<std::pair<std::string, uint32_t>> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            const std::string name = event->len ? event->name : "";
            if (name == "insert.bmp" || name == "insert.bm0") events.emplace_back(name, event->mask);
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    ASSERT_TRUE(modal->messages.empty());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "insert.bmp");
    EXPECT_NE(events[0].second & (IN_MOVED_TO | IN_CREATE), 0u);
    EXPECT_EQ(events[1].first, "insert.bm0");
    EXPECT_TRUE(ReadAll("insert.bmp") == QtBmp(QImage(QStringLiteral("insert.bmp"))));
    EXPECT_FALSE(Differences(Picture("insert.bmp"), master).isEmpty());
}

// The streamed writer puts out what Qt's writer does, for every padding of a row, for rows that the
// vectorised conversion takes whole, in part or not at all, for pictures of several pieces, rows
// longer than their pixels and with or without a resolution; other formats go through Qt's writer.
TEST(PictureFile, WritesWhatQtsBmpWriterWrites)
{
    TempFolder folder;
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 3},  {2, 3},  {3, 3},  {4, 3},  {5, 3},  {7, 2},    {8, 2},    {15, 2},   {16, 2},
                          {17, 2}, {31, 2}, {32, 2}, {33, 2}, {63, 2}, {64, 2},   {65, 2},   {97, 2},   {1313, 5},
                          {1314, 3}, {1315, 4}, {1314, 40}, {5, 20000}, {16385, 2}};
    for (const Size& size : sizes) {
        for (int dotsPerMetre : {0, 11811}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                         std::to_string(dotsPerMetre));
            QImage picture(size.width, size.height, QImage::Format_RGB32);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 50 + x * 13) % 256, (x + y) * 3 % 256));
            if (dotsPerMetre) {
                picture.setDotsPerMeterX(dotsPerMetre);
                picture.setDotsPerMeterY(dotsPerMetre + 1);
            }
            for (const QImage& p : {picture, picture.convertToFormat(QImage::Format_Indexed8)}) {
                plat::PictureFile("out.bmp").Save(p);
                EXPECT_TRUE(ReadAll("out.bmp") == QtBmp(p));
            }
            // The same pixels in rows with room after them (a picture over memory of its own).
            std::vector<uchar> memory(size_t(size.width * 4 + 12) * size.height, 0xA5);
            for (int y = 0; y < size.height; ++y)
                std::memcpy(memory.data() + size_t(y) * (size.width * 4 + 12), picture.constScanLine(y),
                            size_t(size.width) * 4);
            QImage strided(memory.data(), size.width, size.height, size.width * 4 + 12, QImage::Format_RGB32);
            strided.setDotsPerMeterX(picture.dotsPerMeterX());
            strided.setDotsPerMeterY(picture.dotsPerMeterY());
            plat::PictureFile("strided.bmp").Save(strided);
            EXPECT_TRUE(ReadAll("strided.bmp") == QtBmp(picture));
        }
    }
}

}  // namespace
