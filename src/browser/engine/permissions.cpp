#include "permissions.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineView>

namespace ostrivan {

namespace {

QWebEnginePage::PermissionPolicy policy(bool allowed)
{
    return allowed ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser;
}

// Whether the page that asked is still showing the site that asked.
bool stillAsking(const QWebEnginePage *page, const QUrl &origin)
{
    if (!page)
        return false;
    const QUrl shown = page->url();
    return shown.scheme() == origin.scheme() && shown.host() == origin.host() && shown.port() == origin.port();
}

} // namespace

PermissionBroker::PermissionBroker(QObject *parent)
    : QObject(parent)
{
}

PermissionBroker::~PermissionBroker()
{
    delete m_prompt;
}

QString PermissionBroker::key(const QUrl &origin, QWebEnginePage::Feature feature)
{
    return origin.toString(QUrl::StripTrailingSlash) + u'|' + QString::number(int(feature));
}

QString PermissionBroker::describe(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Notifications:
        return tr("show notifications");
    case QWebEnginePage::Geolocation:
        return tr("know your location");
    case QWebEnginePage::MediaAudioCapture:
        return tr("use your microphone");
    case QWebEnginePage::MediaVideoCapture:
        return tr("use your camera");
    case QWebEnginePage::MediaAudioVideoCapture:
        return tr("use your camera and microphone");
    case QWebEnginePage::MouseLock:
        return tr("lock your mouse pointer");
    case QWebEnginePage::DesktopVideoCapture:
        return tr("see your screen");
    case QWebEnginePage::DesktopAudioVideoCapture:
        return tr("see your screen and hear its sound");
    }
    return tr("use a feature of this computer");
}

void PermissionBroker::request(QWebEnginePage *page, const QUrl &origin, QWebEnginePage::Feature feature)
{
    const auto known = m_answers.constFind(key(origin, feature));
    if (known != m_answers.cend()) {
        page->setFeaturePermission(origin, feature, policy(*known));
        return;
    }
    m_queue.push_back({page, origin, feature});
    if (!m_prompt)
        promptNext();
}

void PermissionBroker::cancel(QWebEnginePage *page, const QUrl &origin, QWebEnginePage::Feature feature)
{
    const bool current = !m_queue.empty() && m_prompt && m_queue.front().page == page
        && m_queue.front().origin == origin && m_queue.front().feature == feature;
    std::erase_if(m_queue, [&](const Request &queued) {
        return queued.page == page && queued.origin == origin && queued.feature == feature;
    });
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
        const Request &next = m_queue.front();
        if (!next.page) {
            m_queue.pop_front();
            continue;
        }
        const auto known = m_answers.constFind(key(next.origin, next.feature));
        if (known != m_answers.cend() || !stillAsking(next.page, next.origin)) {
            // Answered meanwhile, or asked by a page that has moved on: a
            // page that has gone away is denied without a prompt.
            const bool allowed = known != m_answers.cend() && *known;
            next.page->setFeaturePermission(next.origin, next.feature, policy(allowed));
            m_queue.pop_front();
            continue;
        }
        break;
    }
    if (m_queue.empty())
        return;

    const Request &next = m_queue.front();
    QWidget *parent = nullptr;
    if (auto *view = qobject_cast<QWebEngineView *>(QWebEngineView::forPage(next.page)))
        parent = view->window();
    auto *prompt = new QMessageBox(QMessageBox::Question, tr("Permission request"),
        tr("%1 wants to %2.").arg(next.origin.host(), describe(next.feature)), QMessageBox::NoButton, parent);
    prompt->setTextFormat(Qt::PlainText);
    QPushButton *allow = prompt->addButton(tr("&Allow"), QMessageBox::AcceptRole);
    prompt->addButton(tr("&Deny"), QMessageBox::RejectRole);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(prompt, &QMessageBox::finished, this, [this, prompt, allow] { answer(prompt->clickedButton() == allow); });
    m_prompt = prompt;
    prompt->open();
}

void PermissionBroker::answer(bool allowed)
{
    if (m_queue.empty())
        return;
    const Request answered = m_queue.front();
    m_queue.pop_front();
    m_answers.insert(key(answered.origin, answered.feature), allowed);
    if (answered.page)
        answered.page->setFeaturePermission(answered.origin, answered.feature, policy(allowed));
    m_prompt = nullptr;
    promptNext();
}

} // namespace ostrivan
