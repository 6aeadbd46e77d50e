#include "keyboardreturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ostrivan {

namespace {

// The window a window that goes was over: its parent's, or the one it was
// made transient for. None for menus and tooltips, which never take the
// keyboard from a window.
QWidget *windowUnder(const QWidget *gone)
{
    const Qt::WindowType type = gone->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return nullptr;
    if (QWidget *parent = gone->parentWidget())
        return parent->window();
    const QWindow *handle = gone->windowHandle();
    const QWindow *under = handle ? handle->transientParent() : nullptr;
    if (!under)
        return nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->windowHandle() == under)
            return window;
    }
    return nullptr;
}

} // namespace

bool KeyboardReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto *gone = static_cast<const QWidget *>(watched);
        if (QWidget *over = gone->isWindow() ? windowUnder(gone) : nullptr) {
            // Once the window system has said where the keyboard went: to
            // the window under, where there is a window manager.
            QTimer::singleShot(0, over, [over = QPointer<QWidget>(over)] {
                const QWidget *active = QApplication::activeWindow();
                if (over && over->isVisible() && (!active || !active->isVisible()))
                    over->activateWindow();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostrivan
