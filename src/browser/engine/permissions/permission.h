#pragma once

#include <QPointer>
#include <QUrl>

#include <functional>

class QWebEnginePage;

namespace ostrivan {

// What a site may ask for. The engine's own names for these differ between
// Qt versions; the translation lives with the other version checks.
enum class Permission {
    Notifications,
    Geolocation,
    Microphone,
    Camera,
    CameraAndMicrophone,
    MouseLock,
    ScreenCapture,
    ScreenAndAudioCapture,
    Clipboard,
    LocalFonts,
    // The till's screens, and windows placed on any of them.
    WindowManagement,
    Other,
};

// One request from a page, with the engine's way of taking the answer.
struct PermissionRequest
{
    QPointer<QWebEnginePage> page;
    QUrl origin;
    Permission permission = Permission::Other;
    std::function<void(bool allowed)> answer;
};

} // namespace ostrivan
