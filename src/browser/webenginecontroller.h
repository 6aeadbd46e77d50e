#pragma once

#include "async.h"
#include "browsercontroller.h"
#include "browserengine.h"

#include <QStringList>

#include <functional>
#include <memory>

class QOpenGLContext;
class QThread;

namespace ostrivan {

struct WebEngineControllerOptions
{
    // Folders searched, in order, for the engine module.
    QStringList moduleDirs;
    QString moduleFileName;
    // What the engine is started with.
    EngineSettings engine;

    // Where the program's own engine module is: beside the executable in a
    // build tree, or in the library folder of an installed prefix.
    static WebEngineControllerOptions forApplication();
};

// The browser controller over Qt WebEngine. The engine lives in a module that
// initialise loads once the application's first window has been drawn, so
// the window appears without waiting for the engine's libraries.
class WebEngineController final : public BrowserController
{
    Q_OBJECT

public:
    explicit WebEngineController(WebEngineControllerOptions options, QObject *parent = nullptr);
    ~WebEngineController() override;
    Q_DISABLE_COPY_MOVE(WebEngineController)

    QFuture<void> initialise() override;
    QFuture<void> loadUrl(const QString &url) override;
    QFuture<void> goBack() override;
    QFuture<void> goForward() override;
    QFuture<void> reload() override;
    QFuture<void> release() override;
    void askToLeave(QObject *context, std::function<void(bool leave)> answered) override;

    bool isInitialised() const override;
    QWidget *pageWidget() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Created, WaitingForFirstFrame, Ready, Failed, Released };

    void startAfterFirstFrame();
    bool stopIfReleased();
    void prepareGraphics();
    void graphicsPrepared(std::unique_ptr<QOpenGLContext> context);
    void loadLibraries();
    void createEngine();
    QString findModule() const;
    std::unique_ptr<BrowserEngine> loadEngine();
    // Runs work on a thread of its own, then `then` on this object's thread.
    void runInWorker(std::function<void()> work, std::function<void()> then);
    void failInitialisation(const QString &code, const QString &message, const QString &details = {});
    void releaseNow();
    template<typename Command>
    QFuture<void> command(Command &&run);
    // A command that the engine takes without a word back.
    QFuture<void> engineCommand(void (BrowserEngine::*action)());

    WebEngineControllerOptions m_options;
    State m_state = State::Created;
    bool m_engineScheduled = false;
    SharedPromise m_initialisation;
    SharedPromise m_pendingRelease;
    std::unique_ptr<QThread> m_worker;
    // Handed from the worker that made it; read after that worker ended.
    std::unique_ptr<QOpenGLContext> m_madeContext;
    QString m_modulePath;
    std::unique_ptr<BrowserEngine> m_engine;
};

} // namespace ostrivan
