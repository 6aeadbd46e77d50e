#include "notificationtoast.h"

#include "navigation/trustedorigins.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNotification>

#include <chrono>

namespace ostrivan {

namespace {
using namespace std::chrono_literals;
// A notification stays a while in the screen's corner, as a desktop's do,
// and is as wide as theirs.
constexpr auto kShownFor = 8s;
constexpr int kMargin = 16;
constexpr int kWidth = 340;
} // namespace

NotificationToast::NotificationToast()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("notification"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    // Whose message it is, so that no page passes one off as the system's.
    m_origin = new QLabel(this);
    m_origin->setTextFormat(Qt::PlainText);
    m_origin->setForegroundRole(QPalette::PlaceholderText);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_origin);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    setFixedWidth(kWidth);
}

NotificationToast::~NotificationToast() = default;

void NotificationToast::present(std::unique_ptr<QWebEngineNotification> notification)
{
    dismiss();
    m_notification = std::move(notification);
    m_origin->setText(
        tr("%1 — from %2")
            .arg(QGuiApplication::applicationDisplayName(), TrustedOrigins::originOf(m_notification->origin())));
    m_title->setText(m_notification->title());
    m_message->setText(m_notification->message());
    connect(m_notification.get(), &QWebEngineNotification::closed, this, [this] {
        m_notification.reset();
        hide();
    });
    adjustSize();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    move(available.right() - width() - kMargin, available.bottom() - height() - kMargin);
    show();
    m_notification->show();
    QTimer::singleShot(kShownFor, this, [this, shown = m_notification.get()] {
        if (m_notification.get() == shown)
            dismiss();
    });
}

void NotificationToast::mousePressEvent(QMouseEvent *)
{
    if (m_notification)
        m_notification->click();
    dismiss();
}

void NotificationToast::dismiss()
{
    if (m_notification) {
        m_notification->disconnect(this);
        m_notification->close();
        m_notification.reset();
    }
    hide();
}

} // namespace ostrivan
