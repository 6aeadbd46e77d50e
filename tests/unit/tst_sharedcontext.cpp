// The shared graphics context the browser engine needs, made after the
// application has started. Needs a display with OpenGL (Xvfb's Mesa does).

#include "sharedcontext.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QThread>

using namespace ostrivan;

class SharedContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void madeOnAWorkerAndSharedByTheApplication()
    {
        QVERIFY(QOpenGLContext::supportsThreadedOpenGL());
        QVERIFY(!QOpenGLContext::globalShareContext());
        QThread *uiThread = QThread::currentThread();
        std::unique_ptr<QOpenGLContext> made;
        std::unique_ptr<QThread> worker(QThread::create([&made, uiThread] { made = makeShareableContext(uiThread); }));
        worker->start();
        QVERIFY(worker->wait(QDeadlineTimer(30000)));
        QVERIFY(made);
        QVERIFY(made->isValid());
        QCOMPARE(made->thread(), uiThread);

        // What Qt WebEngine and Qt Quick read is what the program set: if a
        // Qt version drops or changes QtGui's setter, this fails.
        QOpenGLContext *context = made.get();
        shareGraphicsContext(std::move(made));
        QCOMPARE(QOpenGLContext::globalShareContext(), context);

        // And a context made later shares with it, as the engine's do.
        QOpenGLContext sharing;
        sharing.setShareContext(QOpenGLContext::globalShareContext());
        QVERIFY(sharing.create());
        QVERIFY(QOpenGLContext::areSharing(&sharing, context));
    }
};

QTEST_MAIN(SharedContextTest)
#include "tst_sharedcontext.moc"
