#pragma once

#include <QWidget>

#include <memory>

class QWebEnginePage;

namespace ostrivan {

class PageFrame;

// A window for a page that the web application opens (window.open or a
// target=_blank link), as a browser would: sign-in and payment popups work,
// and the page can close it.
class PopupWindow final : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of page.
    explicit PopupWindow(std::unique_ptr<QWebEnginePage> page);
    ~PopupWindow() override;
    Q_DISABLE_COPY_MOVE(PopupWindow)

    QWebEnginePage *page() const { return m_page.get(); }

private:
    std::unique_ptr<QWebEnginePage> m_page;
    PageFrame *m_frame = nullptr;
};

} // namespace ostrivan
