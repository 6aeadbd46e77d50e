#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace ostrivan {

// One running program per user. Two processes on one browser profile would
// fight over its databases (its cookies and local storage), so a second
// launch asks the running one to show its window and then exits.
//
// The request is a file left in a folder only the user may enter, which the
// running program watches: QtCore alone, so that the program's start does not
// wait for Qt Network and the many libraries it brings.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // folder: a per-user folder for the lock; key: names the program. A
    // folder that is not the user's alone (another user's, a link, open to
    // others) is not used: the program then runs without the check.
    SingleInstance(const QString &folder, const QString &key);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // True if this process is the one that runs; otherwise the running one
    // has been asked to show itself, or could not be reached.
    bool isPrimary() const { return m_primary; }

    // Called in the running program whenever another launch asks for it.
    void onActivationRequest(std::function<void()> activate);

private:
    class Lock;

    void listen();
    // Takes the requests waiting; true if there were any.
    bool takeRequests() const;
    void askRunningToActivate() const;

    // None when the folder is not the user's alone.
    std::unique_ptr<Lock> m_lock;
    QString m_requests;
    bool m_primary = false;
    QFileSystemWatcher *m_watcher = nullptr;
    std::function<void()> m_activate;
};

} // namespace ostrivan
