// "Wydruk": the print dialog, the export into the temporary picture, and the picture drawn at true
// size on the printer; on a recording printer of any resolution and into a real PDF file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QPageLayout>
#include <QPrinter>
#include <QtEndian>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/Unit3.h"
#include "platform/application.h"
#include "platform/printer.h"
#include "support/helpers.h"
#include "support/main_window.h"
#include "support/scripted_modal.h"

// Rectangles in failure messages as their corner and size.
void PrintTo(const QRect& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

namespace {

namespace fs = std::filesystem;

// A printer of a given resolution that records what is done with it.
class RecordingPrinter : public plat::Printer {
public:
    // Only the horizontal resolution is read with a log entry; the vertical one is returned
    // silently.
    RecordingPrinter(int x, int y) : dpiX(x), dpiY(y) {}
    QPrinter* QtPrinter() override { return nullptr; }
    // With failBegin it throws before logging or setting printing_, so a failed start leaves calls
    // empty and a later EndDoc adds nothing.
    void BeginDoc() override
    {
        if (failBegin) throw plat::PrinterError("No printer is installed");
        calls.push_back("begin " + Title());
        printing_ = true;
    }
    // Logs "end" only for a document that was begun, so the log shows whether EndDoc ran after a
    // successful BeginDoc.
    void EndDoc() override
    {
        if (printing_) calls.push_back("end");
        printing_ = false;
    }
    // Logs whether the resolution was asked for inside the document; the tests expect "ppi"
    // between "begin" and "draw".
    int PixelsPerInchX() override
    {
        calls.push_back(printing_ ? "ppi" : "ppi outside the document");
        return dpiX;
    }
    int PixelsPerInchY() override { return dpiY; }
    // The rectangle and picture are kept before failDraw throws, so the failing test still sees
    // "draw" and what was drawn.
    void StretchDraw(const QRect& r, const QImage& p) override
    {
        calls.push_back("draw");
        rect = r;
        picture = p;
        if (failDraw) throw plat::PrinterError("The printer stopped");
    }

    int dpiX, dpiY;
    bool failBegin = false, failDraw = false;
    // Every call in order, e.g. {"begin KAVEL Orba klawiatura", "ppi", "draw", "end"} for one
    // successful print.
    std::vector<std::string> calls;
    QRect rect;
    QImage picture;
};

// The fixture puts back, on tear-down, whatever printer was installed before the test replaced it.
class Print : public MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        plat::SetPrinter(std::move(previous));
    }
    // Installs a fresh recorder and keeps the replaced printer in previous; the returned reference
    // is usable only while that recorder stays installed.
    RecordingPrinter& UseRecordingPrinter(int x, int y)
    {
        auto printer = std::make_unique<RecordingPrinter>(x, y);
        RecordingPrinter& p = *printer;
        previous = plat::SetPrinter(std::move(printer));
        return p;
    }
    // Queues one scripted print-dialog answer that accepts and notes the copies asked for; each
    // click that opens the dialog needs one.
    void ConfirmPrintDialog()
    {
        modal->printDialogs.push_back([this](plat::PrintSpec& details) {
            dialogCopies = details.copies;
            return true;
        });
    }

    std::unique_ptr<plat::Printer> previous;
    // Stays 0 unless a queued ConfirmPrintDialog answer has run.
    int dialogCopies = 0;
};

