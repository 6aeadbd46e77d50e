#include "windowplacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace ostrivan {

namespace {

// Until a window is shown its frame is unknown: room for a title bar and
// borders as desktop window managers draw them (GNOME's and Windows' title
// bars are the tallest, about 40 px at normal scale).
constexpr QSize kFrameAllowance(16, 48);

QRect availableArea(const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void placeNewWindow(QWidget *window, const QSize &wanted, const QScreen *screen)
{
    const QRect available = availableArea(screen);
    if (available.isEmpty()) {
        window->resize(wanted);
        return;
    }
    const QSize withFrame = wanted + kFrameAllowance;
    if (withFrame.width() > available.width() || withFrame.height() > available.height()) {
        window->setGeometry(available);
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, wanted, available));
}

void resizeWithinScreen(QWidget *window, const QSize &wanted)
{
    const QRect available = availableArea(window->screen());
    if (available.isEmpty()) {
        window->resize(wanted);
        return;
    }
    // The frame the window manager has put around the window, once it has.
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize size = wanted.boundedTo(available.size() - frame);
    window->resize(size);
    // Back inside the area where the larger size would cross its edge.
    QRect outer(window->frameGeometry().topLeft(), size + frame);
    outer.moveRight(std::min(outer.right(), available.right()));
    outer.moveBottom(std::min(outer.bottom(), available.bottom()));
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    if (outer.topLeft() != window->frameGeometry().topLeft())
        window->move(outer.topLeft());
}

} // namespace ostrivan
