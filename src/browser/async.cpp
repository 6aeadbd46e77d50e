#include "async.h"

namespace ostrivan {

std::optional<QString> failureText(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    if (future.isCanceled())
        return QStringLiteral("Cancelled: the operation was abandoned before it completed");
    return std::nullopt;
}

QFuture<void> succeededFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

QFuture<void> failedFuture(std::exception_ptr error)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return promise.future();
}

SharedPromise startedPromise()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

} // namespace ostrivan
