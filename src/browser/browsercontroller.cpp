#include "browsercontroller.h"

#include "async.h"

#include <QCoreApplication>

namespace ostrivan {

void BrowserController::askToLeave(QObject *context, std::function<void(bool leave)> answered)
{
    // Later, as any answer: the caller may be inside its close event.
    QMetaObject::invokeMethod(
        context, [answered = std::move(answered)] { answered(true); }, Qt::QueuedConnection);
}

void releaseInBackground(std::unique_ptr<BrowserController> controller)
{
    if (!controller)
        return;
    BrowserController *released = controller.release();
    released->setParent(QCoreApplication::instance());
    onSettled(released->release(), released, [released](const QFuture<void> &) { released->deleteLater(); });
}

} // namespace ostrivan
