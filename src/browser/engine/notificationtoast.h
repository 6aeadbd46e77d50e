#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QWebEngineNotification;

namespace ostrivan {

// Shows the web application's notifications (once the user has allowed
// them) in a small window at the corner of the screen; a click on it is a
// click on the notification.
class NotificationToast final : public QWidget
{
    Q_OBJECT

public:
    NotificationToast();
    ~NotificationToast() override;
    Q_DISABLE_COPY_MOVE(NotificationToast)

    void present(std::unique_ptr<QWebEngineNotification> notification);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void dismiss();

    std::unique_ptr<QWebEngineNotification> m_notification;
    QLabel *m_origin = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace ostrivan
