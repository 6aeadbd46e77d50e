#include "pageframe.h"

#include "desktop/desktophandover.h"
#include "findbar.h"
#include "keyboard/keyboardroom.h"
#include "logging.h"
#include "navigation/trustedorigins.h"
#include "noticebar.h"
#include "print/printrouter.h"
#include "recovery/hungpagebar.h"
#include "recovery/loadretrybar.h"
#include "recovery/rendererprocess.h"
#include "webpage.h"
#include "webview.h"
#include "zoom/sitezoom.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <utility>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// The zoom steps of Chromium-based browsers.
constexpr std::array kZoomSteps
    = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

// A crashed page is reloaded after this delay, at most this many times in a
// row; a page that stays up this long after loading ends the row.
constexpr auto kRecoveryDelay = 1500ms;
constexpr int kMaxRecoveryAttempts = 3;
constexpr auto kHealthyAfter = 5s;

// How long the hint naming whose page has taken the screen stays, as
// Chrome's does.
constexpr auto kFullScreenHintStays = 4s;
// How long a frame's full screen, refused, may wait for the frame's word
// that its document has the screen.
constexpr auto kRefusedFullScreenEnds = 1s;

// The longest address a refused notice shows, in characters: a line or two.
constexpr int kLongestAddressShown = 120;

// How the engine's renderer ends when its script heap is full: V8's
// out-of-memory handler ends it at once, with Chromium's out-of-memory
// exception on Windows and a breakpoint trap elsewhere. (On Linux a failed
// internal check of the engine ends it with the same trap.)
bool endedOutOfMemory(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    if (status != QWebEnginePage::CrashedTerminationStatus)
        return false;
#if defined(Q_OS_WIN)
    constexpr unsigned kOutOfMemoryException = 0xE0000008;
    return unsigned(exitCode) == kOutOfMemoryException;
#else
    return exitCode == SIGTRAP;
#endif
}

// The address in full but for passwords, shortened to fit a line or two.
QString shownAddress(const QUrl &url)
{
    const QString address = url.toDisplayString(QUrl::RemovePassword);
    return address.size() > kLongestAddressShown ? address.left(kLongestAddressShown - 1) + u'…' : address;
}

} // namespace

