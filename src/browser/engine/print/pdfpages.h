#pragma once

#include <QByteArray>

class QPrinter;

namespace ostrivan {

// Prints a PDF's pages on printer, each drawn as an image at the printer's
// resolution up to 300 dpi.
class PdfPages
{
public:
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
