// The real browser controller over Qt WebEngine, against pages served on
// loopback over HTTPS. Needs an X server, openssl and certutil.

#include "browsererror.h"
#include "browserview.h"
#include "testsite.h"
#include "webenginecontroller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace ostrivan;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr char kHost[] = "integration.test";

// Each page reports each showing of itself (including a return from the
// back-forward cache) by fetching /seen/NAME.
QByteArray page(const QByteArray &path)
{
    // A sale in progress: the page asks before it is left, and reports a key.
    if (path == "/guarded") {
        return "<!doctype html><title>guarded</title><script>"
               "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
               "addEventListener('keydown', () => fetch('/seen/key'));</script>";
    }
    const QByteArray name = path.mid(1);
    return "<!doctype html><title>" + name + "</title><body>page " + name
        + "<script>addEventListener('pageshow', () => fetch('/seen/" + name + "'));</script>";
}

QString url(const QString &path)
{
    return u"https://"_s + QString::fromLatin1(kHost) + path;
}

WebEngineControllerOptions moduleIn(const QString &dir)
{
    return {.moduleDirs = {dir},
        .moduleFileName = QStringLiteral(OSTRIVAN_TEST_MODULE_FILE),
        .engine = {.profileName = QStringLiteral("OstrivanTest"),
            .startUrl = QUrl(url({})),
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
    // Events are processed while waiting, because work queued on this thread could not go on if
    // the test simply blocked. After 20 seconds the wait ends, so a stuck operation gives a failed
    // comparison and not a hung test.
    QDeadlineTimer deadline(20s);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!future.isFinished())
        return QStringLiteral("(still pending)");
    try {
        // The future is finished here, so this does not wait; it rethrows the exception stored in
        // the future, if there is one. An exception other than BrowserError is not caught and
        // leaves the function.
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
        QVERIFY(m_home.isValid());
        // Must come before a controller starts the engine, since it sets the environment the
        // engine starts with.
        QVERIFY(m_server.start(m_certificates.path(), m_home.path()));
    }

    void operationsBeforeInitialise_fail()
    {
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        // The address is an https one on the test host, so that the refusal is for the missing
        // initialise and not for the address.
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
        testing::TestSite &server = m_server;
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        BrowserView view(&controller);
        view.resize(800, 600);
        // Shown before initialise, which waits for a drawn window before it loads the engine.
        view.show();

        const QFuture<void> initialised = controller.initialise();
        QTRY_VERIFY_WITH_TIMEOUT(initialised.isFinished(), 20000);
        QCOMPARE(failureCode(initialised), QString());
        QVERIFY(controller.isInitialised());
        QVERIFY2(!view.showsPage(), "the view shows the page only once rebuilt");
        view.rebuild();
        QVERIFY(view.showsPage());
        QCOMPARE(view.window()->winId(), view.winId());

        // expectedSeen is the whole history so far, not just the newest entry. The operation's
        // future and the page's report arrive separately, so both are awaited: the first shows
        // that the operation succeeded, the second that the page was really shown.
        const auto step = [&](QFuture<void> operation, const QStringList &expectedSeen) {
            QTRY_VERIFY(operation.isFinished());
            QCOMPARE(failureCode(operation), QString());
            QTRY_COMPARE_WITH_TIMEOUT(server.seen, expectedSeen, 20000);
        };
        step(controller.loadUrl(server.url(u"/a"_s)), {u"a"_s});
        step(controller.loadUrl(server.url(u"/b"_s)), {u"a"_s, u"b"_s});
        // Going back shows /a again, and its pageshow handler reports a second "a"; the reload
        // below likewise adds another "b".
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
        // Time for a navigation started by mistake to report itself; the count stays at the five
        // showings above: a, b, a, b, b.
        QTest::qWait(300);
        QCOMPARE(server.seen.size(), 5);
    }

    void closingAgainRightAfterStay_asksAgain()
    {
        // Staff close again the moment they have said "Stay", before the
        // engine has taken that answer: the page must be asked again, not
        // left unasked as one that does not answer.
        testing::TestSite &server = m_server;
        WebEngineController controller(moduleIn(QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)));
        BrowserView view(&controller);
        view.resize(800, 600);
        view.show();
        QCOMPARE(failureCode(controller.initialise()), QString());
        view.rebuild();
        QCOMPARE(failureCode(controller.loadUrl(server.url(u"/guarded"_s))), QString());
        // The engine lets a page's guard ask only once the page has been used.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QDeadlineTimer used(20s);
        while (!server.seen.contains(u"key"_s) && !used.hasExpired()) {
            QTest::keyClick(view.windowHandle(), Qt::Key_A);
            QTest::qWait(200);
        }
        QVERIFY(server.seen.contains(u"key"_s));

        // Each question as it comes: the first Stay, the next Leave.
        int questions = 0;
        QTimer answering;
        answering.setInterval(20);
        connect(&answering, &QTimer::timeout, &answering, [&questions] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *question = qobject_cast<QDialog *>(window);
                if (!question || !question->isVisible() || question->windowTitle() != u"Leave site?"_s)
                    continue;
                if (++questions == 1) {
                    question->reject();
                } else {
                    for (QPushButton *button : question->findChildren<QPushButton *>()) {
                        if (button->text() == u"&Leave"_s)
                            button->click();
                    }
                }
                return;
            }
        });
        answering.start();
        QList<bool> answers;
        QObject context;
        controller.askToLeave(&context, [&](bool leave) {
            answers.append(leave);
            // Asked again by whoever heard "Stay", before the engine has it.
            if (answers.size() == 1)
                controller.askToLeave(&context, [&answers](bool again) { answers.append(again); });
        });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 10000);
        QCOMPARE(answers, (QList<bool> {false, true}));
        QCOMPARE(questions, 2);
        const QFuture<void> released = controller.release();
        QTRY_VERIFY(released.isFinished());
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
            // The file is closed when this block ends, so its content is written out before the
            // controller looks for it.
            QFile module(dir.filePath(QStringLiteral(OSTRIVAN_TEST_MODULE_FILE)));
            QVERIFY(module.open(QIODevice::WriteOnly));
            module.write(moduleContent);
        }
        WebEngineController controller(moduleIn(dir.path()));
        QWidget window;
        window.show();
        QFuture<void> initialised = controller.initialise();
        QTRY_VERIFY_WITH_TIMEOUT(initialised.isFinished(), 5000);
        // Caught here and not through failureCode, because the text is checked too: both rows fail
        // with the same code, and only the text tells a missing file from one that cannot be
        // loaded.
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
        // Checked with no further events processed after release was seen finished, so initialise
        // settled no later than release did.
        QVERIFY(initialised.isFinished());
        QCOMPARE(failureCode(initialised), QString::fromLatin1(ErrorCode::Released));
        QCOMPARE(controller.pageWidget(), nullptr);
        // After release a command succeeds without effect, even though this controller was not
        // initialised; before release the same call fails with NotInitialised.
        QCOMPARE(failureCode(controller.reload()), QString());
    }

private:
    // Both directories are declared before the server and so outlive it, as members are destroyed
    // in reverse order.
    QTemporaryDir m_home;
    QTemporaryDir m_certificates;
    testing::TestSite m_server {QString::fromLatin1(kHost), page};
};

QTEST_MAIN(WebEngineControllerTest)
#include "tst_webenginecontroller.moc"
