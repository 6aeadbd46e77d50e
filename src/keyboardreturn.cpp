#include "keyboardreturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ostrivan {

namespace {

// The window a dialog that goes was over (a chooser, a question, a prompt).
// Only dialogs: the page's own windows, and the window it fills the screen
// with, come and go as the engine says.
QWidget *windowUnder(const QWidget *gone)
{
    if (!qobject_cast<const QDialog *>(gone))
        return nullptr;
    QWidget *parent = gone->parentWidget();
    return parent ? parent->window() : nullptr;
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
