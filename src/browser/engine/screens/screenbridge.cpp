#include "screenbridge.h"

#include "logging.h"
#include "navigation/trustedorigins.h"
#include "page/webpage.h"
#include "permissions/permissionbroker.h"
#include "screenaccess.h"
#include "screenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

const QString kNotAllowed = QStringLiteral("NotAllowedError");

// How long a place asked for waits for its window: the page's window.open
// reaches the program right after the place it asked for.
constexpr auto kNextWindowWaits = 2s;

QVariantMap describe(QScreen *screen, int id, int number)
{
    const QRect whole = screen->geometry();
    const QRect available = screen->availableGeometry();
    QString label = screen->model().trimmed();
    if (label.isEmpty())
        label = screen->name();
    if (label.isEmpty())
        label = QStringLiteral("Screen %1").arg(number);
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("left"), whole.x()},
        {QStringLiteral("top"), whole.y()},
        {QStringLiteral("width"), whole.width()},
        {QStringLiteral("height"), whole.height()},
        {QStringLiteral("availLeft"), available.x()},
        {QStringLiteral("availTop"), available.y()},
        {QStringLiteral("availWidth"), available.width()},
        {QStringLiteral("availHeight"), available.height()},
        {QStringLiteral("colorDepth"), screen->depth()},
        {QStringLiteral("isPrimary"), screen == QGuiApplication::primaryScreen()},
        {QStringLiteral("isInternal"), isInternalScreen(screen->name())},
        {QStringLiteral("devicePixelRatio"), screen->devicePixelRatio()},
        {QStringLiteral("label"), label},
    };
}

} // namespace

ScreenBridge::ScreenBridge(ScreenAccess *access, WebPage *page)
    : QObject(page)
    , m_access(access)
    , m_page(page)
{
    connect(access, &ScreenAccess::screensChanged, this, &ScreenBridge::tell);
    connect(page, &WebPage::documentCreated, this, &ScreenBridge::onDocumentCreated);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { onDocumentCreated(); });
}

ScreenBridge::~ScreenBridge() = default;

std::optional<QString> ScreenBridge::trustedOrigin() const
{
    return m_page->poweredDocumentOrigin();
}

bool ScreenBridge::mayManage() const
{
    return m_granted && trustedOrigin();
}

void ScreenBridge::onDocumentCreated()
{
    ++m_document;
    m_granted = false;
    m_nextWindow.reset();
    m_page->setNextFullScreenScreen(nullptr);
}

QString ScreenBridge::permissionState()
{
    const std::optional<QString> origin = trustedOrigin();
    if (!origin)
        return QStringLiteral("denied");
    const std::optional<bool> answer = m_access->permissions()->answerFor(QUrl(*origin), Permission::WindowManagement);
    if (!answer)
        return QStringLiteral("prompt");
    return *answer ? QStringLiteral("granted") : QStringLiteral("denied");
}

void ScreenBridge::getScreenDetails(int call)
{
    const std::optional<QString> origin = trustedOrigin();
    if (!origin) {
        qCDebug(lcPage, "Refused the screens to a document without the till's powers");
        Q_EMIT answered(call, {}, kNotAllowed, QStringLiteral("Permission denied."));
        return;
    }
    if (m_granted) {
        Q_EMIT answered(call, details(), {}, {});
        return;
    }
    m_access->permissions()->request({.page = m_page,
        .origin = QUrl(*origin),
        .permission = Permission::WindowManagement,
        .answer = [bridge = QPointer<ScreenBridge>(this), call, document = m_document](bool allowed) {
            // The document that asked may have gone while staff answered:
            // its call number would be the next one's.
            if (!bridge || bridge->m_document != document)
                return;
            if (!allowed || !bridge->trustedOrigin()) {
                Q_EMIT bridge->answered(call, {}, kNotAllowed, QStringLiteral("Permission denied."));
                return;
            }
            bridge->m_granted = true;
            bridge->followWindow();
            Q_EMIT bridge->answered(call, bridge->details(), {}, {});
        }});
}

void ScreenBridge::placeNextWindow(int left, int top, int width, int height)
{
    if (!mayManage())
        return;
    m_nextWindow = QRect(left, top, width, height);
    m_nextWindowAsked.start();
}

void ScreenBridge::windowOpened()
{
    m_nextWindow.reset();
}

std::optional<QRect> ScreenBridge::takeNextWindow()
{
    const std::optional<QRect> next = std::exchange(m_nextWindow, std::nullopt);
    if (!next || !mayManage() || std::chrono::milliseconds(m_nextWindowAsked.elapsed()) > kNextWindowWaits)
        return std::nullopt;
    return next;
}

void ScreenBridge::fullScreenOn(int call, int screen)
{
    // Without the right, the page's full screen stays on its own screen, as
    // Chrome's does.
    QScreen *chosen = mayManage() ? m_access->screenWithId(screen) : nullptr;
    m_page->setNextFullScreenScreen(chosen);
    Q_EMIT answered(call, {}, {}, {});
}

QWindow *ScreenBridge::pageWindow() const
{
    QWebEngineView *view = QWebEngineView::forPage(m_page);
    return view ? view->window()->windowHandle() : nullptr;
}

void ScreenBridge::followWindow()
{
    QWindow *window = pageWindow();
    if (!window || window == m_followed)
        return;
    if (m_followed)
        m_followed->disconnect(this);
    m_followed = window;
    connect(window, &QWindow::screenChanged, this, &ScreenBridge::tell);
}

QVariantMap ScreenBridge::details()
{
    QVariantList screens;
    const QList<QScreen *> shown = m_access->screens();
    const QWindow *window = pageWindow();
    const QScreen *windowScreen = window ? window->screen() : nullptr;
    int current = 0;
    for (int i = 0; i < shown.size(); ++i) {
        QScreen *screen = shown.at(i);
        const int id = m_access->idOf(screen);
        screens.append(describe(screen, id, i + 1));
        if (current == 0 || (windowScreen && screen->geometry() == windowScreen->geometry()))
            current = id;
    }
    return {{QStringLiteral("screens"), screens}, {QStringLiteral("currentScreen"), current}};
}

void ScreenBridge::tell()
{
    if (!mayManage())
        return;
    followWindow();
    Q_EMIT screensChanged(details());
}

} // namespace ostrivan
