#include "pageframe.h"

#include "directprint.h"
#include "enginecompat.h"
#include "trustedorigins.h"
#include "webpage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>

namespace ostrivan {

// Whatever happens to the page's renderer: warnings by default.
Q_LOGGING_CATEGORY(lcPage, "ostrivan.page", QtWarningMsg)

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

} // namespace

PageFrame::PageFrame(QWebEnginePage *page, DirectPrinter *directPrinter, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_view(new WebView(this))
    , m_directPrinter(directPrinter)
{
    m_view->setPage(page);

    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto *findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(6, 2, 6, 2);
    m_findText = new QLineEdit(m_findBar);
    m_findText->setPlaceholderText(tr("Find in page"));
    m_findText->setClearButtonEnabled(true);
    m_findText->installEventFilter(this);
    findLayout->addWidget(m_findText, 1);
    const auto addFindButton = [this, findLayout](const QString &text, const QString &name, auto slot) {
        auto *button = new QToolButton(m_findBar);
        button->setText(text);
        button->setAccessibleName(name);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, slot);
        findLayout->addWidget(button);
    };
    addFindButton(QStringLiteral("▲"), tr("Previous match"), [this] { find(true); });
    addFindButton(QStringLiteral("▼"), tr("Next match"), [this] { find(false); });
    addFindButton(QStringLiteral("✕"), tr("Close find bar"), [this] { closeFindBar(); });
    connect(m_findText, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { find(false); });
    m_findBar->hide();

    buildRefusedBar();
    m_printProblemBar = makeNoticeBar(QStringLiteral("printProblemBar"), &m_printProblemText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_refusedBar);
    layout->addWidget(m_printProblemBar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_view, 1);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("crashNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setAutoFillBackground(true);
    m_notice->hide();

    // The mouse's back and forward buttons and Ctrl+wheel reach the widget
    // that the engine renders into, a child of the view.
    m_view->installEventFilter(this);
    for (QObject *child : m_view->children())
        child->installEventFilter(this);

    onPrintRequested(m_view, this, [this](const PrintRequest &request) { requestPrint(request); });
    connect(m_view, &QWebEngineView::printFinished, this, &PageFrame::onPrintFinished);
    connect(page, &QWebEnginePage::fullScreenRequested, this, &PageFrame::onFullScreenRequested);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &PageFrame::onRendererTerminated);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Typing goes into the page as soon as it is there: its autofocused
        // field, a log-in or a barcode scanner's, takes keys with no click.
        if (!m_findText->hasFocus())
            m_view->setFocus(Qt::OtherFocusReason);
        if (!ok)
            return;
        m_notice->hide();
        m_aliveSinceLoad.start();
    });
    if (auto *webPage = qobject_cast<WebPage *>(page))
        connect(webPage, &WebPage::navigationRefused, this, &PageFrame::showRefused);
    connect(page, &QWebEnginePage::urlChanged, m_refusedBar, &QWidget::hide);
    installShortcuts();
}

QWidget *PageFrame::makeNoticeBar(const QString &name, QLabel **text, QWidget *button)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(name);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xCE));
    bar->setPalette(palette);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 2, 6, 2);
    *text = new QLabel(bar);
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setWordWrap(true);
    layout->addWidget(*text, 1);
    if (button) {
        button->setParent(bar);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    auto *dismiss = new QToolButton(bar);
    dismiss->setText(QStringLiteral("✕"));
    dismiss->setAccessibleName(tr("Dismiss"));
    dismiss->setAutoRaise(true);
    dismiss->setFocusPolicy(Qt::NoFocus);
    connect(dismiss, &QToolButton::clicked, bar, &QWidget::hide);
    layout->addWidget(dismiss);
    bar->hide();
    return bar;
}

void PageFrame::buildRefusedBar()
{
    auto *open = new QPushButton(tr("Open in browser"));
    m_refusedBar = makeNoticeBar(QStringLiteral("refusedBar"), &m_refusedText, open);
    connect(open, &QPushButton::clicked, this, [this] {
        m_refusedBar->hide();
        openOnDesktop(m_refusedUrl);
    });
}

void PageFrame::showPrintProblem(const QString &message)
{
    m_printProblemText->setText(tr("A print did not come out: %1").arg(message));
    m_printProblemBar->show();
}

void PageFrame::showRefused(const QUrl &url)
{
    m_refusedUrl = url;
    // The address in full but for passwords, shortened to fit a line or two.
    const QString address = url.toDisplayString(QUrl::RemovePassword);
    constexpr int kLongest = 120;
    const QString shown = address.size() > kLongest ? address.left(kLongest - 1) + u'…' : address;
    m_refusedText->setText(tr("The page tried to open %1, which is not one of the shop's sites.").arg(shown));
    m_refusedBar->show();
}

