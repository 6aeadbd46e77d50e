#include "permissionbroker.h"

#include "keptorigins.h"
#include "logging.h"
#include "navigation/trustedorigins.h"
#include "page/shownaddress.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace ostrivan {

namespace {

// Whether the page that asked is still showing the site that asked.
bool stillAsking(const QWebEnginePage *page, const QUrl &origin)
{
    if (!page)
        return false;
    const QUrl shown = shownAddress(page);
    return shown.scheme() == origin.scheme() && shown.host() == origin.host() && shown.port() == origin.port();
}

// The name a feature is kept under in the file; none for those never
// asked about.
QString storedName(Permission permission)
{
    switch (permission) {
    case Permission::Notifications:
        return QStringLiteral("notifications");
    case Permission::Geolocation:
        return QStringLiteral("geolocation");
    case Permission::Microphone:
        return QStringLiteral("microphone");
    case Permission::Camera:
        return QStringLiteral("camera");
    case Permission::CameraAndMicrophone:
        return QStringLiteral("camera-and-microphone");
    case Permission::Clipboard:
        return QStringLiteral("clipboard");
    case Permission::LocalFonts:
        return QStringLiteral("local-fonts");
    case Permission::WindowManagement:
        return QStringLiteral("window-management");
    case Permission::MouseLock:
    case Permission::ScreenCapture:
    case Permission::ScreenAndAudioCapture:
    case Permission::Other:
        break;
    }
    return {};
}

constexpr Permission kKept[]
    = {Permission::Notifications, Permission::Geolocation, Permission::Microphone, Permission::Camera,
        Permission::CameraAndMicrophone, Permission::Clipboard, Permission::LocalFonts, Permission::WindowManagement};

} // namespace

PermissionBroker::PermissionBroker(const TrustedOrigins *trusted, QString file, QObject *parent)
    : QObject(parent)
    , m_trusted(trusted)
    , m_file(std::move(file))
{
    load();
}

void PermissionBroker::load()
{
    if (m_file.isEmpty())
        return;
    const QJsonObject origins = readKeptOrigins(m_file);
    for (auto origin = origins.constBegin(); origin != origins.constEnd(); ++origin) {
        const QUrl url(origin.key());
        // Kept as written, so that a build that lists the origin again finds
        // the answers; used only while it has the till's powers.
        const bool used = m_trusted && m_trusted->hasPowers(url) && TrustedOrigins::originOf(url) == origin.key();
        const QJsonObject features = origin.value().toObject();
        for (const Permission permission : kKept) {
            const QJsonValue allowed = features.value(storedName(permission));
            if (!allowed.isBool())
                continue;
            m_kept[origin.key()].insert(storedName(permission), allowed.toBool());
            if (used) {
                m_answers.insert(key(url, permission), allowed.toBool());
                m_loaded.append({url, permission, allowed.toBool()});
            }
        }
    }
}

void PermissionBroker::save() const
{
    QJsonObject origins;
    for (auto origin = m_kept.constBegin(); origin != m_kept.constEnd(); ++origin) {
        QJsonObject features;
        for (auto feature = origin->constBegin(); feature != origin->constEnd(); ++feature)
            features.insert(feature.key(), feature.value());
        origins.insert(origin.key(), features);
    }
    QString error;
    if (!writeKeptOrigins(m_file, origins, &error))
        qCWarning(lcEngine, "Could not keep the answers to permission prompts in %s: %s", qUtf8Printable(m_file),
            qUtf8Printable(error));
}

bool PermissionBroker::mayAsk(const QUrl &origin, Permission permission) const
{
    switch (permission) {
    case Permission::MouseLock:
    case Permission::ScreenCapture:
    case Permission::ScreenAndAudioCapture:
        return false;
    default:
        return m_trusted && m_trusted->hasPowers(origin);
    }
}

PermissionBroker::~PermissionBroker()
{
    if (m_prompt) {
        m_prompt->disconnect(this);
        delete m_prompt;
    }
}

QString PermissionBroker::key(const QUrl &origin, Permission permission)
{
    // The engine names an origin with a path ("https://shop.example/"); the
    // file without one.
    return TrustedOrigins::originOf(origin) + u'|' + QString::number(int(permission));
}

QString PermissionBroker::describe(Permission permission)
{
    switch (permission) {
    case Permission::Notifications:
        return tr("show notifications");
    case Permission::Geolocation:
        return tr("know your location");
    case Permission::Microphone:
        return tr("use your microphone");
    case Permission::Camera:
        return tr("use your camera");
    case Permission::CameraAndMicrophone:
        return tr("use your camera and microphone");
    case Permission::MouseLock:
        return tr("lock your mouse pointer");
    case Permission::ScreenCapture:
        return tr("see your screen");
    case Permission::ScreenAndAudioCapture:
        return tr("see your screen and hear its sound");
    case Permission::Clipboard:
        return tr("read and change your clipboard");
    case Permission::LocalFonts:
        return tr("see the fonts installed on this computer");
    case Permission::WindowManagement:
        return tr("manage windows on all your displays");
    case Permission::Other:
        break;
    }
    return tr("use a feature of this computer");
}

