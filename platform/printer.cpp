/*
 * Keeps one program-wide Printer in a function-local slot, made on first call to ThePrinter and
 * swappable with SetPrinter; a Qt post routine empties the slot when the application object goes.
 * Each Printer makes its QPrinter on first use. BeginDoc opens a QPainter on it, StretchDraw draws
 * only through that painter, and EndDoc (also run by the destructor) ends it. So BeginDoc must
 * come before any StretchDraw.
 */
#include "platform/printer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>

#include "platform/text.h"

namespace plat {
namespace {

std::unique_ptr<Printer>& Current()
{
    static std::unique_ptr<Printer> printer;
    return printer;
}

// The Qt printer must go before the application object does.
void Release()
{
    Current().reset();
}

}  // namespace

Printer::Printer() = default;

Printer::~Printer()
{
    // A document still open is ended here, so the painter finishes before the members go.
    EndDoc();
}

QPrinter* Printer::QtPrinter()
{
    // HighResolution: the device's own pixels, as a printer canvas has them (a PDF file: 1200 dpi).
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return printer_.get();
}

void Printer::BeginDoc()
{
    if (printing_) throw PrinterError("Printing is already in progress");
    QPrinter* printer = QtPrinter();
    printer->setDocName(ToQt(title_));
    // A PDF output with no file name set is reported as no printer installed.
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
    if (toFile && printer->outputFileName().isEmpty())
        throw PrinterError("No printer is installed");
    // The painter is kept only once begin succeeds, so every throw above or here leaves painter_
    // empty and printing_ false.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer)) {
        if (toFile)
            throw PrinterError("Cannot create file \"" + FromQt(printer->outputFileName()) + "\"");
        throw PrinterError("The printer \"" + FromQt(printer->printerName()) + "\" cannot begin a document");
    }
    // Pictures go to the device whole: no lossy (JPEG) coding of their pixels on the way.
    painter->setRenderHint(QPainter::LosslessImageRendering);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter_ = std::move(painter);
    printing_ = true;
}

void Printer::EndDoc()
{
    // With no document open there is no painter, and only the flag is cleared.
    if (painter_) painter_->end();
    painter_.reset();
    printing_ = false;
}

int Printer::PixelsPerInchX()
{
    return QtPrinter()->logicalDpiX();
}

int Printer::PixelsPerInchY()
{
    return QtPrinter()->logicalDpiY();
}

void Printer::StretchDraw(const QRect& rect, const QImage& picture)
{
    if (!printing_ || !painter_) throw PrinterError("Printer is not printing");
    painter_->drawImage(rect, picture);
}

Printer& ThePrinter()
{
    if (!Current()) {
        // The flag keeps the post routine to one registration even when the slot was emptied
        // through SetPrinter and a new default is made later.
        static bool releaseRegistered = false;
        if (!releaseRegistered) qAddPostRoutine(Release);
        releaseRegistered = true;
        Current() = std::make_unique<Printer>();
    }
    return *Current();
}

std::unique_ptr<Printer> SetPrinter(std::unique_ptr<Printer> printer)
{
    // Passing null empties the slot, so the next ThePrinter call makes a fresh default.
    auto old = std::move(Current());
    Current() = std::move(printer);
    return old;
}

}  // namespace plat
