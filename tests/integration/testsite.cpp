/*
 * Serves a test's pages over HTTPS on loopback and makes the browser engine take this server for
 * the real host. Starting it creates the certificates, opens the server and then sets environment
 * variables, so it has to happen before the engine starts in this process. After that each
 * connection is answered once, either with a page from the test's own function or by noting in a
 * shared list what the page reported.
 */
#include "testsite.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace ostrivan::testing {

using namespace Qt::StringLiterals;

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Blocks for up to a minute. A program that is not installed fails here too, as
    // waitForFinished() is false when nothing started.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A throwaway certificate authority, trusted by the engine of this home
// only, and a server certificate for the test host that it signed.
bool makeCertificates(const QString &dir, const QString &home, const QString &host)
{
    const auto path = [&dir](const char *name) -> QString { return dir + u'/' + QString::fromLatin1(name); };
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    // Chromium matches the host against subjectAltName and ignores the common name, so the
    // certificate would be refused without this line.
    extensions.write("subjectAltName=DNS:" + host.toLatin1() + "\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    // Chromium on Linux looks for the user's own authorities in this database below HOME, which
    // start() points at the same home.
    const QString nssdb = home + u"/.pki/nssdb"_s;
    // The order matters, as each step uses files from earlier ones: the authority, the server's
    // key and request, the signed certificate, an empty database, and the authority's entry in it.
    // -nodes leaves the keys without a passphrase, so they can be loaded unattended. "C,," trusts
    // the authority for server certificates only.
    const QList<QStringList> commands = {
        {u"openssl"_s, u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, path("ca.key"),
            u"-out"_s, path("ca.pem"), u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Ostrivan integration CA"_s, u"-addext"_s,
            u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s, u"keyUsage=critical,keyCertSign,cRLSign"_s},
        {u"openssl"_s, u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, path("server.key"), u"-out"_s,
            path("server.csr"), u"-subj"_s, u"/CN="_s + host},
        {u"openssl"_s, u"x509"_s, u"-req"_s, u"-in"_s, path("server.csr"), u"-CA"_s, path("ca.pem"), u"-CAkey"_s,
            path("ca.key"), u"-CAcreateserial"_s, u"-out"_s, path("server.pem"), u"-days"_s, u"2"_s, u"-extfile"_s,
            path("server.ext")},
        {u"certutil"_s, u"-d"_s, u"sql:"_s + nssdb, u"-N"_s, u"--empty-password"_s},
        {u"certutil"_s, u"-d"_s, u"sql:"_s + nssdb, u"-A"_s, u"-t"_s, u"C,,"_s, u"-n"_s, u"test-ca"_s, u"-i"_s,
            path("ca.pem")},
    };
    if (!QDir().mkpath(nssdb))
        return false;
    for (const QStringList &command : commands) {
        if (!run(command.first(), command.mid(1)))
            return false;
    }
    return true;
}

} // namespace

TestSite::TestSite(QString host, Pages pages)
    : m_host(std::move(host))
    , m_pages(std::move(pages))
{
}

// False if a tool, a file or the listening fails; the environment is changed only once the server
// listens.
bool TestSite::start(const QString &certificateDir, const QString &home)
{
    if (!makeCertificates(certificateDir, home, m_host))
        return false;
    QFile certificate(certificateDir + u"/server.pem"_s);
    QFile key(certificateDir + u"/server.key"_s);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    // Set before listen(), so that the first connection already finds the certificate.
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            // Deleted later, because the socket is still emitting this signal.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // No port is named, so the system picks a free one; serverPort() is known only from here on.
    if (!m_server.listen(QHostAddress::LocalHost))
        return false;
#if defined(Q_OS_UNIX)
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + u"/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + u"/cache").toUtf8());
    // The test host is this server on loopback, for the engine only.
    const QByteArray rules = "--host-resolver-rules=\"MAP " + m_host.toLatin1()
        + ":443 127.0.0.1:" + QByteArray::number(m_server.serverPort()) + '"';
    // Pages keep using the plain host name, and port 443 leads to the port picked above. The inner
    // quotes hold the rule together, since it contains spaces. Flags already in the variable are
    // replaced.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", rules);
    return true;
}

void TestSite::answer(QTcpSocket *socket)
{
    // One request a connection, read whole: the pages' requests are small.
    const QByteArray request = socket->readAll();
    // "GET /seen/paid HTTP/1.1" gives "/seen/paid", and "paid" is noted with an empty page as the
    // answer. Without a space in the request, value() gives an empty path instead of failing.
    const QByteArray path = request.split(' ').value(1);
    QByteArray body;
    if (path.startsWith("/seen/"))
        seen << QString::fromLatin1(path.mid(6));
    else
        body = m_pages(path);
    // no-store makes the engine ask again on a later visit, and the length counts the body's
    // bytes.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n"
                  "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes only after the waiting bytes are written; the disconnected signal then frees the
    // socket.
    socket->disconnectFromHost();
}

} // namespace ostrivan::testing
