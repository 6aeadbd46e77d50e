/*
 * Gives a page's address, or its current history entry's while url() is empty.
 */
#include "shownaddress.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>

namespace ostrivan {

QUrl shownAddress(const QWebEnginePage *page)
{
    const QUrl url = page->url();
    return url.isEmpty() ? page->history()->currentItem().url() : url;
}

} // namespace ostrivan
