#pragma once

#include <QDeadlineTimer>
#include <QSet>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

namespace ostrivan {

class WebPage;

// What the page's requests tell as they go out, which the engine does not
// tell when a navigation is first decided on: which document started it
// and whether it sends a form. The engine asks about every request of the
// page, on the user-interface thread, before the request leaves; a main
// frame's navigation that the page may not make is ended there, before it
// reaches anyone, and the page stays as it is.
class PageRequests final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    explicit PageRequests(WebPage *page);
    ~PageRequests() override;
    Q_DISABLE_COPY_MOVE(PageRequests)

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Where a navigation that was ended here is sent instead, so that the
    // engine asks the page about it, is refused and keeps what it shows:
    // an address that no name server resolves, should it ever be sent.
    static bool isRefusal(const QUrl &url);

    // Staff have said to send the page's form again: its next reload may,
    // once, within a short while.
    void allowResend();
    // Staff have taken it back (they kept the page after all).
    void forbidResend() { m_resendAllowed = QDeadlineTimer(0); }

    // Whether a frame's navigation, or one of a window's, to url was started
    // by a document without the till's trust, in the main frame's document
    // now shown: what it brings (a download) is not the page's.
    bool requestedByUntrusted(const QUrl &url) const;
    // A new document is in the main frame: the frames of the one before,
    // and what they asked for, have gone with it.
    void newDocument();

    // Called whenever a request of the page starts.
    void onRequestStarted(std::function<void()> started) { m_started = std::move(started); }

private:
    void mainFrameRequest(QWebEngineUrlRequestInfo &info);
    void noteNavigation(const QUrl &url, bool untrusted);

    WebPage *m_page = nullptr;
    QDeadlineTimer m_resendAllowed = QDeadlineTimer(0);
    // The navigations that documents without the till's trust started; past
    // a bound, every one counts as theirs until the next document.
    QSet<QUrl> m_untrustedNavigations;
    bool m_tooManyUntrusted = false;
    std::function<void()> m_started;
};

} // namespace ostrivan
