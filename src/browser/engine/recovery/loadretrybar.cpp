#include "loadretrybar.h"

#include "enginecompat.h"
#include "logging.h"
#include "page/webpage.h"
#include "retrypolicy.h"

#include <QLabel>
#include <QNetworkInformation>
#include <QPushButton>
#include <QWebEngineLoadingInfo>

#include <algorithm>
#include <chrono>
#include <utility>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

LoadFailure failureOf(const QWebEngineLoadingInfo &info, bool formSubmission)
{
    LoadFailure failure;
    failure.formSubmission = formSubmission;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        failure.kind = LoadFailure::Kind::Network;
        break;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        failure.kind = LoadFailure::Kind::HttpStatus;
        failure.httpStatus = info.errorCode();
        break;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        failure.kind = LoadFailure::Kind::Certificate;
        break;
    default:
        failure.kind = LoadFailure::Kind::Other;
        break;
    }
    return failure;
}

} // namespace

LoadRetryBar::LoadRetryBar(WebPage *page, QWidget *parent)
    : NoticeBar(QStringLiteral("retryBar"), Tone::Notice, tr("Stop trying"), parent)
    , m_page(page)
{
    m_text = addText();
    m_tryNow = new QPushButton(tr("Try now"));
    addWidget(m_tryNow);
    connect(m_tryNow, &QPushButton::clicked, this, &LoadRetryBar::tryAgain);
    // A form is sent again only by staff, who know whether it went through.
    m_sendAgain = new QPushButton(tr("Send again"));
    addWidget(m_sendAgain);
    connect(m_sendAgain, &QPushButton::clicked, this, [this] {
        stop();
        m_page->resendForm();
    });
    connect(this, &NoticeBar::closeRequested, this, &LoadRetryBar::stop);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &LoadRetryBar::tryAgain);
    m_countdown.setInterval(1s);
    connect(&m_countdown, &QTimer::timeout, this, &LoadRetryBar::showCountdown);
    connect(page, &QWebEnginePage::loadingChanged, this, &LoadRetryBar::onLoadingChanged);
    hide();
}

LoadRetryBar::~LoadRetryBar() = default;

void LoadRetryBar::watchNetwork()
{
    // Only once a load has failed: the platform's backend is no work for
    // the till's start, which has a page to show.
    if (std::exchange(m_watchingNetwork, true))
        return;
    // Where the platform tells (a network manager on Linux, the system on
    // Windows), the network's return is tried at once.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability reachability) {
            if (reachability == QNetworkInformation::Reachability::Online && m_retry.isActive())
                tryAgain();
        });
}

void LoadRetryBar::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Staff have gone elsewhere (back, forward, a link): the failed
        // page is theirs to come back to.
        if ((m_failedTries > 0 && !m_trying && info.url() != m_failedUrl) || m_asking)
            stop();
        m_trying = false;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        stop();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        onFailure(info);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

void LoadRetryBar::onFailure(const QWebEngineLoadingInfo &info)
{
    const LoadFailure failure = failureOf(info, m_page->lastRequestSentForm());
    switch (decideRetry(failure)) {
    case RetryVerdict::GiveUp:
        stop();
        return;
    case RetryVerdict::AskToResend:
        askToResend(info, failure);
        return;
    case RetryVerdict::Retry:
        break;
    }
    m_asking = false;
    watchNetwork();
    if (m_failedTries == 0)
        m_sinceFirstFailure.start();
    ++m_failedTries;
    m_failedUrl = info.url();
    m_reason = failure.kind == LoadFailure::Kind::HttpStatus
        ? tr("The shop's site is not answering (%1).").arg(failure.httpStatus)
        : tr("The shop's site cannot be reached.");
    const auto delay
        = retryDelay(m_failedTries, std::chrono::milliseconds(m_sinceFirstFailure.elapsed()), retryAfterOf(info));
    qCDebug(lcPage, "Load of %ls failed (%d); trying again in %lld ms", qUtf16Printable(info.url().toDisplayString()),
        info.errorCode(), qint64(delay.count()));
    m_retry.start(delay);
    m_countdown.start();
    showCountdown();
    m_tryNow->show();
    m_sendAgain->hide();
    show();
    Q_EMIT retrying(failure.kind == LoadFailure::Kind::HttpStatus ? failure.httpStatus : 0);
}

void LoadRetryBar::askToResend(const QWebEngineLoadingInfo &info, const LoadFailure &failure)
{
    qCDebug(lcPage, "A form sent to %ls failed (%d); not sent again unless staff ask",
        qUtf16Printable(info.url().toDisplayString()), info.errorCode());
    stop();
    // What Chrome asks before sending a form a second time, said before
    // anyone presses a button.
    m_text->setText((failure.kind == LoadFailure::Kind::HttpStatus
                            ? tr("The shop's site did not answer the form that was sent (%1).").arg(failure.httpStatus)
                            : tr("The form that was sent did not reach the shop's site."))
        + u' ' + tr("Sending it again may repeat what it does, a payment too."));
    m_tryNow->hide();
    m_sendAgain->show();
    m_asking = true;
    show();
}

void LoadRetryBar::tryAgain()
{
    m_retry.stop();
    m_countdown.stop();
    m_trying = true;
    m_text->setText(m_reason + u' ' + tr("Trying again now…"));
    m_page->triggerAction(QWebEnginePage::Reload);
}

void LoadRetryBar::stop()
{
    m_retry.stop();
    m_countdown.stop();
    m_failedTries = 0;
    m_failedUrl.clear();
    m_trying = false;
    m_asking = false;
    hide();
    Q_EMIT retryEnded();
}

void LoadRetryBar::showCountdown()
{
    const int seconds = int((m_retry.remainingTime() + 999) / 1000);
    m_text->setText(m_reason + u' ' + tr("Trying again in %n s.", nullptr, std::max(seconds, 0)));
}

} // namespace ostrivan
