#pragma once

// A site for tests of the real engine: a throwaway certificate authority
// that only the test's own engine profile trusts, and an HTTPS server on
// loopback for one test host. Needs openssl and certutil.

#include <QByteArray>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpSocket;

namespace ostrivan::testing {

class TestSite : public QObject
{
    Q_OBJECT

public:
    // Pages by path ("/a"); a request for /seen/NAME is a page's report,
    // recorded in seen and answered empty.
    using Pages = std::function<QByteArray(const QByteArray &path)>;

    TestSite(QString host, Pages pages);

    // Makes the certificates in certificateDir, trusts the authority in
    // home's NSS database, starts serving, and sets this process's
    // environment for an engine yet to start: home as its home, the test
    // host sent to this server, and no sandbox for root (tests run as root
    // in CI, and the engine refuses root with its sandbox on).
    bool start(const QString &certificateDir, const QString &home);
    QString url(const QString &path) const { return u"https://" + m_host + path; }

    QStringList seen;

private:
    void answer(QTcpSocket *socket);

    QString m_host;
    Pages m_pages;
    QSslServer m_server;
};

} // namespace ostrivan::testing