TEST_F(Print, ThePictureComesOutAtTrueSizeForThePrintersResolution)
{
    struct Case {
        int px, py;
        QRect rect;
    };
    // The picture is 1314 × 1219 pixels at 300 pixels per inch, so each size scales by resolution
    // / 300 and drops the fraction: 1314 × 360 / 300 = 1576.8 gives 1576, 1219 × 2.4 = 2925.6
    // gives 2925. The 600 × 300 case shows width and height scale separately.
    const Case cases[] = {
        {300, 300, QRect(0, 0, 1314, 1219)}, {600, 600, QRect(0, 0, 2628, 2438)},
        {360, 360, QRect(0, 0, 1576, 1462)}, {720, 720, QRect(0, 0, 3153, 2925)},
        {600, 300, QRect(0, 0, 2628, 1219)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px);
        RecordingPrinter& printer = UseRecordingPrinter(c.px, c.py);
        form->Edit1->SetText("KAWA");
        ConfirmPrintDialog();
        form->bbDrukuj->click();

        // The resolution is read once, after the document is begun and before drawing.
        EXPECT_EQ(printer.calls, (std::vector<std::string>{"begin KAVEL Orba klawiatura", "ppi", "draw", "end"}));
        EXPECT_EQ(printer.rect, c.rect);
        EXPECT_EQ(printer.picture.size(), QSize(1314, 1219));
        // The printer gets exactly the picture shown in Image2, unscaled.
        EXPECT_EQ(printer.picture, form->Image2->Picture());
        EXPECT_EQ(dialogCopies, 1);
        EXPECT_TRUE(modal->fileDialogsShown.empty());  // the export asked for no name
        EXPECT_TRUE(modal->messages.empty());
        // Put back each round, so the next UseRecordingPrinter saves the original printer and not
        // this round's recorder.
        plat::SetPrinter(std::move(previous));
    }
    // The picture is gone, its caption file stays; the captions got their blanks.
    EXPECT_FALSE(fs::exists(folder.path() / "@#$.bmp"));
    EXPECT_TRUE(fs::exists(folder.path() / "@#$.bm0"));
    // Caption lines are padded with blanks to eight characters and end in CR LF.
    EXPECT_EQ(ReadAll(folder.path() / "@#$.bm0").substr(0, 10), "KAWA    \r\n");
    EXPECT_EQ(PrintPictureFile, "");

    // The next export asks for its name again and proposes the temporary picture's.
    form->BitBtn1->click();
    // Printing cleared the remembered picture name, so a manual export asks for a name.
    ASSERT_EQ(modal->fileDialogsShown.size(), 1u);
    EXPECT_EQ(modal->fileDialogsShown[0].fileName, "@#$.bmp");
}

TEST_F(Print, ACancelledPrintDialogDoesNothing)
{
    RecordingPrinter& printer = UseRecordingPrinter(600, 600);
    // Refusing the dialog must stop before anything is exported or printed.
    modal->printDialogs.push_back([](plat::PrintSpec&) { return false; });
    form->bbDrukuj->click();
    EXPECT_TRUE(printer.calls.empty());
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(Print, TheDocumentIsEndedWhenDrawingFails)
{
    RecordingPrinter& printer = UseRecordingPrinter(600, 600);
    printer.failDraw = true;
    ConfirmPrintDialog();
    form->bbDrukuj->click();
    // EndDoc still runs after StretchDraw throws.
    EXPECT_EQ(printer.calls, (std::vector<std::string>{"begin KAVEL Orba klawiatura", "ppi", "draw", "end"}));
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_NE(modal->messages[0].text.find("The printer stopped"), std::string::npos);
    EXPECT_EQ(PrintPictureFile, "");
}

TEST_F(Print, ADocumentThatCannotBeBegunIsReported)
{
    RecordingPrinter& printer = UseRecordingPrinter(600, 600);
    printer.failBegin = true;
    ConfirmPrintDialog();
    form->bbDrukuj->click();
    // Empty because BeginDoc threw before logging and the later EndDoc found no document begun.
    EXPECT_TRUE(printer.calls.empty());
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_NE(modal->messages[0].text.find("No printer is installed"), std::string::npos);
}

TEST_F(Print, AFailedExportLeavesThePrinterAloneAndTheNextExportAsksAgain)
{
    RecordingPrinter& printer = UseRecordingPrinter(600, 600);
    // A directory at the temporary picture's path makes writing it fail.
    fs::create_directory(folder.path() / "@#$.bmp");  // the temporary picture cannot be written
    ConfirmPrintDialog();
    form->bbDrukuj->click();
    EXPECT_TRUE(printer.calls.empty());
    ASSERT_EQ(modal->messages.size(), 1u);
    EXPECT_EQ(modal->messages[0].title, A("Błąd wykonania programu"));
    EXPECT_EQ(PrintPictureFile, "");

    form->BitBtn1->click();
    EXPECT_EQ(modal->fileDialogsShown.size(), 1u);
}

// ---- The real printer, printing into a PDF file --------------------------------------------

// An affine transformation as PDF writes it: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    // Defaults to the identity.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This transformation first, then t.
    Matrix Then(const Matrix& t) const
    {
        // Points are row vectors, [x y 1] × this × t; e.g. a shift by e = 10 then t scaling by 2
        // gives e = 20.
        return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c,
                c * t.b + d * t.d, e * t.a + f * t.c + t.e, e * t.b + f * t.d + t.f};
    }
};

