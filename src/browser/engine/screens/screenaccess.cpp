#include "screenaccess.h"

#include "page/pagechannel.h"
#include "page/webpage.h"
#include "screenbridge.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ostrivan {

ScreenAccess::ScreenAccess(const TrustedOrigins *trusted, PermissionBroker *permissions, QObject *parent)
    : QObject(parent)
    , m_trusted(trusted)
    , m_permissions(permissions)
{
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        Q_EMIT screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen *screen) {
        m_ids.remove(screen);
        Q_EMIT screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenAccess::screensChanged);
}

ScreenAccess::~ScreenAccess() = default;

void ScreenAccess::watch(QScreen *screen)
{
    idOf(screen);
    connect(screen, &QScreen::geometryChanged, this, &ScreenAccess::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenAccess::screensChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenAccess::screensChanged);
}

void ScreenAccess::attach(WebPage *page)
{
    PageChannel::add(
        page, QStringLiteral("screens"), new ScreenBridge(this, page), QStringLiteral(":/ostrivan/screens/screens.js"));
}

std::optional<QRect> ScreenAccess::placementFor(WebPage *opener) const
{
    auto *bridge = opener ? opener->findChild<ScreenBridge *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return bridge ? bridge->takeNextWindow() : std::nullopt;
}

QList<QScreen *> ScreenAccess::screens() const
{
    // Qt lists a screen that is switched off, or mirrors another, apart;
    // pages see the desktop's distinct areas.
    QList<QScreen *> shown;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().isEmpty())
            continue;
        const bool mirrored = std::any_of(shown.cbegin(), shown.cend(),
            [screen](const QScreen *other) { return other->geometry() == screen->geometry(); });
        if (!mirrored)
            shown.append(screen);
    }
    return shown;
}

int ScreenAccess::idOf(QScreen *screen)
{
    auto found = m_ids.constFind(screen);
    if (found != m_ids.cend())
        return *found;
    return *m_ids.insert(screen, m_nextId++);
}

QScreen *ScreenAccess::screenWithId(int id) const
{
    return m_ids.key(id, nullptr);
}

} // namespace ostrivan
