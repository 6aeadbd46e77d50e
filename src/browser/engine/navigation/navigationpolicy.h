#pragma once

#include <QUrl>

namespace ostrivan {

class TrustedOrigins;

// Where the till lets a page go. A plain decision on what is asked, by
// which frame and with or without the user; the engine glue gathers these
// and applies the answer.

// What becomes of a navigation.
enum class NavigationVerdict {
    // The engine goes there: in the till, or the engine's own documents.
    Show,
    // The desktop gets the address: its browser, mail or phone program.
    Desktop,
    // Refused, and staff are told which address the page tried to open.
    Notice,
    // Refused without a word.
    Refuse,
};

struct NavigationRequest
{
    QUrl url;
    // The page itself, or a frame in it.
    bool mainFrame = true;
    // The user has just clicked or typed in the page and followed a link.
    bool userFollowed = false;
    // The page is a window that was opened empty and has not been sent
    // anywhere yet: its opener may fill it.
    bool emptyWindow = false;
};

NavigationVerdict decideNavigation(const NavigationRequest &request, const TrustedOrigins &trusted);

// What becomes of a page's request for a new window.
enum class NewWindowVerdict {
    // A popup window of the till, showing the address.
    Open,
    // A popup window opened empty, which the page fills or sends somewhere
    // later: where it goes is decided as it navigates.
    OpenEmpty,
    // The desktop's browser (or mail or phone program) gets the address.
    Desktop,
    // Nothing opens, as a browser's popup blocker does.
    Block,
};

NewWindowVerdict decideNewWindow(const QUrl &url, bool userInitiated, const TrustedOrigins &trusted);

// Who opened a new window, as its first, empty document tells.
struct NewWindowCreator
{
    // That document's origin: the opening frame's, or "null" (opaque) when
    // it was opened without an opener (a target=_blank link, noopener) or
    // by a frame without an origin of its own (sandboxed, data:).
    QString origin;
    // Whether the opening frame keeps a hold on the window (window.opener):
    // it may then write into it and send it anywhere.
    bool holdsWindow = false;
    // The window was opened empty: only its opener can fill it.
    bool emptyWindow = false;
};

// Whether a new window may stay: one that a frame that is not one of the
// shop's sites (an advertisement, a widget) opened with a hold on it is
// refused, whatever it asks for, also when that frame has let go of it
// since (window.opener = null): it still holds the window's object. A
// window opened with no opener at all (a target=_blank link, noopener) has
// an opaque first document, and shows only the address it was opened
// with, already judged by decideNewWindow; opened empty so, it would show
// nothing, ever.
bool keepsNewWindow(const NewWindowCreator &creator, const TrustedOrigins &trusted);

// A main-frame request as the engine is about to send it. By then the
// engine tells which document started the navigation and by which method,
// which it does not tell when the navigation is first decided on.
struct MainFrameRequest
{
    enum class Kind {
        // A document's link, script or form, and the redirects that follow.
        FromDocument,
        // The program's own: the start address, or where it sends a page.
        FromProgram,
        // The page shown again: a reload, whoever asked for it.
        Reload,
        // Back or forward: the engine shows what it kept, and never sends a
        // form again on its way there.
        History,
    };

    QUrl url {};
    Kind kind = Kind::FromDocument;
    // The origin of the document that started the navigation, as the engine
    // tells it ("null" for an opaque one).
    QString initiator {};
    // The origin of the document now in the main frame.
    QString shownOrigin {};
    // The request sends a form (POST).
    bool sendsForm = false;
    // The navigation began as a form's submission (and not as a script's
    // reload, which the engine tells as a link).
    bool formSubmitted = false;
    // It is the first of a window that a page opened.
    bool opensWindow = false;
    // The initiator's frame had the user's click or key a moment before.
    bool initiatorActivated = false;
    // Staff have said to send the form again.
    bool resendAllowed = false;
    // What the page asked for an address outside the till to be, if the
    // page itself asked: the desktop's (the user followed a link to it), or
    // a notice that names it (a script or a redirect moved the page there).
    enum class Elsewhere { Refused, Notice, Desktop };
    Elsewhere elsewhere = Elsewhere::Refused;
};

enum class RequestVerdict {
    Send,
    // Not sent: the page stays as it is.
    Refuse,
    // A form sent again without staff's word: not sent.
    RefuseResend,
    // Not sent, and a notice names the address.
    Notice,
    // Not sent: the desktop gets the address.
    Desktop,
};

// Where a main-frame request goes, now that its initiator is known. A frame
// of another origin without the till's powers (an advertisement, a card
// field) moves the till's page only to the till's own sites and only after
// the user clicked in it; it opens no window and reaches nothing outside.
// A form is sent again only with staff's word, whatever reloads the page.
RequestVerdict decideMainFrameRequest(const MainFrameRequest &request, const TrustedOrigins &trusted);

// Whether url is that of an empty document: what a window opened with no
// address shows (window.open(), '' or about:blank; Qt 6.4's engine reports
// the first two as about:blank#blocked, Chromium's "nothing to load", and a
// window's first empty document has no address at all).
bool isEmptyDocument(const QUrl &url);

} // namespace ostrivan