// pages counts every page object in the file, not just this page.
struct PdfPage {
    int pages = 0;
    double mediaWidth = 0, mediaHeight = 0;  // points
    std::vector<QRectF> images;              // where the page's images lie, in points, y up
    bool lossyImages = false;
};

// The leading newline keeps "1 0 obj" from matching inside "11 0 obj"; returns the text between
// the header and endobj, or empty when the object is absent.
std::string ObjectText(const std::string& pdf, int number)
{
    const std::string head = "\n" + std::to_string(number) + " 0 obj";
    size_t at = pdf.find(head);
    if (at == std::string::npos) return {};
    size_t end = pdf.find("endobj", at);
    return pdf.substr(at + head.size(), end - at - head.size());
}

// The page's content stream, inflated.
std::string Contents(const std::string& pdf)
{
    size_t at = pdf.find("/Contents ");
    if (at == std::string::npos) return {};
    // Ten characters skip "/Contents "; stoi reads the object number and stops at the following
    // space.
    const std::string object = ObjectText(pdf, std::stoi(pdf.substr(at + 10)));
    size_t lengthAt = object.find("/Length ");
    int length = std::stoi(object.substr(lengthAt + 8));
    // A length followed by "R" is a reference "N 0 R"; the real length is then the number inside
    // object N.
    if (object.compare(object.find_first_not_of("0123456789 ", lengthAt + 8), 1, "R") == 0)
        length = std::stoi(ObjectText(pdf, length));
    // Seven characters skip "stream\n" to the first compressed byte.
    const size_t data = object.find("stream\n") + 7;
    QByteArray zipped(4, '\0');
    // qUncompress expects a four-byte big-endian size ahead of the zlib data, which is what a
    // Flate stream holds.
    qToBigEndian<quint32>(quint32(length * 4), zipped.data());  // a first guess at the inflated size
    zipped.append(object.data() + data, length);
    return qUncompress(zipped).toStdString();
}

