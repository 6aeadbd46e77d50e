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
    // home's NSS database and starts serving. The engine must be pointed at
    // the server (see engineFlags) before it starts.
    bool start(const QString &certificateDir, const QString &home);

    // The engine's flags that send the test host to this server.
    QByteArray engineFlags() const;
    QString url(const QString &path) const { return u"https://" + m_host + path; }

    QStringList seen;

private:
    void answer(QTcpSocket *socket);

    QString m_host;
    Pages m_pages;
    QSslServer m_server;
};

} // namespace ostrivan::testing
