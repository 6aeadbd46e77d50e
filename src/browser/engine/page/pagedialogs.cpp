/*
 * Shows a page's alert, confirm and prompt, its leave, reload and resend questions and its sign-in
 * request as dialogs, and hands each answer back before the call returns. Script dialogs first
 * pass askerOf() and suppressed(); the other questions skip both. They all end in run(), which
 * lists the dialog in m_open and spins a nested event loop until it finishes or is destroyed. That
 * loop can outlast the dialog and even this object, so callers that read a dialog's fields
 * afterwards check that it still exists. closeAll() and newDocument() end open questions by
 * rejecting them, which makes those loops return.
 */
#include "pagedialogs.h"

#include "logging.h"
#include "navigation/trustedorigins.h"
#include "questionbox.h"
#include "shownaddress.h"
#include "webpage.h"

#include <QAuthenticator>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QWebEngineView>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// A dialog that comes this soon after the same asker's last was answered
// follows it at once, as a script that asks in a loop does; Chrome offers to
// stop such a page's dialogs within as long.
constexpr auto kInARow = 1s;
// How long a page's dialogs are answered unasked after staff closed them to
// reload or leave: until the reload or the leaving has begun.
constexpr auto kHeldFor = 3s;

// A timer that was never started, or was invalidated, counts as no earlier answer. An answer 400
// ms ago gives true, one 1000 ms ago gives false.
bool answeredJustNow(const QElapsedTimer &answered)
{
    return answered.isValid() && std::chrono::milliseconds(answered.elapsed()) < kInARow;
}

// A question's dialog, deleted when the question ends. It has the page's
// view for a parent, and goes with it if the view goes first.
template<typename Dialog>
class Question
{
public:
    template<typename... Args>
    explicit Question(Args &&...args)
        : m_dialog(new Dialog(std::forward<Args>(args)...))
    {
    }
    // The pointer is null if the view has already deleted the dialog, and deleting null does
    // nothing, so the dialog is never freed twice.
    ~Question() { delete m_dialog.data(); }
    Q_DISABLE_COPY_MOVE(Question)

    Dialog *operator->() const { return m_dialog.data(); }
    Dialog *get() const { return m_dialog.data(); }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<Dialog> m_dialog;
};

} // namespace

PageDialogs::PageDialogs(WebPage *page)
    : QObject(page)
    , m_page(page)
{
}

PageDialogs::~PageDialogs()
{
    // Rejecting the dialogs makes their loops quit, but run() resumes only after this object has
    // gone; its alive pointer is null by then, and it returns without touching a member.
    closeAll();
}

QString PageDialogs::titleFor(const QUrl &securityOrigin) const
{
    const QString asking = TrustedOrigins::originOf(securityOrigin);
    if (askerOf(securityOrigin) == Asker::Page)
        return tr("%1 says").arg(asking);
    // A frame of another origin (an advertisement, a widget) must not ask
    // for a manager's PIN as if the shop's application did.
    return tr("An embedded page at %1 says").arg(asking);
}

PageDialogs::Asker PageDialogs::askerOf(const QUrl &securityOrigin) const
{
    return TrustedOrigins::originOf(securityOrigin) == TrustedOrigins::originOf(shownAddress(m_page))
        ? Asker::Page
        : Asker::EmbeddedPage;
}

// Leaving and the hold silence both askers, while a stop ticked by staff silences only its own:
// with m_embeddedStopped set, the page itself may still ask. A default m_holdUntil has already
// expired, so nothing is held at first.
bool PageDialogs::suppressed(Asker asker) const
{
    return m_leaving || !m_holdUntil.hasExpired() || (asker == Asker::Page ? m_pageStopped : m_embeddedStopped);
}

