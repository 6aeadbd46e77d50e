#include "webenginecontroller.h"

#include "appconfig.h"
#include "browserengine.h"
#include "browsererror.h"
#include "debuggingports.h"
#include "sandboxcheck.h"
#include "terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPluginLoader>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// If no window gets drawn (started minimised, say), the engine is not held
// back for longer than this.
constexpr auto kFirstFrameWaitLimit = 1000ms;

void settleSoon(QObject *context, SharedPromise promise)
{
    QTimer::singleShot(0, context, [promise = std::move(promise)] { promise->finish(); });
}

void failSoon(QObject *context, SharedPromise promise, const BrowserError &error)
{
    QTimer::singleShot(0, context, [promise = std::move(promise), error] {
        promise->setException(std::make_exception_ptr(error));
        promise->finish();
    });
}

bool anyWindowExposed()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *window) { return window->isExposed(); });
}

} // namespace

WebEngineControllerOptions WebEngineControllerOptions::forApplication()
{
    QStringList trustedOrigins;
    for (const char *const *origin = config::trustedOrigins; *origin; ++origin)
        trustedOrigins.append(QString::fromUtf8(*origin));
    const QString appDir = QCoreApplication::applicationDirPath();
    return {
        .moduleDirs
        = {appDir, QDir::cleanPath(appDir + QStringLiteral("/" OSTRIVAN_ENGINE_MODULE_INSTALL_DIR_FROM_BIN))},
        .moduleFileName = QStringLiteral(OSTRIVAN_ENGINE_MODULE_FILE),
        .profileName = QStringLiteral("Ostrivan"),
        .startUrl = QUrl(QString::fromUtf8(config::startUrl)),
        .trustedOrigins = trustedOrigins,
    };
}

WebEngineController::WebEngineController(WebEngineControllerOptions options, QObject *parent)
    : BrowserController(parent)
    , m_options(std::move(options))
{
}

WebEngineController::~WebEngineController()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // Pages go before their profile: the engine's destructor sees to that.
    // A promise still unsettled here is cancelled as it goes, never fulfilled.
    m_engine.reset();
}

QFuture<void> WebEngineController::initialise()
{
    if (m_state != State::Created) {
        return failedFuture(BrowserError(
            QString::fromLatin1(ErrorCode::AlreadyInitialised), QStringLiteral("initialise may be called only once")));
    }
    m_state = State::WaitingForFirstFrame;
    m_initialisation = startedPromise();
    // A till is switched off without ceremony: SIGTERM must end the program
    // as closing its window does, so that nothing the page stored is lost.
    quitOnTerminationSignals();
    startAfterFirstFrame();
    return m_initialisation->future();
}

void WebEngineController::startAfterFirstFrame()
{
    if (anyWindowExposed()) {
        m_engineScheduled = true;
        QTimer::singleShot(0, this, &WebEngineController::createEngine);
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(kFirstFrameWaitLimit, this, [this] {
        if (m_engineScheduled)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        m_engineScheduled = true;
        createEngine();
    });
}

bool WebEngineController::eventFilter(QObject *watched, QEvent *event)
{
    // The first paint of a top-level window means the user sees the window;
    // the engine is loaded in the event loop's next turn, after that frame.
    if (!m_engineScheduled && event->type() == QEvent::Paint && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow()) {
        m_engineScheduled = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, &WebEngineController::createEngine);
    }
    return BrowserController::eventFilter(watched, event);
}

void WebEngineController::createEngine()
{
    if (m_pendingRelease) {
        failInitialisation(QString::fromLatin1(ErrorCode::Released),
            QStringLiteral("the browser was released before it was initialised"));
        releaseNow();
        return;
    }
    if (const auto blocker = sandboxBlocker(SandboxEnvironment::current())) {
        failInitialisation(QString::fromLatin1(ErrorCode::SandboxUnavailable), *blocker);
        return;
    }
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        // The engine would crash the process on its first page instead.
        failInitialisation(QString::fromLatin1(ErrorCode::EngineUnavailable),
            QStringLiteral("the application was not prepared for the browser engine"),
            QStringLiteral("Qt::AA_ShareOpenGLContexts is not set"));
        return;
    }
    closeDebuggingPorts();
    m_engine = loadEngine();
    if (!m_engine)
        return;
    // The engine has just reset the signals to their defaults.
    quitOnTerminationSignals();
    m_state = State::Ready;
    m_initialisation->finish();
}

