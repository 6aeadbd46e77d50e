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
// feature, and keeps each answer for that site: Allow and Deny in a file
// of the profile, across restarts (staff answer a question once), a prompt
// closed without either until the program exits. Other origins, and
// features no till needs that could deceive staff (screen capture, a
// locked pointer), are denied without a prompt.
class PermissionBroker final : public QObject
{
    Q_OBJECT

public:
    // file: where answers are kept across restarts; empty: for the run only.
    // Answers kept there for origins that no longer have the till's powers
    // are not used.
    explicit PermissionBroker(const TrustedOrigins *trusted, QString file = {}, QObject *parent = nullptr);
    ~PermissionBroker() override;
    Q_DISABLE_COPY_MOVE(PermissionBroker)

    void request(PermissionRequest request);
    // The page withdrew its request (only older engines say so).
    void cancel(const QWebEnginePage *page, const QUrl &origin, Permission permission);

    static QString describe(Permission permission);

    // What the user answered for the site, if they have: a site the
    // program never asks for it is refused.
    std::optional<bool> answerFor(const QUrl &origin, Permission permission) const;
    struct KeptAnswer
    {
        QUrl origin;
        Permission permission = Permission::Other;
        bool allowed = false;
    };
    // The answers kept from earlier runs, for the origins that have the
    // till's powers in this build.
    const QList<KeptAnswer> &keptAnswers() const { return m_loaded; }

private:
    void promptNext();
    // kept: staff chose Allow or Deny, rather than closing the prompt.
    void answer(bool allowed, bool kept);
    void load();
    void save() const;
    static QString key(const QUrl &origin, Permission permission);
    bool mayAsk(const QUrl &origin, Permission permission) const;

    const TrustedOrigins *m_trusted = nullptr;
    QHash<QString, bool> m_answers;
    QList<KeptAnswer> m_loaded;
    QString m_file;
    // What the file holds: origin -> {feature: allowed}.
    QHash<QString, QHash<QString, bool>> m_kept;
    std::deque<PermissionRequest> m_queue;
    QPointer<QMessageBox> m_prompt;
};

} // namespace ostrivan
