#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace ostrivan {

class PrintServerConnection;

// A thread of its own that talks to the print server, one task after
// another in the order they were posted, so that the user interface never
// waits for the server. A task runs there with the thread's connection and
// returns what to do with its result; that runs on the receiver's thread
// (the user interface's), unless the worker has gone by then.
class PrintServerWorker final
{
public:
    using Task = std::function<std::function<void()>(PrintServerConnection &server)>;

    explicit PrintServerWorker(QObject *receiver);
    // Nothing reaches the receiver after this, and the tasks still waiting
    // are dropped. A task under way finishes on its own, within the
    // connection's bounded waits; the program does not wait for it.
    ~PrintServerWorker();
    Q_DISABLE_COPY_MOVE(PrintServerWorker)

    void post(Task task);

private:
    struct Shared;

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace ostrivan
