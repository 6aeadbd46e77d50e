#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QWebEnginePage;

namespace ostrivan {

struct Printers;
class NoticeBar;
class PageFrame;
class PageLeave;
class WebPage;

// A window for a page that the web application opens (window.open or a
// target=_blank link), as a browser would: sign-in and payment popups work,
// and the page can close it. A bar on top shows the page's origin and closes
// the window.
class PopupWindow final : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of page; requested: the geometry the page asked for,
    // which the window takes the size of, on screen; placed: where on the
    // desktop the page asked for it to go (its position and the size of its
    // page), when the page may place windows on any screen; openerOrigin:
    // the origin of the page that opens it, which an empty window shows
    // until it goes somewhere of its own; screen: where it goes otherwise.
    PopupWindow(std::unique_ptr<WebPage> page, const QRect &requested, const std::optional<QRect> &placed,
        const QString &openerOrigin, const Printers &printers, const QScreen *screen);
    ~PopupWindow() override;
    Q_DISABLE_COPY_MOVE(PopupWindow)

    QWebEnginePage *page() const;
    // Shows the window in front of opener's, which it stays in front of, as
    // a dialog does; one that would lie exactly over another of others
    // (popups of one size, each centred) moves down and to the right.
    void showOver(QWidget *opener, const QList<QWidget *> &others);
    PageFrame *frame() const { return m_frame; }
    // Asks the page whether its window may close, as the main window asks
    // (a page that guards its work asks staff), and closes it if so.
    void askToClose(std::function<void(bool closed)> answered);
    // How the page leaves when the program ends.
    PageLeave *leave() const { return m_leave.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QSize windowSizeFor(const QSize &pageSize) const;
    void placeOnDesktop(const QRect &placed);
    void showOrigin(const QUrl &url);
    void showPage();
    void closeIfNothingWritten();

    std::unique_ptr<WebPage> m_page;
    // The page chose where the window goes on the desktop.
    bool m_placedByPage = false;
    std::unique_ptr<PageLeave> m_leave;
    // Whether the page has let the window go: it said so, or closed itself.
    bool m_mayClose = false;
    bool m_asking = false;
    QString m_openerOrigin;
    NoticeBar *m_bar = nullptr;
    QLabel *m_origin = nullptr;
    QStackedLayout *m_content = nullptr;
    PageFrame *m_frame = nullptr;
};

} // namespace ostrivan
