// The real browser controller over Qt WebEngine, against pages served on
// loopback. Needs an X server.

#include "browsererror.h"
#include "browserview.h"
#include "webenginecontroller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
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

// Serves /a and /b; each page reports each showing of itself (including a
// return from the back-forward cache) by fetching /seen/NAME.
class PageServer : public QObject
{
    Q_OBJECT

public:
    PageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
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

    QTcpServer m_server;
};

WebEngineControllerOptions moduleIn(const QString &dir)
{
    return {.moduleDirs = {dir},
        .moduleFileName = QStringLiteral(OSTRIVAN_TEST_MODULE_FILE),
        .profileName = QStringLiteral("OstrivanTest")};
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
    }

    void operationsBeforeInitialise_fail()
    {
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        const QList<QFuture<void>> operations = {controller.loadUrl(u"http://127.0.0.1/"_s), controller.goBack(),
            controller.goForward(), controller.reload()};
        for (const QFuture<void> &operation : operations)
            QCOMPARE(failureCode(operation), QString::fromLatin1(ErrorCode::NotInitialised));
        QVERIFY(!controller.isInitialised());
        QCOMPARE(controller.pageWidget(), nullptr);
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

    void navigatesTheRealEngine()
    {
        PageServer server;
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

        QCOMPARE(failureCode(controller.loadUrl(u"not an address"_s)), QString::fromLatin1(ErrorCode::InvalidAddress));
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

private:
    QTemporaryDir m_home;
};

int main(int argc, char *argv[])
{
    // As the program does: the engine, loaded late, shares the window's graphics.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    WebEngineControllerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webenginecontroller.moc"
