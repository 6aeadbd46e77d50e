#include "popupwindow.h"

#include "enginecompat.h"
#include "navigation/navigationpolicy.h"
#include "navigation/trustedorigins.h"
#include "noticebar.h"
#include "page/pageframe.h"
#include "page/pageleave.h"
#include "page/webpage.h"
#include "print/printrouter.h"
#include "screens/screenplacement.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWindow>

namespace ostrivan {

namespace {
constexpr QSize kDefaultSize(900, 700);
// How far a popup moves from another at its place: about a title bar's
// height, so that the title of the one below still shows.
constexpr int kCascadeStep = 28;
} // namespace

PopupWindow::PopupWindow(std::unique_ptr<WebPage> page, const QRect &requested, const std::optional<QRect> &placed,
    const QString &openerOrigin, const Printers &printers, const QScreen *screen)
    : m_page(std::move(page))
    , m_leave(std::make_unique<PageLeave>(m_page.get()))
    , m_openerOrigin(openerOrigin)
{
    // A window of the till's, as a dialog is (see showOver); with the
    // buttons of a window all the same.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // A popup lives with the till: closing the main window ends the program
    // whatever popups are open.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Where the popup is, always in sight: its address bar, read only.
    m_bar = new NoticeBar(QStringLiteral("popupBar"), NoticeBar::Tone::Plain, tr("Close"), this);
    m_origin = new QLabel;
    m_origin->setObjectName(QStringLiteral("origin"));
    m_origin->setTextFormat(Qt::PlainText);
    m_origin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bar->addWidget(m_origin, 1);
    connect(m_bar, &NoticeBar::closeRequested, this, &QWidget::close);

    m_frame = new PageFrame(m_page.get(), printers, this);
    m_content = new QStackedLayout;
    if (m_page->isEmptyWindow() && !drawsEmptyWindowsSafely()) {
        // Held back, with a plain page in its place, until the window has
        // a page of its own to draw.
        auto *placeholder = new QWidget(this);
        placeholder->setBackgroundRole(QPalette::Base);
        placeholder->setAutoFillBackground(true);
        m_content->addWidget(placeholder);
        connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this] {
            if (!isEmptyDocument(m_page->url()))
                showPage();
        });
    }
    m_content->addWidget(m_frame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addLayout(m_content, 1);
    showOrigin(m_page->url());
    const QSize size = requested.isEmpty() ? kDefaultSize : requested.size();
    m_placedByPage = placed.has_value();
    if (placed) {
        // A size the page did not name is the one the window would have.
        placeOnDesktop({placed->topLeft(),
            QSize(placed->width() > 0 ? placed->width() : size.width(),
                placed->height() > 0 ? placed->height() : size.height())});
    } else {
        placeNewWindow(this, windowSizeFor(size), screen);
    }
    // A page full screen (a customer display) shows the page alone.
    connect(m_frame, &PageFrame::pageFullScreenChanged, m_bar, [this](bool on) { m_bar->setVisible(!on); });

    connect(m_page.get(), &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_page.get(), &QWebEnginePage::urlChanged, this, &PopupWindow::showOrigin);
    // The page closes its window itself (window.close()), or has run its
    // unload handlers after saying it may be left.
    connect(m_page.get(), &QWebEnginePage::windowCloseRequested, this, [this] {
        m_mayClose = true;
        close();
    });
    connect(m_page.get(), &WebPage::emptyWindowSentAway, this, &PopupWindow::closeIfNothingWritten);
    connect(m_page.get(), &QWebEnginePage::geometryChangeRequested, this, [this](const QRect &geometry) {
        if (!geometry.isEmpty())
            resizeWithinScreen(this, windowSizeFor(geometry.size()));
    });
}

PopupWindow::~PopupWindow()
{
    m_leave.reset();
    // The view must let go of the page before the page goes.
    delete m_frame;
    m_page.reset();
}

void PopupWindow::askToClose(std::function<void(bool closed)> answered)
{
    if (m_mayClose) {
        close();
        answered(true);
        return;
    }
    m_asking = true;
    m_leave->ask([window = QPointer<PopupWindow>(this), answered = std::move(answered)](bool leave) {
        if (window) {
            window->m_asking = false;
            if (leave) {
                window->m_mayClose = true;
                window->close();
            }
        }
        answered(leave);
    });
}

void PopupWindow::closeEvent(QCloseEvent *event)
{
    if (m_mayClose) {
        event->accept();
        return;
    }
    // Staff closed it: its page is asked first, as a browser asks before a
    // tab with unsaved work closes.
    event->ignore();
    if (!m_asking)
        askToClose([](bool) {});
}

QWebEnginePage *PopupWindow::page() const
{
    return m_page.get();
}

void PopupWindow::showOver(QWidget *opener, const QList<QWidget *> &others)
{
    if (!m_placedByPage && !(windowState() & Qt::WindowMaximized)) {
        QList<QRect> taken;
        for (const QWidget *other : others) {
            if (other != this && other->isVisible())
                taken.append(other->geometry());
        }
        const QRect area = screen() ? screen()->availableGeometry() : QRect();
        setGeometry(cascade(geometry(), taken, area, kCascadeStep));
    }
    // A window for the page of another: window managers keep it in front of
    // that one (a click into the till does not bury it) and give it the
    // keyboard, as they do a dialog.
    if (opener && opener->window()->windowHandle()) {
        create();
        windowHandle()->setTransientParent(opener->window()->windowHandle());
    }
    show();
    raise();
    // Without a window manager nobody else gives it the keyboard.
    activateWindow();
}

QSize PopupWindow::windowSizeFor(const QSize &pageSize) const
{
    // The page asked for the size of its own area; the bar comes on top.
    return {pageSize.width(), pageSize.height() + m_bar->sizeHint().height()};
}

void PopupWindow::placeOnDesktop(const QRect &placed)
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QRect window = placeOnScreens(QRect(placed.topLeft(), windowSizeFor(placed.size())), areas);
    resize(window.size());
    move(window.topLeft());
}

void PopupWindow::showOrigin(const QUrl &url)
{
    // An empty document is its opener's until the window goes elsewhere.
    m_origin->setText(url.isEmpty() || url.scheme() == u"about" ? m_openerOrigin : TrustedOrigins::originOf(url));
}

void PopupWindow::showPage()
{
    m_content->setCurrentWidget(m_frame);
}

void PopupWindow::closeIfNothingWritten()
{
    // The opener may have written into the window before sending it away;
    // what it wrote stays. The check runs apart from the page's scripts.
    m_page->runJavaScript(QStringLiteral("!document.body || document.body.childNodes.length === 0"),
        QWebEngineScript::ApplicationWorld, [window = QPointer<PopupWindow>(this)](const QVariant &nothing) {
            if (window && nothing.toBool())
                window->close();
        });
}

} // namespace ostrivan
