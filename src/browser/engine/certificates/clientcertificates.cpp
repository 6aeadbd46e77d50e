#include "clientcertificates.h"

#include "clientcertificatechooser.h"
#include "logging.h"
#include "navigation/trustedorigins.h"
#include "page/webpage.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace ostrivan {

ClientCertificates::ClientCertificates(const TrustedOrigins *trusted, const QStringList &filter, QObject *parent)
    : QObject(parent)
    , m_policy(trusted, filter)
{
}

ClientCertificates::~ClientCertificates()
{
    // The choosers sit on the program's windows, which may outlive this:
    // they go now, and what waits for them is answered with none.
    QList<QPointer<ClientCertificateChooser>> choosers;
    for (const Waiting &waiting : std::as_const(m_waiting))
        choosers.append(waiting.chooser);
    for (const QPointer<ClientCertificateChooser> &chooser : std::as_const(choosers))
        delete chooser.data();
    const QStringList origins = m_waiting.keys();
    for (const QString &origin : origins)
        settle(origin, QSslCertificate());
}

void ClientCertificates::attach(QWebEnginePage *page)
{
    connect(page, &QWebEnginePage::selectClientCertificate, this,
        [this, page](QWebEngineClientCertificateSelection selection) { select(page, std::move(selection)); });
    if (auto *webPage = qobject_cast<WebPage *>(page)) {
        webPage->setBeforeStaffReload([certificates = QPointer<ClientCertificates>(this), page] {
            return certificates && certificates->askAgain(page);
        });
        // The document that waited has gone (staff went elsewhere): the page
        // waits no more, unless its next document asks again.
        connect(webPage, &WebPage::documentCreated, this, [this, page] {
            for (Waiting &waiting : m_waiting) {
                if (waiting.cancelled)
                    waiting.pages.removeAll(page);
            }
        });
    }
}

bool ClientCertificates::askAgain(QWebEnginePage *page)
{
    const QStringList origins = cancelledFor(page);
    if (origins.isEmpty())
        return false;
    openChooser(origins.constFirst(), page);
    return true;
}

void ClientCertificates::goOnWithout(QWebEnginePage *page)
{
    for (const QString &origin : cancelledFor(page)) {
        m_policy.remember(m_waiting.value(origin).host, QSslCertificate());
        settle(origin, QSslCertificate());
    }
}

QStringList ClientCertificates::cancelledFor(const QWebEnginePage *page) const
{
    QStringList origins;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it->cancelled && it->pages.contains(page))
            origins.append(it.key());
    }
    return origins;
}

void ClientCertificates::select(QWebEnginePage *page, QWebEngineClientCertificateSelection selection)
{
    using Action = ClientCertificatePolicy::Decision::Action;
    const QUrl host = selection.host();
    const QString origin = TrustedOrigins::originOf(ClientCertificatePolicy::originOf(host));
    const auto waiting = m_waiting.find(origin);
    if (waiting != m_waiting.end()) {
        waiting->selections.push_back(std::move(selection));
        if (!waiting->pages.contains(page)) {
            waiting->pages.append(page);
            if (waiting->cancelled)
                Q_EMIT notChosen(page, origin);
        }
        return;
    }
    const QList<QSslCertificate> offered = selection.certificates();
    const ClientCertificatePolicy::Decision decision = m_policy.decide(host, offered);
    switch (decision.action) {
    case Action::SendNone:
        if (decision.unmet)
            // The till will not sign in by itself: whoever sets it up learns why.
            qCWarning(lcCertificates,
                "Sent no client certificate to %s: none of the %lld that it accepts meets the build's conditions "
                "and is valid now (%lld that meet them are expired or not yet valid)",
                qUtf8Printable(origin), qlonglong(offered.size()), qlonglong(decision.outOfDate));
        else
            qCInfo(lcCertificates, "Sent no client certificate to %s (%lld in the store would do)",
                qUtf8Printable(origin), qlonglong(offered.size()));
        selection.selectNone();
        return;
    case Action::Send: {
        const QSslCertificate &certificate = offered.at(decision.certificate);
        qCInfo(lcCertificates, "Sent the client certificate %s to %s",
            qUtf8Printable(ClientCertificatePolicy::describe(certificate)), qUtf8Printable(origin));
        selection.select(certificate);
        return;
    }
    case Action::Ask:
        break;
    }

    Waiting &entry = m_waiting[origin];
    entry.selections.push_back(std::move(selection));
    entry.pages.append(page);
    entry.host = host;
    entry.offered = offered;
    entry.highlighted = decision.certificate;
    openChooser(origin, page);
}

void ClientCertificates::openChooser(const QString &origin, QWebEnginePage *page)
{
    Waiting &entry = m_waiting[origin];
    if (entry.chooser) {
        entry.chooser->raise();
        entry.chooser->activateWindow();
        return;
    }
    QWidget *view = QWebEngineView::forPage(page);
    auto *chooser
        = new ClientCertificateChooser(origin, entry.offered, entry.highlighted, view ? view->window() : nullptr);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    entry.chooser = chooser;
    // Settled when the chooser goes: answered, cancelled (the requests
    // wait), or closed with the window it sits on (none, as the program ends).
    auto result = std::make_shared<std::optional<int>>();
    auto row = std::make_shared<qsizetype>(-1);
    connect(chooser, &QDialog::finished, this, [chooser, result, row](int answer) {
        *result = answer;
        *row = chooser->chosen();
    });
    connect(chooser, &QObject::destroyed, this, [this, origin, result, row] {
        const auto waiting = m_waiting.find(origin);
        if (waiting == m_waiting.end())
            return;
        if (*result == QDialog::Accepted && *row >= 0) {
            const QSslCertificate chosen = waiting->offered.at(*row);
            m_policy.remember(waiting->host, chosen);
            settle(origin, chosen);
        } else if (result->has_value()) {
            cancelled(origin);
        } else {
            settle(origin, QSslCertificate());
        }
    });
    chooser->open();
}

void ClientCertificates::cancelled(const QString &origin)
{
    Waiting &entry = m_waiting[origin];
    entry.cancelled = true;
    qCInfo(lcCertificates, "No client certificate was chosen for %s: what asks for one waits for staff",
        qUtf8Printable(origin));
    entry.pages.removeAll(nullptr);
    for (const QPointer<QWebEnginePage> &page : std::as_const(entry.pages))
        Q_EMIT notChosen(page, origin);
}

void ClientCertificates::settle(const QString &origin, const QSslCertificate &chosen)
{
    Waiting waiting = m_waiting.take(origin);
    if (chosen.isNull())
        qCInfo(lcCertificates, "Sent no client certificate to %s: none was chosen", qUtf8Printable(origin));
    else
        qCInfo(lcCertificates, "Sent the client certificate %s to %s",
            qUtf8Printable(ClientCertificatePolicy::describe(chosen)), qUtf8Printable(origin));
    for (QWebEngineClientCertificateSelection &selection : waiting.selections) {
        if (!chosen.isNull() && selection.certificates().contains(chosen))
            selection.select(chosen);
        else
            selection.selectNone();
    }
    Q_EMIT settled(origin);
}

} // namespace ostrivan
