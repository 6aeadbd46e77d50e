#pragma once

#include "navigation/navigationpolicy.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <optional>

class QAuthenticator;
class QScreen;
class QWebEngineNewWindowRequest;

namespace ostrivan {

class MainFrameClaims;
class PageDialogs;
class PageDocuments;
class PageRequests;
class PermissionBroker;
class TrustedOrigins;

// A page that shows the business's trusted sites and nothing else, with the
// defaults a desktop browser control gives: popups, sign-in dialogs and
// permission prompts. Links the user follows elsewhere open in the desktop's
// browser; what the page starts on its own elsewhere is refused.
class WebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    // What a page asks of a new window.
    struct PopupRequest
    {
        // The geometry the page asked for; empty when it named none.
        QRect geometry;
        // The page that opens it.
        WebPage *opener = nullptr;
        // Opened empty: the opener fills it, or sends it somewhere, later.
        bool blank = false;
    };
    // Makes a popup window and returns its page, told when it is opened empty.
    using PopupFactory = std::function<WebPage *(const PopupRequest &request)>;

    // claims: where the page tells the profile's requests which navigations
    // of its main frame it let through.
    WebPage(QWebEngineProfile *profile, PermissionBroker *permissions, const TrustedOrigins *trusted,
        MainFrameClaims *claims, PopupFactory popups);
    ~WebPage() override;
    Q_DISABLE_COPY_MOVE(WebPage)

    const TrustedOrigins &trusted() const { return *m_trusted; }

    // The user has just clicked or typed in the page: a navigation that
    // follows at once is theirs, as Chromium's user activation has it.
    void noteUserActivation();
    // Whether the user has just clicked or typed in the page; the answer
    // uses the gesture up, as Chromium's powers that need one do.
    bool consumeUserActivation();
    // Whether the user has just clicked or typed in a document of the
    // till's own, and in no frame of another origin; uses the gesture up.
    bool consumeTillGesture();

    // Whether a frame of an origin without the till's powers (see
    // TrustedOrigins::hasPowers) has been asked for or made in the page's
    // current document: known from the documents as they are made, never
    // from addresses, which a frame can steer.
    bool hasUntrustedFrames() const;

    // The origin of the document now in the main frame, as the renderer
    // told it, when it is https with the till's powers and the address
    // shown is that document's (the address follows a new document a moment
    // later): the one that a call from the page's script comes from.
    std::optional<QString> poweredDocumentOrigin() const;

    // This page is a new window: finds out which frame opened it (its first,
    // empty document has that frame's origin, which the page's scripts
    // cannot change) and says with creatorChecked() whether it may stay.
    void checkCreator();

    // This page is a window that opener has just opened empty, on the
    // gesture that opener has seen.
    void openedEmptyBy(WebPage *opener);
    // Whether this page was opened empty and has not been sent anywhere yet.
    bool isEmptyWindow() const { return m_emptyWindow; }
    // Whether this page is a window opened with an address whose first
    // request has not gone out yet: who asked for it is known then.
    bool isUncheckedWindow() const { return m_uncheckedWindow; }
    // That first request, by a document of initiator, was judged; kept: the
    // window may show it.
    void windowRequestChecked(bool kept, const QString &initiator);

    // The origin of the document now in the main frame: its address's, for
    // a web address (what the engine shows is that document's, once it is
    // there); otherwise as the program's own script told it ("null" for an
    // opaque one).
    QString shownOrigin() const;
    // Whether a frame of origin, one without the till's powers, has just had
    // the user's click or key (the user's activation, as Chromium's lasts).
    bool frameActivated(const QString &origin) const;
    // Whether any frame without the till's powers has just had the user's
    // click or key: what asks for the user's gesture now may be that frame.
    bool untrustedFrameActivated() const;
    // What the page asked a main-frame address outside the till to be (see
    // MainFrameRequest::elsewhere), if it is url; taken once.
    MainFrameRequest::Elsewhere takeBoundElsewhere(const QUrl &url);

    // The main frame's request for url has gone out; sendsForm: by POST;
    // byFrame: a frame of another origin asked for it.
    void noteMainFrameRequest(const QUrl &url, bool sendsForm, bool byFrame);
    // Whether the main frame's last request sent a form (POST), directly or
    // through the redirects that keep it one: sent again, a payment is made
    // twice.
    bool lastRequestSentForm() const { return m_requestSentForm; }
    // Whether the document shown is what a form sent: reloading it, by
    // anyone, would send the form again.
    bool showsFormResult() const { return m_documentSentForm; }
    // Whether a frame's navigation to url, or one of this window's, was
    // started lately by a document without the till's trust.
    bool requestedByUntrusted(const QUrl &url) const;
    // Staff send the page's form again, as they asked on a notice.
    void resendForm();
    // Asks staff whether to send the page's form again, as something
    // reloaded it; their yes reloads it once.
    void askToResendForm();
    // Shows the page again after its renderer ended: reloads it, or, if it
    // showed what a form sent, goes back to the last address it reached
    // without one (or the start address) instead of sending the form again.
    void showAgainAfterCrash();
    // Calls started whenever a request of the page starts (none: stops).
    void watchRequests(std::function<void()> started);
    // Whether one of the page's questions is open.
    bool isAsking() const;
    // The page is being left, or no longer: its questions are closed, and its
    // script's dialogs answered unasked meanwhile.
    void setLeaving(bool leaving);

