#pragma once

#include <QByteArray>

#include <functional>

class QWebEnginePage;

namespace ostrivan {

// What a page shows in the engine's PDF viewer.
struct ShownPdf
{
    // Whether the page's document is a PDF at all.
    bool shown = false;
    // The PDF, read again from its address; empty when it could not be.
    QByteArray pdf;
};

// The PDF that page shows, for printing the document itself: printing the
// page would print the viewer, its toolbar and thumbnails. done is not
// called when the page goes first.
void readShownPdf(QWebEnginePage *page, std::function<void(const ShownPdf &shown)> done);

} // namespace ostrivan