PageFrame::PageFrame(QWebEnginePage *page, const Printers &printers, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_view(new WebView(this))
{
    m_view->setPage(page);
    m_print = new PrintRouter(m_view, printers, this);
    m_findBar = new FindBar(page, this);
    connect(m_findBar, &FindBar::closed, m_view, [this] { m_view->setFocus(); });

    m_refusedBar = new NoticeBar(QStringLiteral("refusedBar"), NoticeBar::Tone::Notice, tr("Dismiss"), this);
    m_refusedText = m_refusedBar->addText();
    auto *open = new QPushButton(tr("Open in browser"));
    m_refusedBar->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] {
        m_refusedBar->hide();
        openOnDesktop(m_refusedUrl, this, [this, url = m_refusedUrl] { showDesktopFailed(url); });
    });
    m_refusedBar->hide();
    m_desktopBar = new NoticeBar(QStringLiteral("desktopBar"), NoticeBar::Tone::Notice, tr("Dismiss"), this);
    m_desktopText = m_desktopBar->addText();
    m_desktopBar->hide();
    m_printProblemBar = new NoticeBar(QStringLiteral("printProblemBar"), NoticeBar::Tone::Notice, tr("Dismiss"), this);
    m_printProblemText = m_printProblemBar->addText();
    m_printProblemBar->hide();
    m_wentBackBar = new NoticeBar(QStringLiteral("wentBackBar"), NoticeBar::Tone::Notice, tr("Dismiss"), this);
    m_wentBackText = m_wentBackBar->addText();
    m_wentBackBar->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (auto *webPage = qobject_cast<WebPage *>(page)) {
        layout->addWidget(new LoadRetryBar(webPage, this));
        new KeyboardRoom(webPage, m_view, this);
    }
    m_hungPageBar = new HungPageBar(page, this);
    connect(m_hungPageBar, &HungPageBar::reloadRequested, this, &PageFrame::reloadHungPage);
    layout->addWidget(m_hungPageBar);
    layout->addWidget(m_refusedBar);
    layout->addWidget(m_desktopBar);
    layout->addWidget(m_wentBackBar);
    layout->addWidget(m_printProblemBar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_view, 1);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("crashNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setAutoFillBackground(true);
    m_notice->hide();

    m_fullScreenHint = new QLabel(this);
    m_fullScreenHint->setObjectName(QStringLiteral("fullScreenHint"));
    m_fullScreenHint->setTextFormat(Qt::PlainText);
    m_fullScreenHint->setAlignment(Qt::AlignCenter);
    m_fullScreenHint->setStyleSheet(QStringLiteral("#fullScreenHint { background: rgba(32, 33, 36, 230); color: white; "
                                                   "border-radius: 6px; padding: 10px 16px; }"));
    m_fullScreenHint->hide();
    m_fullScreenHintTimer = new QTimer(this);
    m_fullScreenHintTimer->setSingleShot(true);
    m_fullScreenHintTimer->setInterval(kFullScreenHintStays);
    connect(m_fullScreenHintTimer, &QTimer::timeout, m_fullScreenHint, &QWidget::hide);

    // The mouse's back and forward buttons and Ctrl+wheel reach the widget
    // that the engine renders into, a child of the view.
    m_view->installEventFilter(this);
    for (QObject *child : m_view->children())
        child->installEventFilter(this);

    connect(page, &QWebEnginePage::fullScreenRequested, this, &PageFrame::onFullScreenRequested);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &PageFrame::onRendererTerminated);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Typing goes into the page as soon as it is there: its autofocused
        // field, a log-in or a barcode scanner's, takes keys with no click.
        if (!m_findBar->isTyping())
            m_view->setFocus(Qt::OtherFocusReason);
        if (ok)
            m_aliveSinceLoad.start();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // A crashed page's cover goes once a document shows again, the
        // page or the error that its load met: what happens next (trying
        // again, with its countdown) is said by the notices above it.
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
            || info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            m_notice->hide();
    });
    if (auto *webPage = qobject_cast<WebPage *>(page)) {
        connect(webPage, &WebPage::wentBackInsteadOfResending, this, [this](const QUrl &address) {
            m_wentBackText->setText(tr("The page stopped working while it showed what a form had sent. So as not to "
                                       "send the form again, the till went to %1 instead.")
                                        .arg(address.toDisplayString(QUrl::RemovePassword)));
            m_wentBackTo = address;
        });
        // Said once the page is there, and gone once staff go on from it.
        connect(page, &QWebEnginePage::loadFinished, m_wentBackBar, [this] {
            if (!m_wentBackTo.isEmpty() && m_page->url() == m_wentBackTo)
                m_wentBackBar->show();
        });
        connect(page, &QWebEnginePage::urlChanged, m_wentBackBar, [this](const QUrl &shown) {
            if (shown != m_wentBackTo) {
                m_wentBackTo.clear();
                m_wentBackBar->hide();
            }
        });
        connect(webPage, &WebPage::navigationRefused, this, &PageFrame::showRefused);
        connect(webPage, &WebPage::desktopHandOverFailed, this, &PageFrame::showDesktopFailed);
        connect(webPage, &WebPage::untrustedFrameFullScreen, this, &PageFrame::refuseFrameFullScreen);
    }
    connect(page, &QWebEnginePage::urlChanged, m_refusedBar, &QWidget::hide);
    connect(page, &QWebEnginePage::urlChanged, m_desktopBar, &QWidget::hide);
    installShortcuts();
}

PageFrame::~PageFrame() = default;

void PageFrame::showPrintProblem(const QString &message)
{
    m_heldPrinter.clear();
    m_printProblemText->setText(tr("A print did not come out: %1").arg(message));
    m_printProblemBar->show();
}

void PageFrame::addNotice(QWidget *notice)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(column->indexOf(m_findBar), notice);
}

void PageFrame::showPrintHandedOver(const QString &printer, bool held)
{
    if (!held)
        return;
    m_heldPrinter = printer;
    m_printProblemText->setText(
        tr("The printer “%1” is stopped: the print waits there and comes out once the printer is started again.")
            .arg(printer));
    m_printProblemBar->show();
}

