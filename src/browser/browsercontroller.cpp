#include "browsercontroller.h"

#include "async.h"

#include <QCoreApplication>

namespace ostrivan {

void releaseInBackground(std::unique_ptr<BrowserController> controller)
{
    if (!controller)
        return;
    BrowserController *released = controller.release();
    released->setParent(QCoreApplication::instance());
    onSettled(released->release(), released, [released](const QFuture<void> &) { released->deleteLater(); });
}

} // namespace ostrivan
