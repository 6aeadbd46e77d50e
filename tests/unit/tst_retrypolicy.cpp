#include "recovery/retrypolicy.h"

#include <QTest>

#include <chrono>

using namespace ostrivan;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ostrivan::LoadFailure::Kind)
Q_DECLARE_METATYPE(ostrivan::RetryVerdict)

class RetryPolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decideRetry_data()
    {
        QTest::addColumn<LoadFailure::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("form");
        QTest::addColumn<RetryVerdict>("verdict");
        using K = LoadFailure::Kind;
        using V = RetryVerdict;
        QTest::newRow("no network") << K::Network << 0 << false << V::Retry;
        QTest::newRow("bad gateway") << K::HttpStatus << 502 << false << V::Retry;
        QTest::newRow("unavailable") << K::HttpStatus << 503 << false << V::Retry;
        QTest::newRow("gateway timeout") << K::HttpStatus << 504 << false << V::Retry;
        QTest::newRow("server error") << K::HttpStatus << 500 << false << V::GiveUp;
        QTest::newRow("not found") << K::HttpStatus << 404 << false << V::GiveUp;
        QTest::newRow("too many requests") << K::HttpStatus << 429 << false << V::GiveUp;
        QTest::newRow("certificate") << K::Certificate << 0 << false << V::GiveUp;
        QTest::newRow("stopped or the engine's own") << K::Other << 0 << false << V::GiveUp;
        QTest::newRow("a form, no network") << K::Network << 0 << true << V::AskToResend;
        QTest::newRow("a form, unavailable") << K::HttpStatus << 503 << true << V::AskToResend;
        QTest::newRow("a form, not found") << K::HttpStatus << 404 << true << V::GiveUp;
    }

    void decideRetry()
    {
        QFETCH(LoadFailure::Kind, kind);
        QFETCH(int, status);
        QFETCH(bool, form);
        QFETCH(RetryVerdict, verdict);
        QCOMPARE(ostrivan::decideRetry({.kind = kind, .httpStatus = status, .formSubmission = form}), verdict);
    }

    // A day's outage on a fake clock: the tries and how long after the
    // first failure each one comes.
    void retryDelay_overAnOutage()
    {
        std::chrono::milliseconds clock = 0ms;
        QList<std::chrono::milliseconds> delays;
        int tries = 0;
        while (clock < 12min) {
            const auto delay = ostrivan::retryDelay(++tries, clock);
            delays.append(delay);
            clock += delay;
        }
        QCOMPARE(delays.mid(0, 4), (QList<std::chrono::milliseconds> {1s, 2s, 5s, 10s}));
        // Every 10 s until ten minutes have gone, then every minute.
        for (qsizetype i = 3; i < delays.size(); ++i) {
            std::chrono::milliseconds before = 0ms;
            for (qsizetype j = 0; j < i; ++j)
                before += delays.at(j);
            QCOMPARE(delays.at(i), before < 10min ? std::chrono::milliseconds(10s) : std::chrono::milliseconds(1min));
        }
        QCOMPARE(delays.last(), std::chrono::milliseconds(1min));
    }

    // Retry-After only lengthens the schedule's wait, and never past a
    // minute: a server that answers 0 to every till is not asked every second.
    void retryDelay_honoursRetryAfter_data()
    {
        QTest::addColumn<int>("retryAfter");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("delay");
        QTest::newRow("longer than the first try's wait") << 2 << 1 << 0 << 2;
        QTest::newRow("shorter than the schedule's wait") << 2 << 5 << 0 << 10;
        QTest::newRow("zero, at first") << 0 << 1 << 0 << 1;
        QTest::newRow("zero, later on") << 0 << 4 << 1 << 10;
        QTest::newRow("zero, in a long outage") << 0 << 80 << 20 << 60;
        QTest::newRow("two minutes: a minute") << 120 << 5 << 0 << 60;
        QTest::newRow("a day: a minute") << 86400 << 1 << 0 << 60;
    }

    void retryDelay_honoursRetryAfter()
    {
        QFETCH(int, retryAfter);
        QFETCH(int, tries);
        QFETCH(int, minutes);
        QFETCH(int, delay);
        QCOMPARE(ostrivan::retryDelay(tries, std::chrono::minutes(minutes), std::chrono::seconds(retryAfter)),
            std::chrono::milliseconds(std::chrono::seconds(delay)));
    }
};

QTEST_APPLESS_MAIN(RetryPolicyTest)
#include "tst_retrypolicy.moc"