std::unique_ptr<BrowserEngine> WebEngineController::loadEngine()
{
    QString modulePath;
    for (const QString &dir : std::as_const(m_options.moduleDirs)) {
        const QString candidate = QDir(dir).filePath(m_options.moduleFileName);
        if (QFileInfo::exists(candidate)) {
            modulePath = candidate;
            break;
        }
    }
    if (modulePath.isEmpty()) {
        failInitialisation(QString::fromLatin1(ErrorCode::EngineModuleUnavailable),
            QStringLiteral("the browser engine module %1 is missing; reinstall Ostrivan").arg(m_options.moduleFileName),
            QStringLiteral("searched: ") + m_options.moduleDirs.join(QStringLiteral(", ")));
        return nullptr;
    }

    // The module is never unloaded: the engine cannot be restarted in one process.
    QPluginLoader loader(modulePath);
    QObject *instance = loader.instance();
    auto *factory = qobject_cast<BrowserEngineFactory *>(instance);
    if (!factory) {
        failInitialisation(QString::fromLatin1(ErrorCode::EngineModuleUnavailable),
            QStringLiteral("the browser engine module or a library it needs cannot be loaded; "
                           "reinstall Ostrivan"),
            instance ? QStringLiteral("%1 is not an Ostrivan engine module").arg(modulePath) : loader.errorString());
        return nullptr;
    }

    QString error;
    auto engine = factory->create(EngineSettings {.profileName = m_options.profileName,
                                      .startUrl = m_options.startUrl,
                                      .trustedOrigins = m_options.trustedOrigins},
        &error);
    if (!engine) {
        failInitialisation(QString::fromLatin1(ErrorCode::EngineUnavailable),
            QStringLiteral("the browser engine could not be started"), error);
    }
    return engine;
}

void WebEngineController::failInitialisation(const QString &code, const QString &message, const QString &details)
{
    m_state = State::Failed;
    m_initialisation->setException(std::make_exception_ptr(BrowserError(code, message, details)));
    m_initialisation->finish();
}

template<typename Command>
QFuture<void> WebEngineController::command(Command &&run)
{
    if (m_state == State::Released)
        return succeededFuture();
    if (m_state != State::Ready) {
        return failedFuture(BrowserError(
            QString::fromLatin1(ErrorCode::NotInitialised), QStringLiteral("the browser is not initialised")));
    }
    auto promise = startedPromise();
    if (std::optional<BrowserError> error = run(*m_engine))
        failSoon(this, promise, *error);
    else
        settleSoon(this, promise);
    return promise->future();
}

QFuture<void> WebEngineController::loadUrl(const QString &url)
{
    return command([&url](BrowserEngine &engine) -> std::optional<BrowserError> {
        const QUrl address(url, QUrl::StrictMode);
        if (!address.isValid() || address.isRelative()) {
            return BrowserError(
                QString::fromLatin1(ErrorCode::InvalidAddress), QStringLiteral("the address cannot be opened"), url);
        }
        // The till opens its sites over https only; anything else could be
        // read or changed on the way.
        if (address.scheme() != u"https" || address.host().isEmpty()) {
            return BrowserError(
                QString::fromLatin1(ErrorCode::InvalidAddress), QStringLiteral("only https addresses are opened"), url);
        }
        engine.load(address);
        return std::nullopt;
    });
}

QFuture<void> WebEngineController::engineCommand(void (BrowserEngine::*action)())
{
    return command([action](BrowserEngine &engine) -> std::optional<BrowserError> {
        (engine.*action)();
        return std::nullopt;
    });
}

QFuture<void> WebEngineController::goBack()
{
    return engineCommand(&BrowserEngine::goBack);
}

QFuture<void> WebEngineController::goForward()
{
    return engineCommand(&BrowserEngine::goForward);
}

QFuture<void> WebEngineController::reload()
{
    return engineCommand(&BrowserEngine::reload);
}

QFuture<void> WebEngineController::release()
{
    if (m_state == State::WaitingForFirstFrame) {
        if (!m_pendingRelease)
            m_pendingRelease = startedPromise();
        return m_pendingRelease->future();
    }
    releaseNow();
    return succeededFuture();
}

void WebEngineController::releaseNow()
{
    m_state = State::Released;
    m_engine.reset();
    if (m_pendingRelease) {
        m_pendingRelease->finish();
        m_pendingRelease.reset();
    }
}

bool WebEngineController::isInitialised() const
{
    return m_state == State::Ready;
}

QWidget *WebEngineController::pageWidget() const
{
    return m_engine ? m_engine->widget() : nullptr;
}

} // namespace ostrivan
