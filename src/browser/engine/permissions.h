#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <functional>

class QMessageBox;
class QWebEnginePage;

namespace ostrivan {

class TrustedOrigins;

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

// Asks the user, one prompt at a time, whether a trusted site may use a
// feature, and keeps each answer for that site until the program exits.
// Other origins, and features no till needs that could deceive staff
// (screen capture, a locked pointer), are denied without a prompt.
class PermissionBroker final : public QObject
{
    Q_OBJECT

public:
    explicit PermissionBroker(const TrustedOrigins *trusted, QObject *parent = nullptr);
    ~PermissionBroker() override;
    Q_DISABLE_COPY_MOVE(PermissionBroker)

    void request(PermissionRequest request);
    // The page withdrew its request (only older engines say so).
    void cancel(const QWebEnginePage *page, const QUrl &origin, Permission permission);

    static QString describe(Permission permission);

private:
    void promptNext();
    void answer(bool allowed);
    static QString key(const QUrl &origin, Permission permission);
    bool mayAsk(const QUrl &origin, Permission permission) const;

    const TrustedOrigins *m_trusted = nullptr;
    QHash<QString, bool> m_answers;
    std::deque<PermissionRequest> m_queue;
    QPointer<QMessageBox> m_prompt;
};

} // namespace ostrivan
