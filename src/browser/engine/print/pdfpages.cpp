#include "pdfpages.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

#include <algorithm>

namespace ostrivan {

namespace {

// Receipt printers print at 203 dpi, office printers at 300 to 600: each page
// is drawn at the printer's resolution up to this, which keeps an A4 page's
// image near 35 MB rather than half a gigabyte at 1,200 dpi.
constexpr int kMostDotsPerInch = 300;
constexpr double kPointsPerInch = 72.0;

// The paper for one page of the document, in the page's own orientation;
// no margins, since the document carries its own.
QPageLayout paperFor(QSizeF points)
{
    const bool landscape = points.width() > points.height();
    if (landscape)
        points.transpose();
    return QPageLayout(
        QPageSize(points, QPageSize::Point), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// Reads pdf into document; false when it holds no page.
bool load(QPdfDocument &document, QBuffer &buffer)
{
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready && document.pageCount() > 0;
}

} // namespace

PdfPages::Outline PdfPages::outline(const QByteArray &pdf)
{
    QByteArray data = pdf;
    QBuffer buffer(&data);
    QPdfDocument document;
    if (!load(document, buffer))
        return {};
    return {.pages = document.pageCount(), .firstPage = QPageSize(document.pagePointSize(0), QPageSize::Point)};
}

PdfPages::Result PdfPages::print(const QByteArray &pdf, QPrinter &printer, Paper paper, int *pages, int *dpi)
{
    QByteArray data = pdf;
    QBuffer buffer(&data);
    QPdfDocument document;
    if (!load(document, buffer))
        return Result::Unreadable;
    if (paper == Paper::PagesOwn) {
        // The whole sheet is the document's, margins and all: printer
        // margins on top would push its right and bottom edges off.
        printer.setFullPage(true);
        printer.setPageLayout(paperFor(document.pagePointSize(0)));
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return Result::NotReached;
    const int drawnDpi = std::min(printer.resolution(), kMostDotsPerInch);
    for (int index = 0; index < document.pageCount(); ++index) {
        const QSizeF points = document.pagePointSize(index);
        if (index > 0) {
            if (paper == Paper::PagesOwn)
                printer.setPageLayout(paperFor(points));
            printer.newPage();
        }
        QSizeF target = points / kPointsPerInch * printer.resolution();
        if (paper == Paper::Chosen)
            target = target.scaled(printer.pageRect(QPrinter::DevicePixel).size(), Qt::KeepAspectRatio);
        const QImage image = document.render(index, (points / kPointsPerInch * drawnDpi).toSize());
        painter.drawImage(QRectF(QPointF(0, 0), target), image);
    }
    if (pages)
        *pages = int(document.pageCount());
    if (dpi)
        *dpi = drawnDpi;
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return Result::NotTaken;
    return Result::Printed;
}

} // namespace ostrivan
