#pragma once

#include "permission.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <optional>

class QMessageBox;
class QWebEnginePage;

namespace ostrivan {

class TrustedOrigins;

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

    // What the user answered for the site, if they have: a site the
    // program never asks for it is refused.
    std::optional<bool> answerFor(const QUrl &origin, Permission permission) const;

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
