#pragma once
// The printer: one document at a time, drawn in the device's own pixels. It prints to the
// system's print queues (CUPS) where there are any, or into a PDF file when the print dialog's
// "Print to File" is chosen (or there is no queue at all).
#include <QImage>
#include <QRect>
#include <memory>
#include <stdexcept>
#include <string>

class QPainter;
class QPrinter;

namespace plat {

class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Printer {
public:
    Printer();
    virtual ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The Qt printer that the print dialog sets up (made on first use, at the device's resolution).
    virtual QPrinter* QtPrinter();

    // The document's title, as the print queue shows it (program text).
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& Title() const { return title_; }

    // Begins a document; PrinterError when none can be begun (no usable printer, a PDF file that
    // cannot be created, a document already open).
    virtual void BeginDoc();
    // Ends the document that is open; nothing when none is. Never throws.
    virtual void EndDoc();
    bool Printing() const { return printing_; }

    // The device's logical pixels per inch, across and down.
    virtual int PixelsPerInchX();
    virtual int PixelsPerInchY();

    // Draws the picture stretched into rect (device pixels from the printable area's top-left
    // corner) on the document's current page. PrinterError outside a document.
    virtual void StretchDraw(const QRect& rect, const QImage& picture);

protected:
    bool printing_ = false;

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::string title_;
};

// The program's one printer.
Printer& ThePrinter();
// Installs a printer and returns the one it replaces (for tests; the real one is the default).
std::unique_ptr<Printer> SetPrinter(std::unique_ptr<Printer> printer);

}  // namespace plat