PageFrame::~PageFrame()
{
    // The view goes with this frame; the page stays its owner's.
    delete m_printDialog;
    if (m_printing) {
        // The engine is still writing into the printer on a thread of its
        // own and cannot be stopped: the printer must outlive this frame.
        (void)m_printer.release();
    }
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
        m_page->triggerAction(QWebEnginePage::Back);
    else if (modifiers == Qt::AltModifier && key == Qt::Key_Right)
        m_page->triggerAction(QWebEnginePage::Forward);
    else if ((modifiers == Qt::NoModifier && key == Qt::Key_F5) || (ctrl && key == Qt::Key_R))
        m_page->triggerAction(QWebEnginePage::Reload);
    else if (ctrl && key == Qt::Key_P)
        requestPrint(printWholePage(m_view));
    else if (ctrl && key == Qt::Key_F)
        openFindBar();
    else if (ctrlOrCtrlShift && (key == Qt::Key_Plus || key == Qt::Key_Equal))
        zoom(1);
    else if (ctrl && key == Qt::Key_Minus)
        zoom(-1);
    else if (ctrl && key == Qt::Key_0)
        m_page->setZoomFactor(1.0);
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
    m_escape->setEnabled(m_pageFullScreen || window()->isFullScreen());
}

bool PageFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_printingWindow && event->type() == QEvent::Close && m_printing) {
        m_closeAfterPrinting = true;
        event->ignore();
        return true;
    }
    if (watched != m_findText && event->type() == QEvent::KeyPress)
        noteUserActivation();
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
        static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
    } else if (watched == m_findText && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeFindBar();
        return true;
    } else if (watched != m_findText && event->type() == QEvent::MouseButtonPress) {
        noteUserActivation();
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            m_page->triggerAction(button == Qt::BackButton ? QWebEnginePage::Back : QWebEnginePage::Forward);
            return true;
        }
    } else if (watched != m_findText && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (const int delta = wheel->angleDelta().y())
                zoom(delta > 0 ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PageFrame::noteUserActivation()
{
    if (auto *webPage = qobject_cast<WebPage *>(m_page))
        webPage->noteUserActivation();
}

void PageFrame::requestPrint(const PrintRequest &request)
{
    // When the engine cannot say which frame asked, an untrusted frame in
    // the page might have.
    const auto *webPage = qobject_cast<const WebPage *>(m_page);
    const bool untrustedMayHaveAsked = request.anyFrame && (!webPage || webPage->hasUntrustedFrames());
    if (m_directPrinter && m_directPrinter->mayPrint(request.url) && !untrustedMayHaveAsked) {
        // Outside the engine's own signal, in the order asked.
        QTimer::singleShot(0, m_directPrinter, [printer = m_directPrinter, request] { printer->print(request); });
        return;
    }
    // One print dialog at a time; a request while one is open or a print
    // is under way only brings it forward.
    if (m_printDialog) {
        m_printDialog->raise();
        m_printDialog->activateWindow();
        return;
    }
    if (m_printing)
        return;
    // Never open a dialog inside the engine's own signal.
    QTimer::singleShot(0, this, &PageFrame::showPrintDialog);
}

void PageFrame::showPrintDialog()
{
    if (m_printDialog || m_printing)
        return;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (const QString title = m_page->title(); !title.isEmpty())
        m_printer->setDocName(title);
    auto *dialog = new QPrintDialog(m_printer.get(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QPrintDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted) {
            m_printing = true;
            // Closing the window now would end the print half-way; the
            // window closes once the print is done.
            m_printingWindow = window();
            m_printingWindow->installEventFilter(this);
            m_view->print(m_printer.get());
        } else {
            m_printer.reset();
        }
    });
    m_printDialog = dialog;
    dialog->open();
}

void PageFrame::onPrintFinished()
{
    m_printing = false;
    m_printer.reset();
    if (m_printingWindow) {
        m_printingWindow->removeEventFilter(this);
        if (m_closeAfterPrinting)
            QTimer::singleShot(0, m_printingWindow.data(), &QWidget::close);
    }
    m_closeAfterPrinting = false;
}

void PageFrame::openFindBar()
{
    m_findBar->show();
    m_findText->setFocus();
    m_findText->selectAll();
}

void PageFrame::closeFindBar()
{
    m_findBar->hide();
    m_page->findText(QString());
    m_view->setFocus();
}

void PageFrame::find(bool backward)
{
    m_page->findText(m_findText->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void PageFrame::zoom(int steps)
{
    const qreal current = m_page->zoomFactor();
    const auto next = std::upper_bound(kZoomSteps.cbegin(), kZoomSteps.cend(), current + 0.001);
    const auto previous = std::lower_bound(kZoomSteps.cbegin(), kZoomSteps.cend(), current - 0.001);
    if (steps > 0 && next != kZoomSteps.cend())
        m_page->setZoomFactor(*next);
    else if (steps < 0 && previous != kZoomSteps.cbegin())
        m_page->setZoomFactor(*(previous - 1));
}

void PageFrame::enterWindowFullScreen()
{
    QWidget *top = window();
    if (!top->isFullScreen())
        m_statesBeforeFullScreen = top->windowState();
    top->setWindowState(top->windowState() | Qt::WindowFullScreen);
}

void PageFrame::leaveWindowFullScreen()
{
    window()->setWindowState(m_statesBeforeFullScreen & ~Qt::WindowFullScreen);
}

void PageFrame::toggleFullScreen()
{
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

void PageFrame::onFullScreenRequested(QWebEngineFullScreenRequest request)
{
    if (request.toggleOn())
        enterWindowFullScreen();
    else
        leaveWindowFullScreen();
    m_pageFullScreen = request.toggleOn();
    request.accept();
    updateEscape();
}

void PageFrame::onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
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

void PageFrame::recover()
{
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
}

} // namespace ostrivan
