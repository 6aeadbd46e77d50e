/*
 * Runs a queue of tasks on one thread, which owns the print server connection. Posting adds a task
 * and wakes the thread; the thread runs it without the lock, then sends the function it returns to
 * the receiver's event loop. The mutex guards the state that both sides share.
 */
#include "printserverworker.h"

#include "printserverconnection.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace ostrivan {

// Held by shared_ptr from both sides, so that a detached thread still has it after the worker is
// gone.
struct PrintServerWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    QObject *receiver = nullptr;
    bool stopping = false;
    bool running = false;
};

PrintServerWorker::PrintServerWorker(QObject *receiver)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = receiver;
    m_thread = std::thread([shared = m_shared] {
        PrintServerConnection server;
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&shared] { return shared->stopping || !shared->tasks.empty(); });
            if (shared->stopping)
                return;
            Task task = std::move(shared->tasks.front());
            shared->tasks.pop_front();
            shared->running = true;
            lock.unlock();
            std::function<void()> then = task(server);
            lock.lock();
            shared->running = false;
            // Checked and sent under the lock, so the destructor cannot clear the receiver in
            // between.
            if (then && shared->receiver)
                QMetaObject::invokeMethod(shared->receiver, std::move(then), Qt::QueuedConnection);
        }
    });
}

PrintServerWorker::~PrintServerWorker()
{
    bool running = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->stopping = true;
        m_shared->tasks.clear();
        // Tasks are taken and marked under one lock, so false means that the thread will next see
        // stopping and end.
        running = m_shared->running;
    }
    m_shared->wake.notify_all();
    // An idle thread ends at once; one waiting for a server that does not
    // answer is left to end on its own.
    if (running)
        m_thread.detach();
    else
        m_thread.join();
}

void PrintServerWorker::post(Task task)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->tasks.push_back(std::move(task));
    }
    m_shared->wake.notify_one();
}

} // namespace ostrivan
