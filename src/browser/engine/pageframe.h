#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPrintDialog;
class QKeyEvent;
class QPrinter;
class QShortcut;
class QWebEngineFullScreenRequest;

namespace ostrivan {

class WebView;

// A page's view with what a browser control gives it: printing, the find
// bar, zoom, full screen, the browser keys and recovery from a crashed page.
class PageFrame final : public QWidget
{
    Q_OBJECT

public:
    // The page stays the caller's; it must outlive this frame.
    explicit PageFrame(QWebEnginePage *page, QWidget *parent = nullptr);
    ~PageFrame() override;
    Q_DISABLE_COPY_MOVE(PageFrame)

    QWebEnginePage *page() const { return m_page; }
    void requestPrint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void installShortcuts();
    bool runBrowserKey(const QKeyEvent *event);
    void buildRefusedBar();
    void showRefused(const QUrl &url);
    void noteUserActivation();
    void showPrintDialog();
    void onPrintFinished();
    void openFindBar();
    void closeFindBar();
    void find(bool backward);
    void zoom(int steps);
    void enterWindowFullScreen();
    void leaveWindowFullScreen();
    void toggleFullScreen();
    void leaveFullScreen();
    void onFullScreenRequested(QWebEngineFullScreenRequest request);
    void onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void recover();
    void placeNotice();
    void updateEscape();

    QWebEnginePage *m_page = nullptr;
    WebView *m_view = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findText = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_refusedBar = nullptr;
    QLabel *m_refusedText = nullptr;
    QUrl m_refusedUrl;
    QShortcut *m_escape = nullptr;

    QPointer<QPrintDialog> m_printDialog;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printing = false;
    bool m_closeAfterPrinting = false;
    QPointer<QWidget> m_printingWindow;

    bool m_pageFullScreen = false;
    Qt::WindowStates m_statesBeforeFullScreen;

    int m_recoveryAttempts = 0;
    QElapsedTimer m_aliveSinceLoad;
};

} // namespace ostrivan