// Without an asker (leaving, resending, signing in) no checkbox is offered, and the answer neither
// starts a timer nor stops later dialogs.
int PageDialogs::run(QDialog *dialog, std::optional<Asker> asker)
{
    QCheckBox *stop = nullptr;
    if (asker && answeredJustNow(*asker == Asker::Page ? m_pageAnswered : m_embeddedAnswered)) {
        stop = new QCheckBox(*asker == Asker::Page ? tr("&Prevent this page from creating additional dialogs")
                                                   : tr("&Prevent embedded pages from creating additional dialogs"));
        stop->setObjectName(QStringLiteral("stopDialogs"));
        // The other branch needs a dialog that already has a layout, since layout() is null
        // without one.
        if (auto *box = qobject_cast<QuestionBox *>(dialog))
            box->addWidget(stop);
        else
            dialog->layout()->addWidget(stop);
    }
    // Not modal: the top bar and the window's close button are staff's way
    // out of a page that asks and asks.
    dialog->setWindowModality(Qt::NonModal);
    // The shortcuts belong to the dialog and go with it. They only emit the signal; the dialog
    // stays open until something rejects it.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
        connect(new QShortcut(keys, dialog), &QShortcut::activated, this, &PageDialogs::reloadRequested);
    QPointer<QDialog> open(dialog);
    m_open.append(open);
    QEventLoop loop;
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // A dialog deleted along with its parent never emits finished, so without this connection the
    // loop would go on running.
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Anything may run inside the loop, including the deletion of this object or of the dialog.
    // Both are checked before a member or the dialog is used again.
    QPointer<PageDialogs> alive(this);
    loop.exec();
    if (!alive || !open)
        return QDialog::Rejected;
    // closeAll() and newDocument() empty the list before they reject, so after either of them
    // there is nothing left here to remove.
    m_open.removeAll(open);
    m_open.removeAll(nullptr);
    if (asker) {
        (*asker == Asker::Page ? m_pageAnswered : m_embeddedAnswered).start();
        // The tick counts whichever way the dialog was ended, by Cancel as much as by OK.
        if (stop && stop->isChecked()) {
            (*asker == Asker::Page ? m_pageStopped : m_embeddedStopped) = true;
            qCInfo(lcPage, "Staff stopped the dialogs of %s of %ls",
                *asker == Asker::Page ? "the page" : "embedded pages",
                qUtf16Printable(TrustedOrigins::originOf(m_page->url())));
        }
    }
    return dialog->result();
}

void PageDialogs::closeAll()
{
    // The list is taken out first, so isAsking() is false at once and the loop below walks a copy
    // that nothing else changes.
    const QList<QPointer<QDialog>> open = std::exchange(m_open, {});
    for (const QPointer<QDialog> &dialog : open) {
        if (dialog) {
            // The hold starts only if a dialog was really open. With one closed at 0 s, an alert
            // at 2 s is answered unasked and one at 4 s is shown again, unless a new document
            // ended the hold earlier.
            m_holdUntil = QDeadlineTimer(kHeldFor);
            dialog->reject();
        }
    }
}

// The flag is set before the dialogs are closed, so a script that asks again as soon as its call
// returns is already suppressed. Clearing the flag does not end a hold that closeAll() began; that
// runs out by itself or with a new document.
void PageDialogs::setLeaving(bool leaving)
{
    m_leaving = leaving;
    if (leaving)
        closeAll();
}

void PageDialogs::newDocument()
{
    const QList<QPointer<QDialog>> open = std::exchange(m_open, {});
    for (const QPointer<QDialog> &dialog : open) {
        if (dialog)
            dialog->reject();
    }
    // A deadline of 0 has already expired, so a hold meant for the old document does not silence
    // the new one. m_leaving is left as it is.
    m_holdUntil = QDeadlineTimer(0);
    m_pageStopped = false;
    m_embeddedStopped = false;
    m_pageAnswered.invalidate();
    m_embeddedAnswered.invalidate();
}

void PageDialogs::alert(const QUrl &securityOrigin, const QString &message)
{
    // Worked out once, before the dialog opens: the page's address may change while it waits, and
    // the answer must be booked to the asker that was checked.
    const Asker asker = askerOf(securityOrigin);
    if (suppressed(asker))
        return;
    const Question<QuestionBox> box(
        titleFor(securityOrigin), titleFor(securityOrigin), message, QWebEngineView::forPage(m_page));
    box->setDefaultButton(box->addButton(QDialogButtonBox::Ok));
    run(box.get(), asker);
}

bool PageDialogs::confirm(const QUrl &securityOrigin, const QString &message)
{
    const Asker asker = askerOf(securityOrigin);
    if (suppressed(asker))
        return false;
    const Question<QuestionBox> box(
        titleFor(securityOrigin), titleFor(securityOrigin), message, QWebEngineView::forPage(m_page));
    box->setDefaultButton(box->addButton(QDialogButtonBox::Ok));
    box->addButton(QDialogButtonBox::Cancel);
    return run(box.get(), asker) == QDialog::Accepted;
}

