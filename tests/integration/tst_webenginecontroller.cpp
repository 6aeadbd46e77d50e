// The real browser controller over Qt WebEngine, against pages served on
// loopback over HTTPS. Needs an X server, openssl and certutil.

#include "browsererror.h"
#include "browserview.h"
#include "webenginecontroller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

using namespace ostrivan;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr char kHost[] = "integration.test";

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A throwaway certificate authority, trusted by the engine of this home
// only, and a server certificate for the test host that it signed.
bool makeCertificates(const QString &dir, const QString &home)
{
    const auto path = [&dir](const char *name) -> QString { return dir + u'/' + QString::fromLatin1(name); };
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=DNS:" + QByteArray(kHost) + "\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString nssdb = home + u"/.pki/nssdb"_s;
    const QString host = QString::fromLatin1(kHost);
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

// Serves /a and /b over HTTPS; each page reports each showing of itself
// (including a return from the back-forward cache) by fetching /seen/NAME.
class PageServer : public QObject
{
    Q_OBJECT

public:
    bool start(const QString &certificateDir)
    {
        QFile certificate(certificateDir + u"/server.pem"_s);
        QFile key(certificateDir + u"/server.key"_s);
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

    static QString url(const QString &path) { return u"https://"_s + QString::fromLatin1(kHost) + path; }
    QStringList seen;

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.split(' ').value(1);
        QByteArray body;
        if (path.startsWith("/seen/")) {
            seen << QString::fromLatin1(path.mid(6));
        } else {
            const QByteArray name = path.mid(1);
            body = "<!doctype html><title>" + name + "</title><body>page " + name
                + "<script>addEventListener('pageshow', () => fetch('/seen/" + name + "'));</script>";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n"
                      "Content-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QSslServer m_server;
};

WebEngineControllerOptions moduleIn(const QString &dir)
{
    return {.moduleDirs = {dir},
        .moduleFileName = QStringLiteral(OSTRIVAN_TEST_MODULE_FILE),
        .engine = {.profileName = QStringLiteral("OstrivanTest"),
            .startUrl = QUrl(PageServer::url({})),
            .trustedOrigins = {},
            .printDirect = false,
            .printer = {},
            .testSerialPorts = {},
            .acceptLanguage = {},
            .keepFullScreen = false,
            .clientCertificateFilter = {},
            .networkDevices = {}}};
}

// The error code an operation failed with, or "" when it succeeded, once it
// has settled.
QString failureCode(QFuture<void> future)
{
    QDeadlineTimer deadline(20s);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!future.isFinished())
        return QStringLiteral("(still pending)");
    try {
        future.waitForFinished();
    } catch (const BrowserError &error) {
        return error.code();
    }
    return {};
}

} // namespace

class WebEngineControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if defined(Q_OS_UNIX)
        // The engine refuses to run as root with its sandbox on; tests run as root in CI.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + u"/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home.path() + u"/cache").toUtf8());
        QVERIFY(makeCertificates(m_certificates.path(), m_home.path()));
        QVERIFY(m_server.start(m_certificates.path()));
        // The test host is the server on loopback, for the engine only.
        const QByteArray flags = "--host-resolver-rules=\"MAP " + QByteArray(kHost)
            + ":443 127.0.0.1:" + QByteArray::number(m_server.port()) + '"';
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }

    void operationsBeforeInitialise_fail()
    {
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        const QList<QFuture<void>> operations = {controller.loadUrl(u"https://integration.test/"_s),
            controller.goBack(), controller.goForward(), controller.reload()};
        for (const QFuture<void> &operation : operations)
            QCOMPARE(failureCode(operation), QString::fromLatin1(ErrorCode::NotInitialised));
        QVERIFY(!controller.isInitialised());
        QCOMPARE(controller.pageWidget(), nullptr);
    }

    void navigatesTheRealEngine()
    {
        // The engine's libraries load only once the shared context exists:
        // Qt WebEngine 6.4 warns otherwise, and later versions end the
        // process. (The first case to start the engine: the context is made
        // once in a process.)
        QTest::failOnWarning(QRegularExpression(u"initialized from a plugin"_s));
        PageServer &server = m_server;
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        BrowserView view(&controller);
        view.resize(800, 600);
        view.show();

        const QFuture<void> initialised = controller.initialise();
        QTRY_VERIFY_WITH_TIMEOUT(initialised.isFinished(), 20000);
        QCOMPARE(failureCode(initialised), QString());
        QVERIFY(controller.isInitialised());
        QVERIFY2(!view.showsPage(), "the view shows the page only once rebuilt");
        view.rebuild();
        QVERIFY(view.showsPage());
        QCOMPARE(view.window()->winId(), view.winId());

        const auto step = [&](QFuture<void> operation, const QStringList &expectedSeen) {
            QTRY_VERIFY(operation.isFinished());
            QCOMPARE(failureCode(operation), QString());
            QTRY_COMPARE_WITH_TIMEOUT(server.seen, expectedSeen, 20000);
        };
        step(controller.loadUrl(server.url(u"/a"_s)), {u"a"_s});
        step(controller.loadUrl(server.url(u"/b"_s)), {u"a"_s, u"b"_s});
        step(controller.goBack(), {u"a"_s, u"b"_s, u"a"_s});
        step(controller.goForward(), {u"a"_s, u"b"_s, u"a"_s, u"b"_s});
        step(controller.reload(), {u"a"_s, u"b"_s, u"a"_s, u"b"_s, u"b"_s});

        for (const QString &refused :
            {u"not an address"_s, u"http://integration.test/a"_s, u"file:///etc/passwd"_s, u"data:text/html,page"_s}) {
            QCOMPARE(failureCode(controller.loadUrl(refused)), QString::fromLatin1(ErrorCode::InvalidAddress));
        }
        QCOMPARE(failureCode(controller.initialise()), QString::fromLatin1(ErrorCode::AlreadyInitialised));

        const QFuture<void> released = controller.release();
        QTRY_VERIFY(released.isFinished());
        QCOMPARE(controller.pageWidget(), nullptr);
        QVERIFY(!controller.isInitialised());
        // Released: commands do nothing and report nothing.
        QCOMPARE(failureCode(controller.goBack()), QString());
        QTest::qWait(300);
        QCOMPARE(server.seen.size(), 5);
    }

    void unusableModule_failsInitialise_data()
    {
        QTest::addColumn<QByteArray>("moduleContent");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("missing") << QByteArray() << u"is missing"_s;
        QTest::newRow("not a library") << QByteArrayLiteral("not a library") << u"cannot be loaded"_s;
    }

    void unusableModule_failsInitialise()
    {
        QFETCH(QByteArray, moduleContent);
        QFETCH(QString, expectedText);
        QTemporaryDir dir;
        if (!moduleContent.isEmpty()) {
            QFile module(dir.filePath(QStringLiteral(OSTRIVAN_TEST_MODULE_FILE)));
            QVERIFY(module.open(QIODevice::WriteOnly));
            module.write(moduleContent);
        }
        WebEngineController controller(moduleIn(dir.path()));
        QWidget window;
        window.show();
        QFuture<void> initialised = controller.initialise();
        QTRY_VERIFY_WITH_TIMEOUT(initialised.isFinished(), 5000);
        try {
            initialised.waitForFinished();
            QFAIL("initialise succeeded without a module");
        } catch (const BrowserError &error) {
            QCOMPARE(error.code(), QString::fromLatin1(ErrorCode::EngineModuleUnavailable));
            QVERIFY2(error.text().contains(expectedText), qPrintable(error.text()));
        }
        QCOMPARE(failureCode(controller.goBack()), QString::fromLatin1(ErrorCode::NotInitialised));
    }

    void releaseBeforeTheFirstFrame_settlesInitialiseFirst()
    {
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        // No window is drawn, so initialise is still waiting to load the engine.
        const QFuture<void> initialised = controller.initialise();
        const QFuture<void> released = controller.release();
        QVERIFY(!released.isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(released.isFinished(), 5000);
        QVERIFY(initialised.isFinished());
        QCOMPARE(failureCode(initialised), QString::fromLatin1(ErrorCode::Released));
        QCOMPARE(controller.pageWidget(), nullptr);
        QCOMPARE(failureCode(controller.reload()), QString());
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_certificates;
    PageServer m_server;
};

QTEST_MAIN(WebEngineControllerTest)
#include "tst_webenginecontroller.moc"
