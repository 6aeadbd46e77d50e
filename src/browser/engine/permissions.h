#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <deque>

class QMessageBox;

namespace ostrivan {

// Asks the user, one prompt at a time, whether a site may use a feature, and
// keeps each answer for that site until the program exits.
class PermissionBroker final : public QObject
{
    Q_OBJECT

public:
    explicit PermissionBroker(QObject *parent = nullptr);
    ~PermissionBroker() override;
    Q_DISABLE_COPY_MOVE(PermissionBroker)

    void request(QWebEnginePage *page, const QUrl &origin, QWebEnginePage::Feature feature);
    void cancel(QWebEnginePage *page, const QUrl &origin, QWebEnginePage::Feature feature);

    static QString describe(QWebEnginePage::Feature feature);

private:
    struct Request
    {
        QPointer<QWebEnginePage> page;
        QUrl origin;
        QWebEnginePage::Feature feature;
    };

    void promptNext();
    void answer(bool allowed);
    static QString key(const QUrl &origin, QWebEnginePage::Feature feature);

    QHash<QString, bool> m_answers;
    std::deque<Request> m_queue;
    QPointer<QMessageBox> m_prompt;
};

} // namespace ostrivan
