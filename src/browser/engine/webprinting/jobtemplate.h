#pragma once

#include "ippattributes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

namespace ostrivan {

// What a page's print job asks of a queue (WebPrintJobTemplateAttributes),
// as the print server's job attributes, or why the queue cannot take it.

enum class DocumentFormat {
    // A PDF, which the server's filters make into what the printer needs.
    Pdf,
    // Bytes for the printer as they are: an ESC/POS drawer kick, a ZPL
    // label, a receipt a page has encoded itself.
    Raw,
};

// The blob's type chooses raw bytes (application/vnd.cups-raw, the one
// format beyond the page's PDF); anything else must be a PDF, whatever its
// type says.
DocumentFormat documentFormatOf(const QString &blobType);
QByteArray mimeTypeOf(DocumentFormat format);

struct JobRequest
{
    // The job's attributes as CUPS's options write them (media-col as a
    // collection in braces), in the order the page's names come.
    QList<std::pair<QByteArray, QByteArray>> options;
    // Empty when the queue takes the job as asked; otherwise why it does
    // not, in words for the page's developer.
    QString refused;
};

// Each attribute the page names must be one the queue offers (its
// copies-supported range, a size of its media-col-database, a value of
// its ...-supported list); one the queue says nothing of is refused too,
// as is a document format it does not take. Members the page's names do
// not have are ignored, as a dictionary's are.
JobRequest jobRequestFor(const QVariantMap &attributes, DocumentFormat format, const IppAttributes &printer);

} // namespace ostrivan
