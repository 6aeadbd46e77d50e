#include "popupwindow.h"

#include "pageframe.h"
#include "trustedorigins.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace ostrivan {

namespace {
constexpr QSize kDefaultSize(900, 700);
} // namespace

PopupWindow::PopupWindow(std::unique_ptr<QWebEnginePage> page, const QRect &requested, DirectPrinter *directPrinter)
    : m_page(std::move(page))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A popup lives with the till: closing the main window ends the program
    // whatever popups are open.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Where the popup is, always in sight: its address bar, read only.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("popupBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 2, 4, 2);
    m_origin = new QLabel(bar);
    m_origin->setObjectName(QStringLiteral("origin"));
    m_origin->setTextFormat(Qt::PlainText);
    m_origin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    barLayout->addWidget(m_origin, 1);
    auto *close = new QToolButton(bar);
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(tr("Close"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    barLayout->addWidget(close);

    m_frame = new PageFrame(m_page.get(), directPrinter, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_frame, 1);
    resizeTo(requested.isEmpty() ? kDefaultSize : requested.size());

    connect(m_page.get(), &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_page.get(), &QWebEnginePage::urlChanged, this, &PopupWindow::showOrigin);
    connect(m_page.get(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(m_page.get(), &QWebEnginePage::geometryChangeRequested, this, [this](const QRect &geometry) {
        if (!geometry.isEmpty())
            resizeTo(geometry.size());
    });
}

PopupWindow::~PopupWindow()
{
    // The view must let go of the page before the page goes.
    delete m_frame;
    m_page.reset();
}

void PopupWindow::resizeTo(const QSize &pageSize)
{
    // The page asked for the size of its own area; the bar comes on top.
    const QSize wanted(pageSize.width(), pageSize.height() + m_origin->sizeHint().height() + 4);
    resize(wanted.boundedTo(screen()->availableGeometry().size()));
}

void PopupWindow::showOrigin(const QUrl &url)
{
    m_origin->setText(url.isEmpty() || url.scheme() == u"about" ? QString() : TrustedOrigins::originOf(url));
}

} // namespace ostrivan
