#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QWebEnginePage;

namespace ostrivan {

class DirectPrinter;
class PageFrame;

// A window for a page that the web application opens (window.open or a
// target=_blank link), as a browser would: sign-in and payment popups work,
// and the page can close it. A bar on top shows the page's origin and closes
// the window.
class PopupWindow final : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of page; requested: the geometry the page asked for.
    PopupWindow(std::unique_ptr<QWebEnginePage> page, const QRect &requested, DirectPrinter *directPrinter);
    ~PopupWindow() override;
    Q_DISABLE_COPY_MOVE(PopupWindow)

    QWebEnginePage *page() const { return m_page.get(); }

private:
    void resizeTo(const QSize &pageSize);
    void showOrigin(const QUrl &url);

    std::unique_ptr<QWebEnginePage> m_page;
    QLabel *m_origin = nullptr;
    PageFrame *m_frame = nullptr;
};

} // namespace ostrivan
