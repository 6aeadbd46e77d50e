#pragma once

#include "ippattributes.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ostrivan {

// What a queue reports of itself, in the names a page reads them by
// (WebPrinterAttributes: IPP's names in lower camel case, IPP's enums as
// the words of the page's enums). Values outside the page's enums are left
// out; a state reason the page's list does not name is "other".

// The IPP attributes the page's names are made from, for the request.
QStringList printerAttributeNames();

QVariantMap webPrinterAttributes(const IppAttributes &printer);

// A printer's id as pages see it: the SHA-256 of the queue's name on the
// print server, in hex. The same queue has the same id on every till and
// every day, and the name itself is not needed to tell queues apart.
QString printerIdOf(const QString &queue);

// Whether the queue is stopped (by hand, or by CUPS when its printer ran out
// of paper or was switched off): its jobs wait there.
bool isStopped(const IppAttributes &printer);

// The page's state reasons for IPP's printer-state-reasons: each keyword
// without its -error, -warning or -report, "other" for those the page's
// list does not name, each once.
QStringList printerStateReasonsFrom(const QVariantList &reasons);

} // namespace ostrivan
