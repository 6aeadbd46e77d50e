#include "recovery/retrypolicy.h"

#include <QTest>

#include <chrono>

using namespace ostrivan;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ostrivan::LoadFailure::Kind)

class RetryPolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldRetry_data()
    {
        QTest::addColumn<LoadFailure::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("retried");
        using K = LoadFailure::Kind;
        QTest::newRow("no network") << K::Network << 0 << false << true;
        QTest::newRow("bad gateway") << K::HttpStatus << 502 << false << true;
        QTest::newRow("unavailable") << K::HttpStatus << 503 << false << true;
        QTest::newRow("gateway timeout") << K::HttpStatus << 504 << false << true;
        QTest::newRow("server error") << K::HttpStatus << 500 << false << false;
        QTest::newRow("not found") << K::HttpStatus << 404 << false << false;
        QTest::newRow("too many requests") << K::HttpStatus << 429 << false << false;
        QTest::newRow("certificate") << K::Certificate << 0 << false << false;
        QTest::newRow("stopped or the engine's own") << K::Other << 0 << false << false;
        QTest::newRow("a form, no network") << K::Network << 0 << true << false;
        QTest::newRow("a form, unavailable") << K::HttpStatus << 503 << true << false;
    }

    void shouldRetry()
    {
        QFETCH(LoadFailure::Kind, kind);
        QFETCH(int, status);
        QFETCH(bool, form);
        QFETCH(bool, retried);
        QCOMPARE(ostrivan::shouldRetry({.kind = kind, .httpStatus = status, .formSubmission = form}), retried);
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

    void retryDelay_honoursRetryAfter_data()
    {
        QTest::addColumn<int>("retryAfter");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("delay");
        QTest::newRow("as asked") << 2 << 1 << 2;
        QTest::newRow("longer than the schedule") << 120 << 5 << 120;
        QTest::newRow("zero: never sooner than the first try") << 0 << 1 << 1;
        QTest::newRow("a day: an hour at the most") << 86400 << 1 << 3600;
    }

    void retryDelay_honoursRetryAfter()
    {
        QFETCH(int, retryAfter);
        QFETCH(int, tries);
        QFETCH(int, delay);
        QCOMPARE(ostrivan::retryDelay(tries, 0ms, std::chrono::seconds(retryAfter)),
            std::chrono::milliseconds(std::chrono::seconds(delay)));
    }
};

QTEST_APPLESS_MAIN(RetryPolicyTest)
#include "tst_retrypolicy.moc"
