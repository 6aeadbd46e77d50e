#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ostrivan {

class WebPage;

// How the till leaves its page when it closes, as a browser closes a tab:
// first the page's guard (beforeunload), which may ask staff, then its last
// words (pagehide, visibilitychange, unload) and the requests they send
// (beacons), before the engine goes.
class PageLeave final : public QObject
{
    Q_OBJECT

public:
    explicit PageLeave(WebPage *page);
    ~PageLeave() override;
    Q_DISABLE_COPY_MOVE(PageLeave)

    // Asks the page whether it may be left; see BrowserEngine::askToLeave.
    void ask(std::function<void(bool leave)> answered);
    // The program is ending: leaves the pages without asking anyone and
    // waits, within a bound, for their unload handlers to run and for the
    // requests they start to go out. Runs the event loop meanwhile.
    static void leaveAllNow(const QList<PageLeave *> &pages);

private:
    void startLeaving();
    void answer(bool leave);
    void stayed();
    void settled();
    // How long until no request of the leaving page has started for a
    // while; zero once none has.
    std::chrono::milliseconds untilQuiet() const;

    WebPage *m_page = nullptr;
    // When the page will have started no request for a while.
    QDeadlineTimer m_quietAt = QDeadlineTimer(0);
    std::vector<std::function<void(bool)>> m_answers;
    // A page that neither answers nor asks (its renderer hangs) is left.
    QTimer m_unanswered;
    // Whether the page's unload handlers have run.
    bool m_left = false;
    bool m_unresponsive = false;
    // Whether the engine may not yet have taken the page's last "Stay".
    bool m_settling = false;
    // Whether the program is ending and leaves the page without asking.
    bool m_endingNow = false;
};

} // namespace ostrivan
