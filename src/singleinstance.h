#pragma once

#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>

class QLocalServer;

namespace ostrivan {

// One running program per user. Two processes on one browser profile would
// fight over its databases (its cookies and local storage), so a second
// launch asks the running one to show its window and then exits.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // folder: a per-user folder for the lock; key: names the program.
    SingleInstance(const QString &folder, const QString &key);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // True if this process is the one that runs; otherwise the running one
    // has been asked to show itself, or could not be reached.
    bool isPrimary() const { return m_primary; }

    // Called in the running program whenever another launch asks for it.
    void onActivationRequest(std::function<void()> activate);

private:
    void listen();
    void askRunningToActivate() const;

    QLockFile m_lock;
    QString m_serverName;
    bool m_primary = false;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_activate;
};

} // namespace ostrivan