bool PageDialogs::prompt(
    const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result)
{
    const Asker asker = askerOf(securityOrigin);
    if (suppressed(asker))
        return false;
    const Question<QuestionBox> box(
        titleFor(securityOrigin), titleFor(securityOrigin), message, QWebEngineView::forPage(m_page));
    auto *value = new QLineEdit(defaultValue);
    value->setObjectName(QStringLiteral("value"));
    box->addWidget(value);
    box->setDefaultButton(box->addButton(QDialogButtonBox::Ok));
    box->addButton(QDialogButtonBox::Cancel);
    // Typing goes into the field; Return still answers OK.
    value->setFocus(Qt::OtherFocusReason);
    value->selectAll();
    // run() comes first, so the test of box sees whether the dialog, and the field in it, outlived
    // the loop. On false, *result is left untouched.
    if (run(box.get(), asker) != QDialog::Accepted || !box)
        return false;
    *result = value->text();
    return true;
}

bool PageDialogs::askToLeave(const QUrl &securityOrigin, bool reload)
{
    const QString origin = TrustedOrigins::originOf(securityOrigin);
    if (reload) {
        return askStaff(tr("Reload site?"), tr("Reload %1? Changes that you made may not be saved.").arg(origin),
            tr("&Reload"), tr("&Cancel"));
    }
    return askStaff(tr("Leave site?"), tr("Leave %1? Changes that you made may not be saved.").arg(origin),
        tr("&Leave"), tr("&Stay"));
}

bool PageDialogs::askToResend()
{
    // What Chrome asks before it sends a form again.
    return askStaff(tr("Confirm Form Resubmission"),
        tr("The page at %1 used information that was entered. Going on may repeat any action taken there, "
           "such as a payment.")
            .arg(TrustedOrigins::originOf(m_page->url())),
        tr("C&ontinue"), tr("&Cancel"));
}

// Does not consult suppressed(), so these questions appear even after staff have stopped the
// page's script dialogs.
bool PageDialogs::askStaff(const QString &title, const QString &text, const QString &go, const QString &keep)
{
    const Question<QuestionBox> box(title, title, text, QWebEngineView::forPage(m_page));
    QPushButton *goOn = box->addButton(go, QDialogButtonBox::AcceptRole);
    // Return, Escape and the window's close button keep the sale: going on
    // takes a deliberate choice.
    box->setDefaultButton(box->addButton(keep, QDialogButtonBox::RejectRole));
    run(box.get());
    // The button clicked decides, not the dialog's result. A box destroyed while it waited counts
    // as a refusal.
    return box && box->clickedButton() == goOn;
}

void PageDialogs::askForCredentials(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost)
{
    // There may be no view for the page, hence the null check before window(). The dialog's parent
    // is the whole window here, not the view as for the other questions.
    QWidget *view = QWebEngineView::forPage(m_page);
    const QString realm = authenticator->realm();
    const QString where = proxyHost.isEmpty() ? url.host() : proxyHost;
    const QString title = proxyHost.isEmpty() ? tr("Sign in") : tr("Proxy sign-in");
    const Question<QuestionBox> dialog(title, title,
        realm.isEmpty() ? tr("%1 asks for a user name and password.").arg(where)
                        : tr("%1 asks for a user name and password for “%2”.").arg(where, realm),
        view ? view->window() : nullptr);
    auto *fields = new QWidget;
    auto *form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    auto *user = new QLineEdit(fields);
    user->setObjectName(QStringLiteral("user"));
    auto *password = new QLineEdit(fields);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("User name:"), user);
    form->addRow(tr("Password:"), password);
    dialog->addWidget(fields);
    QPushButton *signInButton = dialog->addButton(QDialogButtonBox::Ok);
    signInButton->setText(tr("Sign in"));
    dialog->setDefaultButton(signInButton);
    dialog->addButton(QDialogButtonBox::Cancel);
    user->setFocus(Qt::OtherFocusReason);

    // run() returns Rejected both for a cancel and when this object has been deleted, so the
    // caller needs a guard of its own to tell them apart. In the second case the authenticator is
    // not written to, as the request it belongs to may have ended too.
    QPointer<PageDialogs> alive(this);
    // The order matters: dialog is tested after the loop, so the fields below are read only if
    // they still exist.
    const bool signIn = run(dialog.get()) == QDialog::Accepted && dialog;
    if (!alive)
        return;
    if (signIn) {
        authenticator->setUser(user->text());
        authenticator->setPassword(password->text());
    } else {
        *authenticator = QAuthenticator();
    }
}

} // namespace ostrivan