void PageFrame::showPrintReleased(const QString &printer)
{
    if (printer != m_heldPrinter)
        return;
    m_heldPrinter.clear();
    m_printProblemBar->hide();
}

void PageFrame::showRefused(const QUrl &url)
{
    m_refusedUrl = url;
    m_refusedText->setText(
        tr("The page tried to open %1, which is not one of the shop's sites.").arg(shownAddress(url)));
    m_refusedBar->show();
}

void PageFrame::showDesktopFailed(const QUrl &url)
{
    m_desktopText->setText(tr("No program on this computer opened %1.").arg(shownAddress(url)));
    m_desktopBar->show();
}

void PageFrame::installShortcuts()
{
    // Escape is the page's (its dialogs and menus close with it) except in
    // full screen, where it is the way out whatever the page does: the one
    // key the program takes before the page.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &PageFrame::leaveFullScreen);
}

bool PageFrame::runBrowserKey(const QKeyEvent *event)
{
    const QKeyCombination keys = event->keyCombination();
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers() & ~Qt::KeypadModifier;
    const Qt::Key key = keys.key();
    const bool ctrl = modifiers == Qt::ControlModifier;
    // Ctrl+Plus comes as Ctrl+Shift+= on many layouts.
    const bool ctrlOrCtrlShift = ctrl || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (modifiers == Qt::AltModifier && key == Qt::Key_Left)
        goInHistory(QWebEnginePage::Back);
    else if (modifiers == Qt::AltModifier && key == Qt::Key_Right)
        goInHistory(QWebEnginePage::Forward);
    else if ((modifiers == Qt::NoModifier && key == Qt::Key_F5) || (ctrl && key == Qt::Key_R))
        reloadByStaff();
    else if (ctrl && key == Qt::Key_P)
        m_print->printPage();
    else if (ctrl && key == Qt::Key_F)
        m_findBar->open();
    else if (ctrlOrCtrlShift && (key == Qt::Key_Plus || key == Qt::Key_Equal))
        zoom(1);
    else if (ctrl && key == Qt::Key_Minus)
        zoom(-1);
    else if (ctrl && key == Qt::Key_0)
        setZoom(1.0);
    else if (modifiers == Qt::NoModifier && key == Qt::Key_F11)
        toggleFullScreen();
    else
        return false;
    return true;
}

