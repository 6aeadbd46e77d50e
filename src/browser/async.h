#pragma once

// Small helpers for the browser's asynchronous operations. An operation
// returns a QFuture<void> at once and settles it later on the thread of the
// object that made it; a failure is stored in the future as an exception.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace ostrivan {

// The failure a settled future carries, as text, or nothing when it
// succeeded. A cancelled future (its promise was dropped unfinished) counts
// as a failure too, so that no completion is ever mistaken for success.
std::optional<QString> failureText(QFuture<void> future);

QFuture<void> succeededFuture();
QFuture<void> failedFuture(std::exception_ptr error);

template<typename Error>
QFuture<void> failedFuture(Error &&error)
{
    return failedFuture(std::make_exception_ptr(std::forward<Error>(error)));
}

// Calls callback(future) on context's thread once future has settled. Nothing
// is called if context is destroyed first: the watcher is its child and dies
// with it, so a continuation never reaches a torn-down object.
template<typename Callback>
void onSettled(const QFuture<void> &future, QObject *context, Callback &&callback)
{
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, callback = std::forward<Callback>(callback)]() mutable {
            const QFuture<void> settled = watcher->future();
            watcher->deleteLater();
            callback(settled);
        });
    watcher->setFuture(future);
}

// A promise shared by the callbacks that will settle it later.
using SharedPromise = std::shared_ptr<QPromise<void>>;
SharedPromise startedPromise();

} // namespace ostrivan
