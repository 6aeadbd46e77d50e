/*
 * Stands in for the browser behind the BrowserController interface: operations are noted in calls
 * and answered from outcomes the test has set beforehand. An initialise or load left Pending keeps
 * its promise until the test calls settleInitialise or settleLoad. A release asked for during a
 * pending initialise waits for that to settle; finishRelease then drops the page and settles the
 * release.
 */
#pragma once

// A browser controller whose answers the test decides, for tests of the
// screen's logic without the engine.

#include "async.h"
#include "browsercontroller.h"
#include "browsererror.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class ScriptedController final : public ostrivan::BrowserController
{
    Q_OBJECT

public:
    enum class Outcome { Succeed, Fail, Pending };

    // Read when initialise is called, so set it beforehand; changing it later does not settle a
    // pending one.
    Outcome initialiseOutcome = Outcome::Succeed;
    Outcome loadOutcome = Outcome::Succeed;
    // For back, forward and reload once initialised.
    Outcome commandOutcome = Outcome::Succeed;

    QStringList calls;
    QString loadedUrl;
    bool releaseSettled = false;

    QFuture<void> initialise() override
    {
        calls << QStringLiteral("initialise");
        m_initialisation = ostrivan::startedPromise();
        if (initialiseOutcome != Outcome::Pending)
            settleInitialise(initialiseOutcome == Outcome::Succeed);
        return m_initialisation->future();
    }

    // Settles a pending initialise as the browser would.
    void settleInitialise(bool succeeded)
    {
        // Needs an earlier initialise, whose promise it settles. The flag and the page are set
        // before finish, so code that runs when the future finishes already finds isInitialised
        // true and a page widget.
        if (succeeded) {
            m_initialised = true;
            m_page = std::make_unique<QWidget>();
        } else {
            m_initialisation->setException(std::make_exception_ptr(ostrivan::BrowserError(
                QStringLiteral("PlatformError"), QStringLiteral("no browser here"), QStringLiteral("details"))));
        }
        m_initialisation->finish();
        // A release that came while initialise was pending completes now, after initialise has
        // settled.
        if (m_pendingRelease)
            finishRelease();
    }

    QFuture<void> loadUrl(const QString &url) override
    {
        calls << QStringLiteral("loadUrl");
        loadedUrl = url;
        return answer(loadOutcome, &m_pendingLoad);
    }

    void settleLoad(bool succeeded) { settle(m_pendingLoad, succeeded); }

    QFuture<void> goBack() override { return command(QStringLiteral("goBack")); }
    QFuture<void> goForward() override { return command(QStringLiteral("goForward")); }
    QFuture<void> reload() override { return command(QStringLiteral("reload")); }

    QFuture<void> release() override
    {
        calls << QStringLiteral("release");
        m_pendingRelease = ostrivan::startedPromise();
        auto future = m_pendingRelease->future();
        if (!m_initialisation || m_initialisation->future().isFinished())
            finishRelease();
        return future;
    }

    bool isInitialised() const override { return m_initialised && !m_released; }
    QWidget *pageWidget() const override { return m_page.get(); }

private:
    QFuture<void> command(const QString &name)
    {
        calls << name;
        // Released is tested first: afterwards commands succeed and do nothing, whether or not the
        // browser was initialised.
        if (m_released)
            return ostrivan::succeededFuture();
        if (!m_initialised) {
            return ostrivan::failedFuture(
                ostrivan::BrowserError(QStringLiteral("NotInitialised"), QStringLiteral("not initialised")));
        }
        return answer(commandOutcome, nullptr);
    }

    QFuture<void> answer(Outcome outcome, ostrivan::SharedPromise *pending)
    {
        auto promise = ostrivan::startedPromise();
        if (outcome == Outcome::Pending && pending)
            *pending = promise;
        else
            settle(promise, outcome == Outcome::Succeed);
        return promise->future();
    }

    static void settle(const ostrivan::SharedPromise &promise, bool succeeded)
    {
        if (!succeeded) {
            // The exception must be stored before finish, as a finished promise takes no more.
            promise->setException(std::make_exception_ptr(
                ostrivan::BrowserError(QStringLiteral("ComponentError"), QStringLiteral("the browser said no"))));
        }
        promise->finish();
    }

    void finishRelease()
    {
        // The state changes come before finish, so whoever waits on release sees the page gone and
        // releaseSettled true.
        m_released = true;
        m_page.reset();
        releaseSettled = true;
        m_pendingRelease->finish();
    }

    bool m_initialised = false;
    bool m_released = false;
    std::unique_ptr<QWidget> m_page;
    ostrivan::SharedPromise m_initialisation;
    ostrivan::SharedPromise m_pendingLoad;
    ostrivan::SharedPromise m_pendingRelease;
};
