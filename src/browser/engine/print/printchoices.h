#pragma once

#include <QByteArray>
#include <QList>
#include <QPageSize>
#include <QString>

#include <utility>

namespace ostrivan {

// What a print asks of the print server beside its PDF: what staff chose
// in the print dialog, or what a receipt printed without a dialog needs.
struct PrintChoices
{
    enum class Sides { PrinterDefault, OneSided, LongEdge, ShortEdge };
    enum class Colour { PrinterDefault, Colour, Greyscale };

    int copies = 1;
    bool collate = true;
    // Pages the server prints ("1-2,5"); empty: all of them. Pages the
    // program has already left out of the PDF are not named again.
    QString pageRanges {};
    Sides sides = Sides::PrinterDefault;
    Colour colour = Colour::PrinterDefault;
    // The paper; invalid: the printer's own.
    QPageSize paper {};
    // Scale each page to the paper: a PDF of pages of its own size on the
    // paper chosen in the dialog.
    bool fitToPaper = false;
    // The print dialog's own further options for the server (pages per
    // sheet, a banner, the job's priority), as it keeps them: name, value.
    QList<std::pair<QByteArray, QByteArray>> dialogOptions {};
};

// The job's options, as CUPS and IPP name them, in the order given: the
// dialog's own first, then those the program sets, which win.
QList<std::pair<QByteArray, QByteArray>> cupsOptions(const PrintChoices &choices);

// A paper's name for the print server: its PWG or PPD name where it has
// one (A4, Letter), "Custom.WxHmm" otherwise (an 80 mm receipt roll).
QByteArray mediaName(const QPageSize &paper);

} // namespace ostrivan
