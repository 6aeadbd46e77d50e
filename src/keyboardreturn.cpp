#include "keyboardreturn.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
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
        // Only the keyboard it had: a window that goes while staff work in
        // another program takes nothing from that one.
        const bool hadKeyboard
            = gone->isWindow() && gone->windowHandle() && QGuiApplication::focusWindow() == gone->windowHandle();
        if (QWidget *over = hadKeyboard ? windowUnder(gone) : nullptr) {
            // Once the window system has said where the keyboard went: to
            // the window under, where there is a window manager.
            QTimer::singleShot(0, over, [over = QPointer<QWidget>(over)] {
                const QWindow *focus = QGuiApplication::focusWindow();
                if (over && over->isVisible() && (!focus || !focus->isVisible()))
                    over->activateWindow();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostrivan
