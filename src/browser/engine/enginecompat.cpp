#include "enginecompat.h"

#include "page/shownaddress.h"
#include "permissions/permissionbroker.h"

#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#include <QWebEnginePermission>
#define OSTRIVAN_PERMISSION_OBJECTS 1
#endif

namespace ostrivan {

namespace {

#if defined(OSTRIVAN_PERMISSION_OBJECTS)
Permission permissionOf(QWebEnginePermission::PermissionType type)
{
    using Type = QWebEnginePermission::PermissionType;
    switch (type) {
    case Type::Notifications:
        return Permission::Notifications;
    case Type::Geolocation:
        return Permission::Geolocation;
    case Type::MediaAudioCapture:
        return Permission::Microphone;
    case Type::MediaVideoCapture:
        return Permission::Camera;
    case Type::MediaAudioVideoCapture:
        return Permission::CameraAndMicrophone;
    case Type::MouseLock:
        return Permission::MouseLock;
    case Type::DesktopVideoCapture:
        return Permission::ScreenCapture;
    case Type::DesktopAudioVideoCapture:
        return Permission::ScreenAndAudioCapture;
    case Type::ClipboardReadWrite:
        return Permission::Clipboard;
    case Type::LocalFontsAccess:
        return Permission::LocalFonts;
    case Type::Unsupported:
        break;
    }
    return Permission::Other;
}
#else
Permission permissionOf(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Notifications:
        return Permission::Notifications;
    case QWebEnginePage::Geolocation:
        return Permission::Geolocation;
    case QWebEnginePage::MediaAudioCapture:
        return Permission::Microphone;
    case QWebEnginePage::MediaVideoCapture:
        return Permission::Camera;
    case QWebEnginePage::MediaAudioVideoCapture:
        return Permission::CameraAndMicrophone;
    case QWebEnginePage::MouseLock:
        return Permission::MouseLock;
    case QWebEnginePage::DesktopVideoCapture:
        return Permission::ScreenCapture;
    case QWebEnginePage::DesktopAudioVideoCapture:
        return Permission::ScreenAndAudioCapture;
    }
    return Permission::Other;
}
#endif

} // namespace

void routePermissionRequests(QWebEnginePage *page, PermissionBroker *broker)
{
#if defined(OSTRIVAN_PERMISSION_OBJECTS)
    QObject::connect(page, &QWebEnginePage::permissionRequested, page, [page, broker](QWebEnginePermission asked) {
        if (asked.permissionType() == QWebEnginePermission::PermissionType::Unsupported) {
            asked.deny();
            return;
        }
        broker->request({
            .page = page,
            .origin = asked.origin(),
            .permission = permissionOf(asked.permissionType()),
            .answer = [asked](bool allowed) { allowed ? asked.grant() : asked.deny(); },
        });
    });
    // Newer engines never say that a request was withdrawn: the broker finds
    // out when the page has gone or moved on.
#else
    using Feature = QWebEnginePage::Feature;
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page, [page, broker](const QUrl &origin, Feature feature) {
            broker->request({
                .page = page,
                .origin = origin,
                .permission = permissionOf(feature),
                .answer =
                    [page = QPointer<QWebEnginePage>(page), origin, feature](bool allowed) {
                        if (page) {
                            page->setFeaturePermission(origin, feature,
                                allowed ? QWebEnginePage::PermissionGrantedByUser
                                        : QWebEnginePage::PermissionDeniedByUser);
                        }
                    },
            });
        });
    QObject::connect(page, &QWebEnginePage::featurePermissionRequestCanceled, page,
        [page, broker](const QUrl &origin, Feature feature) { broker->cancel(page, origin, permissionOf(feature)); });
#endif
}

void keepPermissionsForTheRun(QWebEngineProfile *profile)
{
#if defined(OSTRIVAN_PERMISSION_OBJECTS)
    // Only what the program answered is kept: every other request still
    // comes to it.
    profile->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory);
#else
    Q_UNUSED(profile); // this engine keeps the answers for the run
#endif
}

void tellEngineKeptAnswers(QWebEngineProfile *profile, QWebEnginePage *page, const PermissionBroker *broker)
{
#if defined(OSTRIVAN_PERMISSION_OBJECTS)
    Q_UNUSED(page);
    using Type = QWebEnginePermission::PermissionType;
    constexpr Type kTypes[] = {Type::Notifications, Type::Geolocation, Type::MediaAudioCapture, Type::MediaVideoCapture,
        Type::MediaAudioVideoCapture, Type::ClipboardReadWrite, Type::LocalFontsAccess};
    for (const PermissionBroker::KeptAnswer &kept : broker->keptAnswers()) {
        for (const Type type : kTypes) {
            if (permissionOf(type) != kept.permission)
                continue;
            QWebEnginePermission permission = profile->queryPermission(kept.origin, type);
            kept.allowed ? permission.grant() : permission.deny();
        }
    }
#else
    // Only these are kept by this engine's profile: the others are answered
    // request by request.
    Q_UNUSED(profile);
    constexpr QWebEnginePage::Feature kFeatures[] = {QWebEnginePage::Notifications, QWebEnginePage::Geolocation};
    for (const PermissionBroker::KeptAnswer &kept : broker->keptAnswers()) {
        for (const QWebEnginePage::Feature feature : kFeatures) {
            if (permissionOf(feature) == kept.permission)
                page->setFeaturePermission(kept.origin, feature,
                    kept.allowed ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
        }
    }
#endif
}

std::optional<std::chrono::seconds> retryAfterOf(const QWebEngineLoadingInfo &info)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Only the delay in seconds; a date there is rare and is left to the
    // program's own schedule.
    const QList<QByteArray> values = info.responseHeaders().values(QByteArrayLiteral("Retry-After"));
    if (values.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong seconds = values.constFirst().trimmed().toLongLong(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
#else
    Q_UNUSED(info);
    return std::nullopt;
#endif
}

QString beforeUnloadQuestion()
{
    // Qt WebEngine's own text, in 6.4 as in 6.8.
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

bool keepsPageScriptsWhenFramesMove()
{
    return QT_VERSION >= QT_VERSION_CHECK(6, 6, 0);
}

bool drawsEmptyWindowsSafely()
{
    return QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);
}

QStringList scriptEngineFlags()
{
    // Room for a page's data before the first full collection: without it
    // scripts ran 1.3-1.4 times as long as the bare engine's; with it as
    // fast, and a day of rebuilt views still stays within bounds.
    if (QT_VERSION >= QT_VERSION_CHECK(6, 8, 0))
        return {QStringLiteral("--optimize-for-size"), QStringLiteral("--initial-old-space-size=256")};
    return {};
}

PrintRequest printWholePage(QWebEngineView *view)
{
    return {.url = shownAddress(view->page()), .embeddedIn = {}, .anyFrame = false, .view = view};
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
namespace {

// The addresses of the frames from within to the one sought, outermost
// first; whether it was found below within.
bool framesDownTo(const QWebEngineFrame &within, const QWebEngineFrame &sought, QList<QUrl> &path)
{
    if (within == sought)
        return true;
    path.append(within.url());
    const QList<QWebEngineFrame> children = within.children();
    for (const QWebEngineFrame &child : children) {
        if (framesDownTo(child, sought, path))
            return true;
    }
    path.removeLast();
    return false;
}

} // namespace
#endif

void onPrintRequested(QWebEngineView *view, QObject *context, std::function<void(const PrintRequest &)> print)
{
    QObject::connect(view, &QWebEngineView::printRequested, context, [view, print] {
        PrintRequest request = printWholePage(view);
        request.anyFrame = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);
        print(request);
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // From 6.8 a frame's window.print() arrives here instead, with the frame
    // that asked.
    QObject::connect(
        view, &QWebEngineView::printRequestedByFrame, context, [view, print](const QWebEngineFrame &frame) {
            PrintRequest request {.url = frame.url(), .embeddedIn = {}, .anyFrame = false, .view = view};
            // A frame that is gone by now counts as inside anything.
            if (!framesDownTo(view->page()->mainFrame(), frame, request.embeddedIn))
                request.anyFrame = true;
            print(request);
        });
#endif
}

} // namespace ostrivan