    // The page's next full screen goes on this screen (null: on the
    // window's own), as its script asked a moment before.
    void setNextFullScreenScreen(QScreen *screen);
    // The screen for the full screen the page asks for now, taken once.
    QScreen *takeNextFullScreenScreen();

    // The program is ending: the page's guard (beforeunload) is answered
    // "leave" without a question.
    void leaveWithoutAsking() { m_leavingUnasked = true; }
    // Staff reload the page (F5, Ctrl+R, the top bar): a guard then asks
    // "Reload site?", as Chrome's does (the engine does not say which).
    void reloadByStaff();
    // Staff go back or forward (the top bar, Alt+Left and Alt+Right, the
    // mouse's buttons): the page's history moves, which a document's own
    // history.back() moves only on a click or key of the till's own (a
    // frame's would move the till's page).
    void goInHistoryByStaff(WebAction action);
    // What staff's reload does first: true when it did what they meant
    // instead (asked again for a certificate the page waits for).
    void setBeforeStaffReload(std::function<bool()> handled) { m_beforeStaffReload = std::move(handled); }

Q_SIGNALS:
    // kept: the frame that opened this window is one of the shop's sites.
    void creatorChecked(bool kept);
    // A new document has taken the main frame's place (a navigation has
    // committed, the page has loaded again), of that origin ("null" for an
    // opaque one). Told by the engine's renderer as the document is made,
    // before any of its own scripts run.
    void documentCreated(const QString &origin);
    // A frame of an origin without the till's powers has taken the screen
    // (its document is full screen), whether or not the engine asked.
    void untrustedFrameFullScreen(const QString &origin);
    // The page tried to go to url, an http(s) address outside the trusted
    // origins, without the user asking: the page stayed where it was.
    void navigationRefused(const QUrl &url);
    // A window opened empty was sent where the till does not go (the
    // desktop took the address, or it was refused): unless its opener has
    // written into it, it has nothing to show.
    void emptyWindowSentAway();
    // The page's guard asks staff whether to leave it; then their answer.
    void leaveQuestionShown();
    void leaveQuestionAnswered(bool leave);
    // The page showed what a form sent when its renderer ended: it went to
    // address instead of sending the form again.
    void wentBackInsteadOfResending(const QUrl &address);
    // An address the page handed to the desktop was not opened there (no
    // browser, or no program for its kind).
    void desktopHandOverFailed(const QUrl &url);

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(
        const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceId) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(
        FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void askForCredentials(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost);

    bool userIsActive() const;
    void handToDesktop(const QUrl &url);
    void updateClipboardAccess();
    bool askToLeave(const QUrl &securityOrigin);
    // Asks staff whether to send the page's form again; their yes lets the
    // next reload send it, once.
    bool staffSayResend();
    void decideWindow();

    const TrustedOrigins *m_trusted = nullptr;
    MainFrameClaims *m_claims = nullptr;
    PopupFactory m_popups;
    PageRequests *m_requests = nullptr;
    PageDialogs *m_dialogs = nullptr;
    PageDocuments *m_documents = nullptr;
    QElapsedTimer m_lastUserInput;
    // Whether the main frame's document is of an origin with the till's
    // powers, as the program's own script reports each new one.
    bool m_documentHasPowers = false;
    bool m_emptyWindow = false;
    // A window opened with an address: its first request and its first,
    // empty document each tell who opened it; shown once both have.
    bool m_uncheckedWindow = false;
    std::optional<bool> m_keptByRequest;
    std::optional<bool> m_keptByCreator;
    bool m_windowDecided = false;
    // The last address the main frame showed, other than an empty document.
    QUrl m_lastShown;
    // An address outside the till that the main frame is on its way to, and
    // what it is to be once its request names who asked.
    QUrl m_boundElsewhere;
    MainFrameRequest::Elsewhere m_boundAs = MainFrameRequest::Elsewhere::Refused;
    // The main frame's last request, and whether it sent a form.
    QUrl m_requestUrl;
    bool m_requestSentForm = false;
    bool m_requestByFrame = false;
    bool m_documentSentForm = false;
    // The last address the main frame reached without sending a form.
    QUrl m_lastPlainAddress;
    bool m_askingToResend = false;
    // Until the back or forward staff asked for is asked about, if it comes.
    QDeadlineTimer m_historyByStaff;
    bool m_leavingUnasked = false;
    // Until the reload staff asked for starts, or its question is answered.
    bool m_staffReload = false;
    std::function<bool()> m_beforeStaffReload;
    QPointer<WebPage> m_opener;
    QPointer<QScreen> m_nextFullScreen;
    QElapsedTimer m_nextFullScreenSet;
    // Whether this page is still there, for the engine's late answers.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ostrivan
