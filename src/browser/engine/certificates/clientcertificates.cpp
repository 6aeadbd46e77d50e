#include "clientcertificates.h"

#include "clientcertificatechooser.h"
#include "logging.h"
#include "navigation/trustedorigins.h"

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
    for (const QPointer<ClientCertificateChooser> &chooser : std::as_const(m_choosers))
        delete chooser.data();
    const QStringList origins = m_waiting.keys();
    for (const QString &origin : origins)
        settle(origin, QSslCertificate());
}

void ClientCertificates::attach(QWebEnginePage *page)
{
    connect(page, &QWebEnginePage::selectClientCertificate, this,
        [this, page](QWebEngineClientCertificateSelection selection) { select(page, std::move(selection)); });
}

void ClientCertificates::select(QWebEnginePage *page, QWebEngineClientCertificateSelection selection)
{
    using Action = ClientCertificatePolicy::Decision::Action;
    const QUrl host = selection.host();
    const QString origin = TrustedOrigins::originOf(ClientCertificatePolicy::originOf(host));
    const auto waiting = m_waiting.find(origin);
    if (waiting != m_waiting.end()) {
        waiting->push_back(std::move(selection));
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

    m_waiting[origin].push_back(std::move(selection));
    QWidget *view = QWebEngineView::forPage(page);
    auto *chooser
        = new ClientCertificateChooser(origin, offered, decision.certificate, view ? view->window() : nullptr);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    m_choosers.removeAll(nullptr);
    m_choosers.append(chooser);
    // Settled when the chooser goes, whichever way: answered, or closed with
    // the window it sits on.
    auto choice = std::make_shared<std::optional<QSslCertificate>>();
    connect(chooser, &QDialog::finished, this, [chooser, offered, choice](int result) {
        const qsizetype row = chooser->chosen();
        *choice = result == QDialog::Accepted && row >= 0 ? offered.at(row) : QSslCertificate();
    });
    connect(chooser, &QObject::destroyed, this, [this, host, origin, choice] {
        if (choice->has_value())
            m_policy.remember(host, **choice);
        settle(origin, choice->value_or(QSslCertificate()));
    });
    chooser->open();
}

void ClientCertificates::settle(const QString &origin, const QSslCertificate &chosen)
{
    std::vector<QWebEngineClientCertificateSelection> waiting = m_waiting.take(origin);
    if (chosen.isNull())
        qCInfo(lcCertificates, "Sent no client certificate to %s: none was chosen", qUtf8Printable(origin));
    else
        qCInfo(lcCertificates, "Sent the client certificate %s to %s",
            qUtf8Printable(ClientCertificatePolicy::describe(chosen)), qUtf8Printable(origin));
    for (QWebEngineClientCertificateSelection &selection : waiting) {
        if (!chosen.isNull() && selection.certificates().contains(chosen))
            selection.select(chosen);
        else
            selection.selectNone();
    }
}

} // namespace ostrivan
