#pragma once

#include <QByteArray>
#include <QPageSize>

class QPrinter;

namespace ostrivan {

// Prints a PDF's pages on printer, each drawn as an image at the printer's
// resolution up to 300 dpi.
class PdfPages
{
public:
    // What a PDF holds: its number of pages and its first page's size; no
    // pages when it cannot be read.
    struct Outline
    {
        int pages = 0;
        QPageSize firstPage;
    };
    static Outline outline(const QByteArray &pdf);

    enum class Paper {
        // Each page on paper of its own size, margins and all: a receipt.
        PagesOwn,
        // The paper chosen in the print dialog, each page scaled to fit.
        Chosen,
    };
    enum class Result {
        Printed,
        Unreadable, // not a PDF with a page
        NotReached, // the printer could not be started
        NotTaken, // the printer failed during the print
    };

    static Result print(
        const QByteArray &pdf, QPrinter &printer, Paper paper, int *pages = nullptr, int *dpi = nullptr);
};

} // namespace ostrivan
