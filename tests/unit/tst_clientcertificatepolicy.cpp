/*
 * Checks what ClientCertificatePolicy decides when a site asks for a client certificate: send one,
 * send none or ask the staff. Rows in decide_data name certificates by their index in a PEM
 * fixture, and store turns these into the list offered. decide then builds new trusted origins and
 * a new policy for the row, so no remembered choice carries over, and compares the decision made
 * for a fixed time. An expected position refers to the offered list, not to the fixture.
 */
#include "clientcertificatepolicy.h"
#include "navigation/trustedorigins.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

using Action = ClientCertificatePolicy::Decision::Action;

namespace {

// The fixture's certificates, by their place in the file.
enum Certificate {
    // The values index the fixture list, so their order must follow the file's.
    Till07,
    Till08,
    OtherTill07,
    Till07Renewed,
    Till07Expired,
    Till07NotYetValid,
};

// When every row's certificates are judged: the first three and the renewal
// are valid then.
const QDateTime now = QDateTime::fromString(QStringLiteral("2027-06-01T00:00:00Z"), Qt::ISODate);

const QList<QSslCertificate> &fixture()
{
    static const QList<QSslCertificate> certificates
        = QSslCertificate::fromPath(QStringLiteral(OSTRIVAN_TEST_CERTIFICATES), QSsl::Pem);
    return certificates;
}

QList<QSslCertificate> store(const QList<int> &which)
{
    QList<QSslCertificate> offered;
    for (int index : which)
        offered.append(fixture().at(index));
    return offered;
}

// What the engine names: a host and a port, no scheme.
QUrl hostAndPort(const QString &hostPort)
{
    // Split at the last colon: "ostrivan.test:443" gives host ostrivan.test and port 443. The port
    // is set even when it is the https default.
    const qsizetype colon = hostPort.lastIndexOf(u':');
    QUrl host;
    host.setHost(hostPort.left(colon));
    host.setPort(hostPort.mid(colon + 1).toInt());
    return host;
}

} // namespace

class ClientCertificatePolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Six is the number of Certificate values; a missing or short file fails here and not at an
    // index out of range later.
    void initTestCase() { QCOMPARE(fixture().size(), 6); }

    void decide_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QList<int>>("offered");
        // A choice made earlier: the origin, and the certificate (-1: none).
        QTest::addColumn<QString>("chosenFor");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("certificate");
        // With a filter: how many met its conditions but were not valid then.
        QTest::addColumn<int>("outOfDate");

        const QStringList none;
        const QStringList till07 {u"subject.CN=till-07"_s};
        const QString start = u"ostrivan.test:443"_s;
        const QString noChoice;

        QTest::newRow("no filter: staff choose, first highlighted")
            << start << none << QList<int> {Till08, Till07} << noChoice << 0 << Action::Ask << 0 << 0;
        // The first two are not valid at the fixed time, so Till08 at position 2 is highlighted.
        // outOfDate stays 0, as it counts only with a filter.
        QTest::newRow("no filter: the first valid one highlighted")
            << start << none << QList<int> {Till07Expired, Till07NotYetValid, Till08} << noChoice << 0 << Action::Ask
            << 2 << 0;
        QTest::newRow("one certificate matches: sent")
            << start << till07 << QList<int> {Till08, Till07} << noChoice << 0 << Action::Send << 1 << 0;
        // Both till-07 certificates match. Here the renewal stands at 0 and in the next row at 1,
        // so the two rows show that validity decides and not position.
        QTest::newRow("a renewal beside the one it renews: the one valid longest")
            << start << till07 << QList<int> {Till07Renewed, Till08, Till07} << noChoice << 0 << Action::Send << 0 << 0;
        QTest::newRow("the renewal after the one it renews")
            << start << till07 << QList<int> {Till07, Till07Renewed} << noChoice << 0 << Action::Send << 1 << 0;
        QTest::newRow("two valid as long: the first")
            << start << till07 << QList<int> {Till08, OtherTill07, Till07} << noChoice << 0 << Action::Send << 1 << 0;
        // All three match the filter; two fall outside their dates, hence 2 out of date, and the
        // valid one is at position 2.
        QTest::newRow("an expired and a future one beside a valid one")
            << start << till07 << QList<int> {Till07Expired, Till07NotYetValid, Till07} << noChoice << 0 << Action::Send
            << 2 << 2;
        // Till08 is valid but fails the filter, so it is neither sent nor counted: 2 and not 3.
        QTest::newRow("only expired and future ones: none, nobody asked")
            << start << till07 << QList<int> {Till07Expired, Till08, Till07NotYetValid} << noChoice << 0
            << Action::SendNone << -1 << 2;
        QTest::newRow("every condition must hold")
            << start << QStringList {u"subject.CN=till-07"_s, u"issuer.CN=Shop Till CA"_s}
            << QList<int> {OtherTill07, Till07} << noChoice << 0 << Action::Send << 1 << 0;
        QTest::newRow("a value with a comma, other fields")
            << start << QStringList {u"subject.O=Shop, Ltd"_s, u"subject.OU=Tills"_s, u"subject.L=Wien"_s}
            << QList<int> {Till08, Till07} << noChoice << 0 << Action::Send << 1 << 0;
        QTest::newRow("the issuer's organisation")
            << start << QStringList {u"issuer.O=Shop, Ltd"_s} << QList<int> {OtherTill07, Till08} << noChoice << 0
            << Action::Send << 1 << 0;
        QTest::newRow("values compare exactly") << start << QStringList {u"subject.CN=TILL-07"_s} << QList<int> {Till07}
                                                << noChoice << 0 << Action::SendNone << -1 << 0;
        QTest::newRow("none matches: none, nobody asked")
            << start << QStringList {u"subject.CN=till-09"_s} << QList<int> {Till07, Till08} << noChoice << 0
            << Action::SendNone << -1 << 0;
        // The first condition alone would match Till07; the second makes the whole filter send
        // nothing and is not skipped.
        QTest::newRow("a filter that cannot be read sends nothing")
            << start << QStringList {u"subject.CN=till-07"_s, u"subject.C=AT"_s} << QList<int> {Till07} << noChoice << 0
            << Action::SendNone << -1 << 0;
        QTest::newRow("a listed origin at its port")
            << u"pay.provider.test:8443"_s << till07 << QList<int> {Till07} << noChoice << 0 << Action::Send << 0 << 0;
        // Without a filter a trusted origin would lead to Ask; here the port differs from the
        // listed 8443, so staff are not even asked.
        QTest::newRow("a listed host at another port") << u"pay.provider.test:443"_s << none << QList<int> {Till07}
                                                       << noChoice << 0 << Action::SendNone << -1 << 0;
        QTest::newRow("the start host at another port")
            << u"ostrivan.test:8443"_s << till07 << QList<int> {Till07} << noChoice << 0 << Action::SendNone << -1 << 0;
        QTest::newRow("another host of the shop's site")
            << u"other.ostrivan.test:443"_s << till07 << QList<int> {Till07} << noChoice << 0 << Action::SendNone << -1
            << 0;
        QTest::newRow("an untrusted site, even with a match")
            << u"elsewhere.test:443"_s << till07 << QList<int> {Till07} << noChoice << 0 << Action::SendNone << -1 << 0;
        QTest::newRow("nothing in the store")
            << start << till07 << QList<int> {} << noChoice << 0 << Action::SendNone << -1 << 0;
        QTest::newRow("staff's earlier choice holds")
            << start << none << QList<int> {Till07, Till08} << start << int(Till08) << Action::Send << 1 << 0;
        // The -1 makes decide remember a null certificate, which counts as a choice of none and
        // not as no choice.
        QTest::newRow("staff's earlier choice of none holds")
            << start << none << QList<int> {Till07} << start << -1 << Action::SendNone << -1 << 0;
        QTest::newRow("the one chosen has left the store: staff asked again")
            << start << none << QList<int> {Till07} << start << int(Till08) << Action::Ask << 0 << 0;
        QTest::newRow("a choice for another origin does not apply")
            << start << none << QList<int> {Till07} << u"pay.provider.test:8443"_s << -1 << Action::Ask << 0 << 0;
    }

    void decide()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, filter);
        QFETCH(QList<int>, offered);
        QFETCH(QString, chosenFor);
        QFETCH(int, chosen);
        QFETCH(Action, action);
        QFETCH(int, certificate);
        QFETCH(int, outOfDate);

        // The start address has no port, so the https default of 443 applies, which is why
        // ostrivan.test:443 is trusted and ostrivan.test:8443 is not. The policy is given a
        // pointer to this object, so it is declared first and outlives the policy.
        const TrustedOrigins trusted(QUrl(u"https://ostrivan.test"_s), {u"https://pay.provider.test:8443"_s});
        ClientCertificatePolicy policy(&trusted, filter);
        if (!chosenFor.isEmpty())
            policy.remember(hostAndPort(chosenFor), chosen < 0 ? QSslCertificate() : fixture().at(chosen));
        const ClientCertificatePolicy::Decision decision = policy.decide(hostAndPort(host), store(offered), now);
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.certificate, qsizetype(certificate));
        QCOMPARE(decision.outOfDate, qsizetype(outOfDate));
        // Worked out and not given in a column: true when the start origin has a filter and
        // certificates on offer but none is sent. The row with only expired and future ones gives
        // true; an empty store or an untrusted host gives false.
        QCOMPARE(decision.unmet,
            action == Action::SendNone && !filter.isEmpty() && !offered.isEmpty() && host == u"ostrivan.test:443"_s);
    }
};

QTEST_GUILESS_MAIN(ClientCertificatePolicyTest)
#include "tst_clientcertificatepolicy.moc"
