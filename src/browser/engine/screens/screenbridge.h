#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

class QWindow;

namespace ostrivan {

class ScreenAccess;
class WebPage;

// What one page's script calls for the till's screens. The right to see
// them and place windows on them is the document's: asked for with the
// program's prompt (the answer is kept for the site), it ends with the
// document, and every call checks that the page still shows that
// document's trusted origin.
class ScreenBridge final : public QObject
{
    Q_OBJECT

public:
    ScreenBridge(ScreenAccess *access, WebPage *page);
    ~ScreenBridge() override;
    Q_DISABLE_COPY_MOVE(ScreenBridge)

    // "granted", "denied" or "prompt", as the permission's state.
    Q_INVOKABLE QString permissionState();
    Q_INVOKABLE void getScreenDetails(int call);
    // The window the page opens next asks for this place: the window's
    // position on the desktop and the size of its page.
    Q_INVOKABLE void placeNextWindow(int left, int top, int width, int height);
    // The page's window.open has returned: a later window is not the one
    // that asked.
    Q_INVOKABLE void windowOpened();
    // The page's next full screen goes on this screen.
    Q_INVOKABLE void fullScreenOn(int call, int screen);

    // The place the page's next window asked for, taken once.
    std::optional<QRect> takeNextWindow();

Q_SIGNALS:
    // error: empty, or a DOMException name and message.
    void answered(int call, const QVariant &value, const QString &error, const QString &message);
    // The screens or the window's screen changed: the details as
    // getScreenDetails() gives them.
    void screensChanged(const QVariantMap &details);

private:
    void onDocumentCreated();
    std::optional<QString> trustedOrigin() const;
    bool mayManage() const;
    QVariantMap details();
    QWindow *pageWindow() const;
    void followWindow();
    void tell();

    ScreenAccess *m_access;
    WebPage *m_page;
    // Counts the page's documents: an answer is for the one that asked.
    quint64 m_document = 0;
    // Whether the document now in the page was given the screens.
    bool m_granted = false;
    QPointer<QWindow> m_followed;
    std::optional<QRect> m_nextWindow;
    QElapsedTimer m_nextWindowAsked;
};

} // namespace ostrivan
