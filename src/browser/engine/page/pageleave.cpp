#include "pageleave.h"

#include "logging.h"
#include "webpage.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QWebEngineScript>

#include <algorithm>
#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How long a page has to answer whether it may be left, unless it asks
// staff: a hung page must not keep the till open.
constexpr auto kAnswerWithin = 3s;
// How long the program's end waits for the page's unload handlers, and
// then for the requests they started: a page that loops there must not
// hold the till, and SIGTERM still ends the program within seconds.
constexpr auto kUnloadWithin = 2s;
constexpr auto kRequestsWithin = 3s;
// The engine tells when a request starts, not when it has gone out: the
// last one is taken to have gone once none has started for this long,
// enough for a new TLS connection over a slow shop network (measured: with
// 150 ms each way, three beacons at once needed more than 0.7 s).
constexpr auto kQuietFor = 1500ms;

} // namespace

PageLeave::PageLeave(WebPage *page)
    : m_page(page)
{
    m_unanswered.setSingleShot(true);
    m_unanswered.setInterval(kAnswerWithin);
    connect(&m_unanswered, &QTimer::timeout, this, [this] {
        qCWarning(lcPage, "The page did not answer whether it may be left; leaving it");
        m_unresponsive = true;
        answer(true);
    });
    // Chromium has run the page's unload handlers when it asks to close it.
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] {
        m_left = true;
        answer(true);
    });
    connect(m_page, &WebPage::leaveQuestionShown, &m_unanswered, &QTimer::stop);
    connect(m_page, &WebPage::leaveQuestionAnswered, this, [this](bool leave) {
        if (!leave)
            stayed();
    });
    // A renderer that went, or a document that did, has no answer to wait for.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { settled(); });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { settled(); });
}

PageLeave::~PageLeave()
{
    if (m_page)
        m_page->watchRequests(nullptr);
}

std::chrono::milliseconds PageLeave::untilQuiet() const
{
    return std::chrono::ceil<std::chrono::milliseconds>(m_quietAt.remainingTimeAsDuration());
}

void PageLeave::ask(std::function<void(bool leave)> answered)
{
    m_answers.push_back(std::move(answered));
    if (m_answers.size() > 1)
        return;
    if (m_left) {
        answer(true);
        return;
    }
    // Asked again before the engine has taken the last "Stay": it would
    // fold this close into that one and ask nobody.
    if (!m_settling)
        startLeaving();
    m_unanswered.start();
}

void PageLeave::stayed()
{
    // The renderer reports the page's "Stay" to the engine before it runs
    // anything sent after it, and the answer of a script comes back the
    // same way: once it is here, the engine is ready to ask again. Until
    // then, a close asked (even by whoever hears this answer) waits.
    m_settling = true;
    m_page->runJavaScript(
        QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [leave = QPointer<PageLeave>(this)](const QVariant &) {
            if (leave)
                leave->settled();
        });
    answer(false);
}

void PageLeave::settled()
{
    if (!std::exchange(m_settling, false))
        return;
    if ((m_endingNow || !m_answers.empty()) && !m_left)
        startLeaving();
}

void PageLeave::startLeaving()
{
    // A question the page has open would hold its guard and its last words.
    m_page->setLeaving(true);
    // Watched from the guard on: the unload handlers run right after it.
    m_page->watchRequests([this] { m_quietAt = QDeadlineTimer(kQuietFor); });
    m_page->triggerAction(QWebEnginePage::RequestClose);
}

void PageLeave::answer(bool leave)
{
    m_unanswered.stop();
    if (!leave) {
        m_page->watchRequests(nullptr);
        m_page->setLeaving(false);
    }
    const std::vector<std::function<void(bool)>> answers = std::exchange(m_answers, {});
    for (const auto &answered : answers)
        answered(leave);
}

void PageLeave::leaveAllNow(const QList<PageLeave *> &pages)
{
    QEventLoop loop;
    // Nothing staff do reaches a window that is going.
    const auto flags = QEventLoop::ExcludeUserInputEvents;
    // A popup whose page has left closes, and may go, while this waits.
    QList<QPointer<PageLeave>> all;
    for (PageLeave *page : pages)
        all.append(page);
    const auto left = [](const QPointer<PageLeave> &page) { return !page || page->m_left; };
    // Every page at once, so that a popup's last words do not wait for
    // the main page's, nor lengthen the program's end.
    QList<QPointer<PageLeave>> leaving;
    for (const QPointer<PageLeave> &page : std::as_const(all)) {
        page->m_unanswered.stop();
        page->m_answers.clear();
        // A page that has just not answered would not run its handlers either.
        if (page->m_left || page->m_unresponsive)
            continue;
        page->m_page->leaveWithoutAsking();
        connect(page->m_page, &QWebEnginePage::windowCloseRequested, &loop, [&loop, &leaving, left] {
            if (std::all_of(leaving.cbegin(), leaving.cend(), left))
                loop.quit();
        });
        leaving.append(page);
    }
    if (!leaving.isEmpty()) {
        for (const QPointer<PageLeave> &page : std::as_const(leaving)) {
            page->m_endingNow = true;
            if (!page->m_settling)
                page->startLeaving();
        }
        QTimer::singleShot(kUnloadWithin, &loop, &QEventLoop::quit);
        loop.exec(flags);
        if (!std::all_of(leaving.cbegin(), leaving.cend(), left))
            qCWarning(lcPage, "The page's unload handlers did not end in time");
    }
    const QDeadlineTimer bound(kRequestsWithin);
    const auto untilQuiet = [&all] {
        auto longest = 0ms;
        for (const QPointer<PageLeave> &page : std::as_const(all)) {
            if (page)
                longest = std::max(longest, page->untilQuiet());
        }
        return longest;
    };
    for (auto wait = untilQuiet(); wait > 0ms && !bound.hasExpired(); wait = untilQuiet()) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(bound.remainingTimeAsDuration());
        QTimer::singleShot(std::min(wait, remaining), &loop, &QEventLoop::quit);
        loop.exec(flags);
    }
}

} // namespace ostrivan
