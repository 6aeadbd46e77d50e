#include "webenginecontroller.h"

#include "appconfig.h"
#include "browserengine.h"
#include "browsererror.h"
#include "engineflags.h"
#include "enginelog.h"
#include "logging.h"
#include "privatefolder.h"
#include "sandboxcheck.h"
#include "scriptheap.h"
#include "servicenotifier.h"
#include "sharedcontext.h"
#include "terminationsignals.h"
#include "trustboundary.h"
#include "weblanguages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QPointer>
#include <QThread>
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

// Two fingers zoom the page only where the build allows it: a page zoomed by
// accident on a till stays so, its buttons out of reach, until someone
// pinches it back. A --disable-pinch already set stays, whatever the build.
void usePinchZoom(bool allowed)
{
    const QString disablePinch = QStringLiteral("disable-pinch");
    EngineFlags flags = EngineFlags::fromEnvironment();
    if (allowed || flags.hasSwitch(disablePinch))
        return;
    flags.appendSwitch(disablePinch, QString());
    flags.toEnvironment();
}

// Every frame of another site (a card field, a widget, an advertisement) in a
// renderer of its own, as Chrome has done on the desktop since version 67:
// the engine shares one between a page and its frames otherwise, and a
// frame that spins its script stops the till's page.
void useSiteIsolation()
{
    const QString sitePerProcess = QStringLiteral("site-per-process");
    EngineFlags flags = EngineFlags::fromEnvironment();
    if (flags.hasSwitch(sitePerProcess))
        return;
    flags.appendSwitch(sitePerProcess, QString());
    flags.toEnvironment();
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
    QStringList clientCertificateFilter;
    for (const char *const *condition = config::clientCertificate; *condition; ++condition)
        clientCertificateFilter.append(QString::fromUtf8(*condition));
    QStringList networkDevices;
    for (const char *const *device = config::networkDevices; *device; ++device)
        networkDevices.append(QString::fromUtf8(*device));
    QStringList testSerialPorts;
    for (const char *const *port = config::testSerialPorts; *port; ++port)
        testSerialPorts.append(QString::fromUtf8(*port));
    const QString appDir = QCoreApplication::applicationDirPath();
    return {
        .moduleDirs
        = {appDir, QDir::cleanPath(appDir + QStringLiteral("/" OSTRIVAN_ENGINE_MODULE_INSTALL_DIR_FROM_BIN))},
        .moduleFileName = QStringLiteral(OSTRIVAN_ENGINE_MODULE_FILE),
        .engine = {
            .profileName = QStringLiteral("Ostrivan"),
            .startUrl = QUrl(QString::fromUtf8(config::startUrl)),
            .trustedOrigins = trustedOrigins,
            .printDirect = config::printDirect,
            .printer = QString::fromUtf8(config::printer),
            .testSerialPorts = testSerialPorts,
            .acceptLanguage = acceptLanguageHeader(tillLanguages(QString::fromUtf8(config::webLanguages))),
            .keepFullScreen = config::fullScreen,
            .clientCertificateFilter = clientCertificateFilter,
            .networkDevices = networkDevices,
            .pinchZoom = config::pinchZoom,
            .stateChanged =
                [](const TillState &state) {
                    if (ServiceNotifier *service = ServiceNotifier::current())
                        service->setTillState(state);
                },
        },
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
    // Loading libraries cannot be interrupted; it ends within a second.
    if (m_worker)
        m_worker->wait();
    // A context made but not yet handed over: deleted now, its share group
    // would wait for a deletion that no event loop runs any more.
    if (m_madeContext)
        shareGraphicsContext(std::move(m_madeContext));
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
        QTimer::singleShot(0, this, &WebEngineController::prepareGraphics);
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(kFirstFrameWaitLimit, this, [this] {
        if (m_engineScheduled)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        m_engineScheduled = true;
        prepareGraphics();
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
        QTimer::singleShot(0, this, &WebEngineController::prepareGraphics);
    }
    return BrowserController::eventFilter(watched, event);
}

bool WebEngineController::stopIfReleased()
{
    if (!m_pendingRelease)
        return false;
    failInitialisation(
        QString::fromLatin1(ErrorCode::Released), QStringLiteral("the browser was released before it was initialised"));
    releaseNow();
    return true;
}

// The start runs in three steps, so that the window keeps drawing (its busy
// indicator turns) while the slow parts run on a worker thread: the shared
// graphics context, then the engine's libraries, then the engine itself,
// which only the user-interface thread may start.
void WebEngineController::prepareGraphics()
{
    if (stopIfReleased())
        return;
    if (const auto blocker = sandboxBlocker(SandboxEnvironment::current())) {
        failInitialisation(QString::fromLatin1(ErrorCode::SandboxUnavailable), *blocker);
        return;
    }
    // The session (cookies, storage) goes only where nobody else can read it
    // or put something in its place: nothing of the page is written into a
    // folder that is not the user's own.
    for (const QString &folder : programFolders(m_options.engine.profileName)) {
        if (const auto reason = whyNotUsersOwn(folder)) {
            failInitialisation(QString::fromLatin1(ErrorCode::FolderUnusable),
                QStringLiteral("the program's folder is not this user's own: %1").arg(*reason));
            return;
        }
    }
    if (QOpenGLContext::globalShareContext()) {
        loadLibraries();
        return;
    }
    QThread *uiThread = thread();
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        graphicsPrepared(makeShareableContext(uiThread));
        return;
    }
    runInWorker(
        [this, uiThread] {
            QElapsedTimer timer;
            timer.start();
            m_madeContext = makeShareableContext(uiThread);
            qCDebug(lcStartup, "shared graphics context made on a worker thread in %lld ms", timer.elapsed());
        },
        [this] { graphicsPrepared(std::move(m_madeContext)); });
}

void WebEngineController::graphicsPrepared(std::unique_ptr<QOpenGLContext> context)
{
    // Shared as soon as it exists, even if the start ends here: a context
    // deleted while the application closes leaves its share group behind.
    const bool made = context != nullptr;
    if (made)
        shareGraphicsContext(std::move(context));
    if (stopIfReleased())
        return;
    if (!made) {
        // The engine cannot draw without one (Qt 6.4's would crash the
        // process on its first page).
        failInitialisation(QString::fromLatin1(ErrorCode::EngineUnavailable),
            QStringLiteral("the browser engine needs OpenGL, and this computer's graphics cannot provide it"),
            QStringLiteral("no OpenGL context could be made"));
        return;
    }
    loadLibraries();
}

void WebEngineController::loadLibraries()
{
    m_modulePath = findModule();
    if (m_modulePath.isEmpty()) {
        failInitialisation(QString::fromLatin1(ErrorCode::EngineModuleUnavailable),
            QStringLiteral("the browser engine module %1 is missing; reinstall Ostrivan").arg(m_options.moduleFileName),
            QStringLiteral("searched: ") + m_options.moduleDirs.join(QStringLiteral(", ")));
        return;
    }
    // Only the libraries come into the process here; the engine starts from
    // them on the user-interface thread. A failure shows again there, with
    // its reason.
    runInWorker(
        [path = m_modulePath] {
            QElapsedTimer timer;
            timer.start();
            QPluginLoader(path).load();
            qCDebug(lcStartup, "engine libraries loaded on a worker thread in %lld ms", timer.elapsed());
        },
        [this] { createEngine(); });
}

void WebEngineController::runInWorker(std::function<void()> work, std::function<void()> then)
{
    m_worker.reset(QThread::create(std::move(work)));
    connect(m_worker.get(), &QThread::finished, this, [this, then = std::move(then)]() mutable {
        // The next step outlives the worker and this connection.
        const std::function<void()> next = std::move(then);
        m_worker->wait();
        m_worker.reset();
        next();
    });
    m_worker->start();
}

void WebEngineController::createEngine()
{
    if (stopIfReleased())
        return;
    // The first of the languages the pages hear.
    useWebLanguage(m_options.engine.acceptLanguage.section(u',', 0, 0));
    QElapsedTimer timer;
    timer.start();
    m_engine = loadEngine();
    qCDebug(lcStartup, "engine started on the user-interface thread in %lld ms", timer.elapsed());
    if (!m_engine)
        return;
    // The engine has just reset the signals to their defaults.
    quitOnTerminationSignals();
    m_state = State::Ready;
    m_initialisation->finish();
}

QString WebEngineController::findModule() const
{
    for (const QString &dir : std::as_const(m_options.moduleDirs)) {
        const QString candidate = QDir(dir).filePath(m_options.moduleFileName);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

std::unique_ptr<BrowserEngine> WebEngineController::loadEngine()
{
    // The module is never unloaded: the engine cannot be restarted in one process.
    QPluginLoader loader(m_modulePath);
    QObject *instance = loader.instance();
    auto *factory = qobject_cast<BrowserEngineFactory *>(instance);
    if (!factory) {
        failInitialisation(QString::fromLatin1(ErrorCode::EngineModuleUnavailable),
            QStringLiteral("the browser engine module or a library it needs cannot be loaded; "
                           "reinstall Ostrivan"),
            instance ? QStringLiteral("%1 is not an Ostrivan engine module").arg(m_modulePath) : loader.errorString());
        return nullptr;
    }

    useScriptEngineFlags(factory->scriptEngineFlags());
    usePinchZoom(m_options.engine.pinchZoom);
    useSiteIsolation();
    useEngineLog();
    // Last: whatever set the engine's flags, none widens what pages reach.
    keepTrustBoundary();
    QString error;
    auto engine = factory->create(m_options.engine, &error);
    if (!engine) {
        failInitialisation(QString::fromLatin1(ErrorCode::EngineUnavailable),
            QStringLiteral("the browser engine could not be started"), error);
    }
    return engine;
}

void WebEngineController::failInitialisation(const QString &code, const QString &message, const QString &details)
{
    m_state = State::Failed;
    if (ServiceNotifier *service = ServiceNotifier::current(); service && code != QLatin1String(ErrorCode::Released))
        service->setStartFailure(code + u": " + message);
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

void WebEngineController::askToLeave(QObject *context, std::function<void(bool leave)> answered)
{
    if (m_state != State::Ready) {
        BrowserController::askToLeave(context, std::move(answered));
        return;
    }
    m_engine->askToLeave([context = QPointer<QObject>(context), answered = std::move(answered)](bool leave) {
        if (context)
            answered(leave);
    });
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