void PageFrame::keyPressEvent(QKeyEvent *event)
{
    // The engine hands the keys that the page left alone to the view's
    // parent, this frame, as a browser acts on the keys the page did not
    // take; keys from the find bar that it does not use come here too.
    if (runBrowserKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void PageFrame::updateEscape()
{
    m_escape->setEnabled(m_pageFullScreen || (window()->isFullScreen() && !m_keepsFullScreen));
}

bool PageFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_view)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A notice that comes or goes above the page moves it: the cover
        // stays on the page alone, never over the notices.
        if (watched == m_view)
            placeNotice();
        break;
    case QEvent::KeyPress: {
        noteUserActivation();
        // While the page asks, or hangs, it takes no keys: the browser keys
        // (a reload above all) are the program's at once.
        auto *webPage = qobject_cast<WebPage *>(m_page);
        const bool pageTakesNoKeys = (webPage && webPage->isAsking()) || m_hungPageBar->isVisible();
        if (pageTakesNoKeys && runBrowserKey(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    }
    case QEvent::TouchBegin:
        noteUserActivation();
        break;
    case QEvent::MouseButtonPress: {
        noteUserActivation();
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            goInHistory(button == Qt::BackButton ? QWebEnginePage::Back : QWebEnginePage::Forward);
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (const int delta = wheel->angleDelta().y())
                zoom(delta > 0 ? 1 : -1);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PageFrame::goInHistory(QWebEnginePage::WebAction action)
{
    if (auto *webPage = qobject_cast<WebPage *>(m_page))
        webPage->goInHistoryByStaff(action);
    else
        m_page->triggerAction(action);
}

void PageFrame::noteUserActivation()
{
    if (auto *webPage = qobject_cast<WebPage *>(m_page))
        webPage->noteUserActivation();
}

void PageFrame::zoom(int steps)
{
    const qreal current = m_page->zoomFactor();
    const auto next = std::upper_bound(kZoomSteps.cbegin(), kZoomSteps.cend(), current + 0.001);
    const auto previous = std::lower_bound(kZoomSteps.cbegin(), kZoomSteps.cend(), current - 0.001);
    if (steps > 0 && next != kZoomSteps.cend())
        setZoom(*next);
    else if (steps < 0 && previous != kZoomSteps.cbegin())
        setZoom(*(previous - 1));
}

void PageFrame::setZoom(qreal factor)
{
    m_page->setZoomFactor(factor);
    if (m_siteZoom)
        m_siteZoom->choose(m_page->url(), factor);
}

void PageFrame::setSiteZoom(SiteZoom *zoom)
{
    m_siteZoom = zoom;
    // The engine keeps a page's zoom from one address to the next, whatever
    // the site; each site has its own, as in a browser. Set as its document
    // comes, before it is drawn.
    const auto showAtItsZoom = [this](const QUrl &url) {
        if (url.scheme() != u"https")
            return;
        const qreal factor = m_siteZoom->zoomFor(url);
        if (!qFuzzyCompare(m_page->zoomFactor(), factor))
            m_page->setZoomFactor(factor);
    };
    connect(m_page, &QWebEnginePage::urlChanged, this, showAtItsZoom);
    showAtItsZoom(m_page->url());
}

void PageFrame::enterWindowFullScreen(QScreen *screen)
{
    QWidget *top = window();
    if (!top->isFullScreen())
        m_statesBeforeFullScreen = top->windowState();
    if (screen) {
        // The window goes to that screen first, and comes back where it was
        // when full screen ends. Covering the screen at once does without
        // a window manager too.
        if (!m_geometryBeforeFullScreen)
            m_geometryBeforeFullScreen
                = top->windowState() == Qt::WindowNoState ? top->geometry() : top->normalGeometry();
        top->setWindowState(Qt::WindowNoState);
        top->setGeometry(screen->geometry());
    }
    top->setWindowState(top->windowState() | Qt::WindowFullScreen);
}

void PageFrame::leaveWindowFullScreen()
{
    QWidget *top = window();
    const std::optional<QRect> before = std::exchange(m_geometryBeforeFullScreen, std::nullopt);
    if (before) {
        top->setWindowState(Qt::WindowNoState);
        top->setGeometry(*before);
    }
    if (m_keepsFullScreen) {
        if (before)
            top->setWindowState(Qt::WindowFullScreen);
        return;
    }
    top->setWindowState(m_statesBeforeFullScreen & ~Qt::WindowFullScreen);
}

void PageFrame::toggleFullScreen()
{
    if (m_keepsFullScreen && !m_pageFullScreen)
        return;
    if (window()->isFullScreen()) {
        leaveFullScreen();
        return;
    }
    enterWindowFullScreen();
    updateEscape();
}

void PageFrame::leaveFullScreen()
{
    if (m_pageFullScreen) {
        // The page hears of it and asks to leave, which ends below.
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
        return;
    }
    if (window()->isFullScreen())
        leaveWindowFullScreen();
    updateEscape();
}

void PageFrame::refuseFrameFullScreen(const QString &origin)
{
    // The engine asked, and was answered: the frame's document has the
    // screen now, and gives it back.
    if (m_refusingFullScreen && origin.isEmpty()) {
        // The page's frame element took the screen for a request being
        // refused: it ends when the frame's document has it (or in a moment).
        // Ended before, Qt 6.8's engine never answers the frame's request,
        // nor any later one of that frame.
        return;
    }
    if (!m_refusingFullScreen) {
        const QString who
            = origin.isEmpty() ? QStringLiteral("a frame of another origin") : TrustedOrigins::originOf(QUrl(origin));
        qCInfo(lcPage, "Refused full screen to %ls", qUtf16Printable(who));
    }
    m_page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void PageFrame::onFullScreenRequested(QWebEngineFullScreenRequest request)
{
    if (!request.toggleOn() && std::exchange(m_refusingFullScreen, false)) {
        // The end of a refused request: the window was never full screen.
        request.accept();
        return;
    }
    // The screen is a power of the shop's own sites: a frame of another
    // origin (an advertisement, a widget) could dress itself as the till.
    auto *webPage = qobject_cast<WebPage *>(m_page);
    if (request.toggleOn() && (!webPage || !webPage->trusted().hasPowers(request.origin()))) {
        qCInfo(lcPage, "Refused full screen to %ls", qUtf16Printable(TrustedOrigins::originOf(request.origin())));
        // Qt 6.4's engine never answers a rejected request, and hears no
        // later one: the request is taken inside the page, the window left
        // as it is, and ended once the frame's document has the screen (a
        // frame in a renderer of its own waits for it until then, and would
        // take the screen when the till's page next does). Ended in a moment
        // all the same, should the frame not tell.
        m_refusingFullScreen = true;
        request.accept();
        QTimer::singleShot(kRefusedFullScreenEnds, m_page, [this] {
            if (m_refusingFullScreen)
                m_page->triggerAction(QWebEnginePage::ExitFullScreen);
        });
        return;
    }
    if (request.toggleOn()) {
        showFullScreenHint(request.origin());
        enterWindowFullScreen(webPage->takeNextFullScreenScreen());
    } else {
        m_fullScreenHint->hide();
        leaveWindowFullScreen();
    }
    m_pageFullScreen = request.toggleOn();
    request.accept();
    updateEscape();
    Q_EMIT pageFullScreenChanged(m_pageFullScreen);
}

void PageFrame::reloadHungPage()
{
    // A reload would wait for the busy renderer; it is ended first, and the
    // page reloads as soon as it has gone.
    m_endingHungRenderer = true;
    endRendererProcess(m_page->renderProcessPid());
}

void PageFrame::onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    if (std::exchange(m_endingHungRenderer, false)) {
        // Reloading from inside the termination handler is not supported; defer it.
        QTimer::singleShot(0, this, &PageFrame::recover);
        return;
    }
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    if (m_aliveSinceLoad.isValid() && std::chrono::milliseconds(m_aliveSinceLoad.elapsed()) >= kHealthyAfter)
        m_recoveryAttempts = 0;
    m_aliveSinceLoad.invalidate();
    if (endedOutOfMemory(status, exitCode)) {
        // Reloaded, the page would fill its memory again and lose what it
        // held each time: staff decide.
        qCWarning(lcPage, "The page %ls ran out of memory (the engine's renderer ended with code %d); not reloaded",
            qUtf16Printable(TrustedOrigins::originOf(m_page->url())), exitCode);
        m_notice->setText(tr("This page ran out of memory.\nPress Reload to try again."));
    } else if (m_recoveryAttempts >= kMaxRecoveryAttempts) {
        m_notice->setText(tr("This page stopped working.\nPress Reload to try again."));
    } else {
        ++m_recoveryAttempts;
        m_notice->setText(tr("This page stopped working.\nReloading…"));
        // Reloading from inside the termination handler is not supported; defer it.
        QTimer::singleShot(kRecoveryDelay, this, &PageFrame::recover);
    }
    placeNotice();
    m_notice->show();
    m_notice->raise();
}

void PageFrame::reloadByStaff()
{
    if (auto *webPage = qobject_cast<WebPage *>(m_page))
        webPage->reloadByStaff();
    else
        m_page->triggerAction(QWebEnginePage::Reload);
}

void PageFrame::recover()
{
    // A page that showed what a form sent is not reloaded: that would send
    // the form (a payment) again.
    if (auto *webPage = qobject_cast<WebPage *>(m_page))
        webPage->showAgainAfterCrash();
    else
        m_page->triggerAction(QWebEnginePage::Reload);
}

void PageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotice();
}

void PageFrame::placeNotice()
{
    m_notice->setGeometry(m_view->geometry());
    m_fullScreenHint->adjustSize();
    const QRect view = m_view->geometry();
    m_fullScreenHint->move(view.center().x() - m_fullScreenHint->width() / 2, view.top() + 24);
}

void PageFrame::showFullScreenHint(const QUrl &origin)
{
    // Whose page has taken the screen, and the way out, as Chrome says it.
    m_fullScreenHint->setText(
        tr("%1 is now full screen. Press Esc to exit full screen.").arg(TrustedOrigins::originOf(origin)));
    placeNotice();
    m_fullScreenHint->show();
    m_fullScreenHint->raise();
    m_fullScreenHintTimer->start();
}

} // namespace ostrivan
