#pragma once

#include <QByteArray>

#include <functional>

class QWebEnginePage;

namespace ostrivan {

// The PDF that page shows in the engine's PDF viewer, read again from its
// address, for printing the document itself: printing the page would print
// the viewer, its toolbar and thumbnails. done gets an empty array when the
// page shows no PDF or it could not be read; it is not called when the page
// goes first.
void readShownPdf(QWebEnginePage *page, std::function<void(const QByteArray &pdf)> done);

} // namespace ostrivan