PdfPage ReadPdf(const fs::path& file)
{
    const std::string pdf = ReadAll(file);
    PdfPage page;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf[at + 11] != 's') ++page.pages;
    size_t box = pdf.find("/MediaBox [");
    if (box != std::string::npos) {
        // Reads the box's four numbers and takes the upper corner as the size, which holds when
        // the box starts at 0 0.
        std::istringstream in(pdf.substr(box + 11));
        double x0, y0;
        in >> x0 >> y0 >> page.mediaWidth >> page.mediaHeight;
    }
    // DCTDecode is PDF's JPEG filter, so its presence means lossy images.
    page.lossyImages = pdf.find("/DCTDecode") != std::string::npos;

    std::istringstream in(Contents(pdf));
    std::vector<Matrix> stack;
    Matrix ctm;
    std::vector<double> numbers;
    // Numbers pile up as operands for the next operator; only q, Q, cm and Do are acted on.
    for (std::string token; in >> token;) {
        char* end = nullptr;
        double value = std::strtod(token.c_str(), &end);
        if (end && *end == '\0') {
            numbers.push_back(value);
            continue;
        }
        if (token == "q") stack.push_back(ctm);
        if (token == "Q" && !stack.empty()) {
            ctm = stack.back();
            stack.pop_back();
        }
        if (token == "cm" && numbers.size() >= 6) {
            const double* n = &numbers[numbers.size() - 6];
            // As PDF's cm does, the new matrix applies before the current one.
            ctm = Matrix{n[0], n[1], n[2], n[3], n[4], n[5]}.Then(ctm);
        }
        if (token == "Do") {
            // An image fills the unit square, so its corners (0, 0) and (1, 1) map through ctm;
            // min and max keep a flipped image's rectangle positive.
            const double x0 = ctm.e, y0 = ctm.f, x1 = ctm.a + ctm.c + ctm.e, y1 = ctm.b + ctm.d + ctm.f;
            page.images.push_back(QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)),
                                         QPointF(std::max(x0, x1), std::max(y0, y1))));
        }
        // Names such as the image's "/Im0" before Do do not clear the operands.
        if (token[0] != '/') numbers.clear();
    }
    return page;
}

double Millimetres(double points) { return points / 72 * 25.4; }

TEST_F(Print, AFileChosenInThePrintDialogGetsOnePageWithTheInsertAtTrueSize)
{
    // Resolution 0 leaves the PDF printer's own resolution untouched.
    for (int resolution : {0, 600}) {  // 0: the printer's own (1200 for a PDF file)
        SCOPED_TRACE(resolution);
        // Starts each round with a fresh real printer and keeps the replaced one for putting back.
        previous = plat::SetPrinter(std::make_unique<plat::Printer>());
        const fs::path pdf = folder.path() / ("insert" + std::to_string(resolution) + ".pdf");
        // Captures by reference; the answer runs during this round's click, while pdf and
        // resolution are still alive.
        modal->printDialogs.push_back([&](plat::PrintSpec& details) {
            EXPECT_EQ(details.printer, plat::ThePrinter().QtPrinter());
            EXPECT_EQ(details.copies, 1);
            details.printer->setOutputFormat(QPrinter::PdfFormat);  // "Print to File"
            details.printer->setOutputFileName(QString::fromStdString(pdf.string()));
            if (resolution) details.printer->setResolution(resolution);
            return true;
        });
        form->Edit1->SetText("KAWA");
        form->bbDrukuj->click();
        EXPECT_TRUE(modal->messages.empty());

        QPrinter* printer = plat::ThePrinter().QtPrinter();
        EXPECT_EQ(printer->docName(), QStringLiteral("KAVEL Orba klawiatura"));
        const QRectF printable = printer->pageLayout().paintRect(QPageLayout::Point);
        const PdfPage page = ReadPdf(pdf);
        EXPECT_EQ(page.pages, 1);
        EXPECT_FALSE(page.lossyImages);
        ASSERT_EQ(page.images.size(), 1u);
        const QRectF image = page.images[0];
        // 111.25 × 103.21 mm is 1314 × 1219 pixels at 300 per inch, the same at either printer
        // resolution.
        EXPECT_NEAR(Millimetres(image.width()), 111.25, 0.1);
        EXPECT_NEAR(Millimetres(image.height()), 103.21, 0.1);
        // At the printable area's top-left corner (PDF counts y from the bottom).
        EXPECT_NEAR(image.left(), printable.left(), 0.5);
        // With y counted up, the image's top edge lies at the larger y, so mediaHeight minus it is
        // the gap from the paper's top.
        EXPECT_NEAR(page.mediaHeight - image.bottom(), printable.top(), 0.5);
        plat::SetPrinter(std::move(previous));
    }
}

}  // namespace
