#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>

#include <optional>

class QScreen;

namespace ostrivan {

class PermissionBroker;
class TrustedOrigins;
class WebPage;

// The till's screens for the trusted origins' pages (the Window Management
// API): which screens there are, windows placed on any of them, and full
// screen on the chosen one, for a site that staff have let manage windows
// on all the displays. Other origins get none of it.
class ScreenAccess final : public QObject
{
    Q_OBJECT

public:
    ScreenAccess(const TrustedOrigins *trusted, PermissionBroker *permissions, QObject *parent = nullptr);
    ~ScreenAccess() override;
    Q_DISABLE_COPY_MOVE(ScreenAccess)

    // Gives the page window.getScreenDetails(), for its trusted documents.
    void attach(WebPage *page);

    // The place that the window opener has just opened asked for (its
    // position on the desktop and the size of its page), when opener may
    // place windows on any screen.
    std::optional<QRect> placementFor(WebPage *opener) const;

    const TrustedOrigins *trusted() const { return m_trusted; }
    PermissionBroker *permissions() const { return m_permissions; }

    // The screens as pages see them, and each one's number for the run.
    QList<QScreen *> screens() const;
    int idOf(QScreen *screen);
    QScreen *screenWithId(int id) const;

Q_SIGNALS:
    // A screen came or went, or changed its size, place or scale.
    void screensChanged();

private:
    void watch(QScreen *screen);

    const TrustedOrigins *m_trusted;
    PermissionBroker *m_permissions;
    QHash<QScreen *, int> m_ids;
    int m_nextId = 1;
};

} // namespace ostrivan
