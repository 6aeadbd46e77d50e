#include "hungpagebar.h"

#include "logging.h"
#include "navigation/trustedorigins.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// Chrome names a page unresponsive after 15 s.
constexpr auto kUnresponsiveAfter = 15s;
constexpr auto kAskEvery = 2s;
constexpr auto kCheckEvery = 1s;

bool atLeast(const QElapsedTimer &timer, std::chrono::milliseconds span)
{
    return timer.isValid() && std::chrono::milliseconds(timer.elapsed()) >= span;
}

} // namespace

HungPageBar::HungPageBar(QWebEnginePage *page, QWidget *parent)
    : NoticeBar(QStringLiteral("hungPageBar"), Tone::Notice, tr("Wait"), parent)
    , m_page(page)
{
    addText()->setText(tr("This page is not responding. Reload it, or wait for it."));
    auto *reload = new QPushButton(tr("Reload"));
    auto *wait = new QPushButton(tr("Wait"));
    addWidget(reload);
    addWidget(wait);
    connect(reload, &QPushButton::clicked, this, [this] {
        restart();
        Q_EMIT reloadRequested();
    });
    const auto waitLonger = [this] {
        hide();
        m_waitChosen.start();
    };
    connect(wait, &QPushButton::clicked, this, waitLonger);
    connect(this, &NoticeBar::closeRequested, this, waitLonger);
    // A new document or renderer starts afresh.
    connect(page, &QWebEnginePage::loadStarted, this, &HungPageBar::restart);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &HungPageBar::restart);
    m_ask.setInterval(kAskEvery);
    connect(&m_ask, &QTimer::timeout, this, &HungPageBar::ask);
    m_check.setInterval(kCheckEvery);
    connect(&m_check, &QTimer::timeout, this, &HungPageBar::check);
    m_ask.start();
    m_check.start();
    hide();
}

HungPageBar::~HungPageBar() = default;

void HungPageBar::ask()
{
    if (m_waiting.isValid())
        return;
    m_waiting.start();
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
        [bar = QPointer<HungPageBar>(this), round = m_round](const QVariant &) {
            if (!bar || round != bar->m_round)
                return;
            bar->m_waiting.invalidate();
            bar->m_waitChosen.invalidate();
            bar->hide();
            Q_EMIT bar->hungChanged(false);
        });
}

void HungPageBar::check()
{
    if (isVisible() || !atLeast(m_waiting, kUnresponsiveAfter))
        return;
    if (m_waitChosen.isValid() && !atLeast(m_waitChosen, kUnresponsiveAfter))
        return;
    m_waitChosen.invalidate();
    // Written for the shop's IT: a page that hangs is the web
    // application's fault, and when it did is worth knowing.
    qCWarning(lcPage, "The page %ls has not answered for %lld s",
        qUtf16Printable(TrustedOrigins::originOf(m_page->url())), qint64(m_waiting.elapsed() / 1000));
    show();
    Q_EMIT hungChanged(true);
}

void HungPageBar::restart()
{
    ++m_round;
    m_waiting.invalidate();
    m_waitChosen.invalidate();
    hide();
    Q_EMIT hungChanged(false);
}

} // namespace ostrivan
