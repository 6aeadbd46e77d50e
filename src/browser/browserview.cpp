#include "browserview.h"

#include "browsercontroller.h"

#include <QVBoxLayout>

namespace ostrivan {

BrowserView::BrowserView(BrowserController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

BrowserView::~BrowserView()
{
    // The page widget belongs to the controller, not to this widget tree.
    if (m_page)
        m_page->setParent(nullptr);
}

void BrowserView::rebuild()
{
    if (m_page || !m_controller || !m_controller->isInitialised())
        return;
    QWidget *page = m_controller->pageWidget();
    if (!page)
        return;
    m_page = page;
    layout()->addWidget(page);
    page->show();
}

} // namespace ostrivan
