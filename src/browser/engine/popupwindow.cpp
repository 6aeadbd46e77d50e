#include "popupwindow.h"

#include "pageframe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace ostrivan {

PopupWindow::PopupWindow(std::unique_ptr<QWebEnginePage> page)
    : m_page(std::move(page))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_frame = new PageFrame(m_page.get(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    resize(QSize(900, 700).boundedTo(screen()->availableGeometry().size()));

    connect(m_page.get(), &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_page.get(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(m_page.get(), &QWebEnginePage::geometryChangeRequested, this, [this](const QRect &geometry) {
        if (!geometry.isEmpty())
            resize(geometry.size().boundedTo(screen()->availableGeometry().size()));
    });
}

PopupWindow::~PopupWindow()
{
    // The view must let go of the page before the page goes.
    delete m_frame;
    m_page.reset();
}

} // namespace ostrivan
