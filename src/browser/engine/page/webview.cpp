#include "webview.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace ostrivan {

void WebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // Entries for tools a till has no use for, and that would open nothing.
    for (const QWebEnginePage::WebAction unsupported :
        {QWebEnginePage::InspectElement, QWebEnginePage::ViewSource, QWebEnginePage::SavePage}) {
        if (QAction *action = page()->action(unsupported))
            menu->removeAction(action);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace ostrivan
