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

class DirectPrinter;
struct PrintRequest;
class WebView;

// A page's view with what a browser control gives it: printing, the find
// bar, zoom, full screen, the browser keys and recovery from a crashed page.
class PageFrame final : public QWidget
{
    Q_OBJECT

public:
    // The page stays the caller's; it must outlive this frame. With a
    // direct printer, the trusted origins print through it, with no dialog.
    explicit PageFrame(QWebEnginePage *page, DirectPrinter *directPrinter = nullptr, QWidget *parent = nullptr);
    ~PageFrame() override;
    Q_DISABLE_COPY_MOVE(PageFrame)

    QWebEnginePage *page() const { return m_page; }
    void requestPrint(const PrintRequest &request);
    // Tells the staff that a print did not come out.
    void showPrintProblem(const QString &message);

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
    QWidget *makeNoticeBar(const QString &name, QLabel **text, QWidget *button = nullptr);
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
    void onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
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
    QWidget *m_printProblemBar = nullptr;
    QLabel *m_printProblemText = nullptr;

    QPointer<DirectPrinter> m_directPrinter;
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
