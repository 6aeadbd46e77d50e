#pragma once

#include <QStringList>
#include <QUrl>

namespace ostrivan {

class TrustedOrigins;

// The origins whose top documents are given window.printing, written as a
// document's location.origin reads (scheme, host in ASCII, a port that is
// not 443): the start address's and the listed ones that hold the till's
// powers. This only decides where the page's script puts the API; every
// call is checked again by the program, for the document in the page.
QStringList originsWithPrinting(const QUrl &start, const QStringList &listed, const TrustedOrigins &trusted);

} // namespace ostrivan
