#pragma once

#include <QUrl>

class QWebEnginePage;

namespace ostrivan {

// The address the page shows. A popup's page can still say it has none
// while its first document already runs and asks for things (Qt 6.8, on a
// busy machine): the engine's history of the page has it by then.
QUrl shownAddress(const QWebEnginePage *page);

} // namespace ostrivan
