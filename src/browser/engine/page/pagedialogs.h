#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QAuthenticator;
class QDialog;

namespace ostrivan {

class WebPage;

// The questions a page puts to staff: its script's dialogs (alert, confirm,
// prompt), its guard before it is left or reloaded, a form that would be
// sent again, and a site's sign-in. The engine wants each answer before
// its call returns, so each waits in an event loop of its own; none holds
// the rest of the till: the top bar, the browser keys and the window's
// close button keep working, and each of them first closes the question
// as Cancel would. A page's script that asks again at once (in a loop)
// can be stopped by staff from its second question on.
class PageDialogs final : public QObject
{
    Q_OBJECT

public:
    explicit PageDialogs(WebPage *page);
    ~PageDialogs() override;
    Q_DISABLE_COPY_MOVE(PageDialogs)

    void alert(const QUrl &securityOrigin, const QString &message);
    bool confirm(const QUrl &securityOrigin, const QString &message);
    bool prompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result);

    // The page's guard (beforeunload) asks whether it may be left, or
    // reloaded when staff reload it: whether staff chose to go on.
    bool askToLeave(const QUrl &securityOrigin, bool reload);
    // The page shows what a form sent: whether staff send it again.
    bool askToResend();
    // A site asks for a user name and password (its proxy, when proxyHost
    // is set); a null authenticator cancels the request.
    void askForCredentials(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost);

    // Whether a question is open.
    bool isAsking() const { return !m_open.isEmpty(); }
    // Closes every open question as its Cancel does; the script's dialogs
    // that come a moment later, before the page has shown a new document,
    // are answered the same way at once.
    void closeAll();
    // A new document is in the main frame: the questions of the one before
    // are closed, and its dialogs start afresh.
    void newDocument();
    // The page is being left (the window closes, the program ends): its
    // questions are closed, and its script's dialogs answered unasked, as
    // long as it is (a frame that asks in a loop would keep the program up).
    void setLeaving(bool leaving);

Q_SIGNALS:
    // Staff pressed a reload key while a question was open.
    void reloadRequested();

private:
    enum class Asker { Page, EmbeddedPage };

    // Who a script's dialog is from, named as Chrome names it.
    QString titleFor(const QUrl &securityOrigin) const;
    Asker askerOf(const QUrl &securityOrigin) const;
    // Whether the script's dialog is answered at once, unasked.
    bool suppressed(Asker asker) const;
    // Runs the dialog until it is answered or closed: its result, or
    // Rejected when it went with its window (a popup closed meanwhile). A
    // dialog that follows another of the same asker at once offers to stop
    // the asker's further ones. The caller deletes the dialog.
    int run(QDialog *dialog, std::optional<Asker> asker = std::nullopt);
    bool askStaff(const QString &title, const QString &text, const QString &go, const QString &keep);

    WebPage *m_page = nullptr;
    QList<QPointer<QDialog>> m_open;
    // A while after staff closed its questions, until the page has shown a
    // new document: what staff did instead (a reload, leaving) goes first.
    QDeadlineTimer m_holdUntil;
    bool m_leaving = false;
    // The askers whose further dialogs staff have stopped, for the document.
    bool m_pageStopped = false;
    bool m_embeddedStopped = false;
    // When each asker's last dialog was answered.
    QElapsedTimer m_pageAnswered;
    QElapsedTimer m_embeddedAnswered;
};

} // namespace ostrivan
