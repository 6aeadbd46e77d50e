#pragma once

#include <QWebEngineView>

namespace ostrivan {

// The view, with the engine's standard context menu less the entries that
// would do nothing here.
class WebView final : public QWebEngineView
{
    Q_OBJECT

public:
    using QWebEngineView::QWebEngineView;
    Q_DISABLE_COPY_MOVE(WebView)
    ~WebView() override = default;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace ostrivan