std::optional<bool> PermissionBroker::answerFor(const QUrl &origin, Permission permission) const
{
    if (!mayAsk(origin, permission))
        return false;
    const auto known = m_answers.constFind(key(origin, permission));
    return known == m_answers.cend() ? std::nullopt : std::optional<bool>(*known);
}

void PermissionBroker::request(PermissionRequest request)
{
    if (!mayAsk(request.origin, request.permission)) {
        request.answer(false);
        return;
    }
    const auto known = m_answers.constFind(key(request.origin, request.permission));
    if (known != m_answers.cend()) {
        request.answer(*known);
        return;
    }
    m_queue.push_back(std::move(request));
    if (!m_prompt)
        promptNext();
}

void PermissionBroker::cancel(const QWebEnginePage *page, const QUrl &origin, Permission permission)
{
    const auto matches = [&](const PermissionRequest &queued) {
        return queued.page == page && queued.origin == origin && queued.permission == permission;
    };
    const bool current = !m_queue.empty() && m_prompt && matches(m_queue.front());
    std::erase_if(m_queue, matches);
    if (current) {
        // The page withdrew the request: the prompt goes without an answer.
        m_prompt->disconnect(this);
        m_prompt->close();
        m_prompt->deleteLater();
        promptNext();
    }
}

void PermissionBroker::promptNext()
{
    while (!m_queue.empty()) {
        const PermissionRequest &next = m_queue.front();
        if (!next.page) {
            m_queue.pop_front();
            continue;
        }
        const auto known = m_answers.constFind(key(next.origin, next.permission));
        if (known != m_answers.cend() || !stillAsking(next.page, next.origin)) {
            // Answered meanwhile, or asked by a page that has moved on: a
            // page that has gone away is denied without a prompt.
            const bool allowed = known != m_answers.cend() && *known;
            next.answer(allowed);
            m_queue.pop_front();
            continue;
        }
        break;
    }
    if (m_queue.empty())
        return;

    const PermissionRequest &next = m_queue.front();
    QWidget *parent = nullptr;
    if (auto *view = qobject_cast<QWebEngineView *>(QWebEngineView::forPage(next.page)))
        parent = view->window();
    auto *prompt = new QMessageBox(QMessageBox::Question, tr("Permission request"),
        tr("%1 wants to %2.").arg(TrustedOrigins::originOf(next.origin), describe(next.permission)),
        QMessageBox::NoButton, parent);
    prompt->setTextFormat(Qt::PlainText);
    QPushButton *allow = prompt->addButton(tr("&Allow"), QMessageBox::AcceptRole);
    QPushButton *deny = prompt->addButton(tr("&Deny"), QMessageBox::RejectRole);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    connect(prompt, &QMessageBox::finished, this, [this, prompt, allow, deny, answered] {
        *answered = true;
        const QAbstractButton *clicked = prompt->clickedButton();
        answer(clicked == allow, clicked == allow || clicked == deny);
    });
    // The prompt went with its window (a popup staff closed): the page
    // asked in vain, and nothing is kept, as nobody answered.
    connect(prompt, &QObject::destroyed, this, [this, answered] {
        if (*answered)
            return;
        m_prompt = nullptr;
        if (m_queue.empty())
            return;
        const PermissionRequest unanswered = m_queue.front();
        m_queue.pop_front();
        if (unanswered.page)
            unanswered.answer(false);
        QTimer::singleShot(0, this, &PermissionBroker::promptNext);
    });
    m_prompt = prompt;
    // Not modal: the window it sits on keeps its close button, and staff
    // their till, as Chrome's prompts leave the page usable.
    prompt->setWindowModality(Qt::NonModal);
    prompt->show();
    prompt->raise();
    prompt->activateWindow();
}

void PermissionBroker::answer(bool allowed, bool kept)
{
    if (m_queue.empty())
        return;
    const PermissionRequest answered = m_queue.front();
    m_queue.pop_front();
    m_answers.insert(key(answered.origin, answered.permission), allowed);
    const QString name = storedName(answered.permission);
    if (kept && !m_file.isEmpty() && !name.isEmpty()) {
        m_kept[TrustedOrigins::originOf(answered.origin)].insert(name, allowed);
        save();
    }
    if (answered.page)
        answered.answer(allowed);
    m_prompt = nullptr;
    promptNext();
}

} // namespace ostrivan
