#pragma once

#include <memory>

class QOpenGLContext;
class QThread;

namespace ostrivan {

// The OpenGL context that Qt WebEngine and Qt Quick share their graphics
// with. Qt makes one while the application starts when
// Qt::AA_ShareOpenGLContexts is set, which delays the window's first frame;
// the program makes it itself when the browser starts instead.

// A context ready for sharing, made on the calling thread (where the
// platform allows, a worker's) and handed to `owner`, the thread that will
// share it. Null if the platform cannot make an OpenGL context.
std::unique_ptr<QOpenGLContext> makeShareableContext(QThread *owner);

// Makes `context` the application's shared context, as the attribute would
// have. From then on it lives as long as the process.
void shareGraphicsContext(std::unique_ptr<QOpenGLContext> context);

} // namespace ostrivan
