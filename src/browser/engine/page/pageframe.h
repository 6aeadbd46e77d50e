#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QScreen;
class QShortcut;
class QTimer;
class QWebEngineFullScreenRequest;

namespace ostrivan {

struct Printers;
class FindBar;
class HungPageBar;
class NoticeBar;
class PrintRouter;
class SiteZoom;
class WebView;

// A page's view with what a browser control gives it: the browser keys
// (back, forward, reload, print, find, zoom, full screen), the notices above
// the page, and recovery from a crashed page.
class PageFrame final : public QWidget
{
    Q_OBJECT

public:
    // The page stays the caller's; it must outlive this frame. With a
    // direct printer, the trusted origins print through it, with no dialog.
    PageFrame(QWebEnginePage *page, const Printers &printers, QWidget *parent = nullptr);
    ~PageFrame() override;
    Q_DISABLE_COPY_MOVE(PageFrame)

    QWebEnginePage *page() const { return m_page; }
    // In a till that fills its screen for good, the browser keys leave the
    // window full screen; the page's own full screen still comes and goes.
    void setKeepsFullScreen(bool keeps) { m_keepsFullScreen = keeps; }
    // Tells the staff that a print did not come out.
    void showPrintProblem(const QString &message);
    // The print server has a print; held: its printer is stopped, and the
    // print waits there.
    void showPrintHandedOver(const QString &printer, bool held);
    // The printer that held prints has started again: its notice goes.
    void showPrintReleased(const QString &printer);
    // Puts a notice of another part of the program above the page, below
    // the frame's own; the frame takes ownership.
    void addNotice(QWidget *notice);
    // Shows each site at the zoom staff chose for it, and keeps what they
    // choose with the zoom keys; zoom must outlive this frame.
    void setSiteZoom(SiteZoom *zoom);

Q_SIGNALS:
    // The page's own full screen began or ended.
    void pageFullScreenChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void installShortcuts();
    bool runBrowserKey(const QKeyEvent *event);
    void showRefused(const QUrl &url);
    void showDesktopFailed(const QUrl &url);
    void noteUserActivation();
    // Back or forward, as staff asked.
    void goInHistory(QWebEnginePage::WebAction action);
    void zoom(int steps);
    void setZoom(qreal factor);
    // screen: the one the page chose, when not the window's own.
    void enterWindowFullScreen(QScreen *screen = nullptr);
    void leaveWindowFullScreen();
    void toggleFullScreen();
    void leaveFullScreen();
    // A frame without the till's powers took the screen: it is given back.
    void refuseFrameFullScreen(const QString &origin);
    void onFullScreenRequested(QWebEngineFullScreenRequest request);
    void onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void reloadByStaff();
    void recover();
    void reloadHungPage();
    void placeNotice();
    void showFullScreenHint(const QUrl &origin);
    void updateEscape();

    QWebEnginePage *m_page = nullptr;
    WebView *m_view = nullptr;
    FindBar *m_findBar = nullptr;
    HungPageBar *m_hungPageBar = nullptr;
    PrintRouter *m_print = nullptr;
    SiteZoom *m_siteZoom = nullptr;
    QLabel *m_notice = nullptr;
    NoticeBar *m_refusedBar = nullptr;
    QLabel *m_refusedText = nullptr;
    QUrl m_refusedUrl;
    NoticeBar *m_desktopBar = nullptr;
    QLabel *m_desktopText = nullptr;
    NoticeBar *m_wentBackBar = nullptr;
    QLabel *m_wentBackText = nullptr;
    // Where the page went instead of sending a form again, until staff go on.
    QUrl m_wentBackTo;
    NoticeBar *m_printProblemBar = nullptr;
    QLabel *m_printProblemText = nullptr;
    // The stopped printer the print notice names, while it does.
    QString m_heldPrinter;
    QShortcut *m_escape = nullptr;
    QLabel *m_fullScreenHint = nullptr;
    QTimer *m_fullScreenHintTimer = nullptr;

    bool m_pageFullScreen = false;
    // A frame's request for full screen, refused, is being ended.
    bool m_refusingFullScreen = false;
    bool m_keepsFullScreen = false;
    Qt::WindowStates m_statesBeforeFullScreen;
    // Where the window was before it went full screen on another screen.
    std::optional<QRect> m_geometryBeforeFullScreen;

    int m_recoveryAttempts = 0;
    bool m_endingHungRenderer = false;
    QElapsedTimer m_aliveSinceLoad;
};

} // namespace ostrivan
