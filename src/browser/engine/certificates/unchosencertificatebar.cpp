#include "unchosencertificatebar.h"

#include "clientcertificates.h"
#include "page/webpage.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWebEnginePage>

namespace ostrivan {

UnchosenCertificateBar::UnchosenCertificateBar(ClientCertificates *certificates, QWebEnginePage *page, QWidget *parent)
    : NoticeBar(QStringLiteral("unchosenCertificateBar"), Tone::Notice, tr("Dismiss"), parent)
    , m_text(addText())
{
    auto *choose = new QPushButton(tr("Choose a certificate"));
    auto *without = new QPushButton(tr("Go on without one"));
    addWidget(choose);
    addWidget(without);
    const QPointer<ClientCertificates> guarded(certificates);
    connect(choose, &QPushButton::clicked, this, [guarded, page] {
        if (guarded)
            guarded->askAgain(page);
    });
    connect(without, &QPushButton::clicked, this, [guarded, page] {
        if (guarded)
            guarded->goOnWithout(page);
    });
    // Hidden only: the page still waits, and a reload asks again.
    connect(this, &NoticeBar::closeRequested, this, &QWidget::hide);
    connect(certificates, &ClientCertificates::notChosen, this,
        [this, page](const QWebEnginePage *asking, const QString &origin) {
            if (asking != page)
                return;
            m_origin = origin;
            m_text->setText(tr("No certificate was chosen for %1, so the page waits for it. "
                               "Reload to choose one, or go on without one.")
                                .arg(origin));
            show();
        });
    connect(certificates, &ClientCertificates::settled, this, [this](const QString &origin) {
        if (origin == m_origin)
            hide();
    });
    // A new document does not wait for what the one before did; if it
    // does too, the notice comes back.
    if (auto *webPage = qobject_cast<WebPage *>(page))
        connect(webPage, &WebPage::documentCreated, this, &QWidget::hide);
    hide();
}

UnchosenCertificateBar::~UnchosenCertificateBar() = default;

} // namespace ostrivan
