#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan::ippnames {

// IPP's values and the words a page's enums use for them, where the two
// differ (IPP's enums are numbers).

// The document formats: the page's PDF, and raw bytes that the queue passes
// to its printer as they are (an ESC/POS drawer kick, a ZPL label).
inline constexpr char kPdf[] = "application/pdf";
inline constexpr char kRaw[] = "application/vnd.cups-raw";

// printer-state
inline constexpr int kPrinterIdle = 3;
inline constexpr int kPrinterProcessing = 4;
inline constexpr int kPrinterStopped = 5;
QString printerStateWord(int state);

// orientation-requested: portrait, landscape, reverse-landscape, reverse-portrait
QString orientationWord(int orientation);
int orientationValue(const QString &word);

// print-quality: draft, normal, high
QString printQualityWord(int quality);
int printQualityValue(const QString &word);

// The keywords of the page's enums that are IPP's own.
QStringList sides();
QStringList printColorModes();
QStringList multipleDocumentHandlings();

} // namespace ostrivan::ippnames
