#include "sharedcontext.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

// QtGui's own: sets the context that Qt::AA_ShareOpenGLContexts would have
// made while the application started, and that Qt WebEngine and Qt Quick
// read through qt_gl_global_share_context(); the attribute itself may not be
// set once the application exists, and the engine needs only the context.
// Exported by QtGui 6, and called by Qt WebEngine itself, but declared in no
// public header. The only call to it is here; a unit test fails if a Qt
// version drops or changes it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace ostrivan {

std::unique_ptr<QOpenGLContext> makeShareableContext(QThread *owner)
{
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        return nullptr;
    context->moveToThread(owner);
    return context;
}

void shareGraphicsContext(std::unique_ptr<QOpenGLContext> context)
{
    // Not deleted: the engine's renderer uses it until the process ends, and
    // its own shutdown runs after the application's last event.
    qt_gl_set_global_share_context(context.release());
}

} // namespace ostrivan
