#include "webpageviewer.h"

#include "appconfig.h"
#include "async.h"
#include "bitmapicon.h"
#include "browsercontroller.h"
#include "browserview.h"
#include "busyindicator.h"
#include "webenginecontroller.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace ostrivan {

namespace {

// Runs its function when it goes out of scope, however the scope is left.
template<typename Function>
class Finally
{
public:
    explicit Finally(Function function)
        : m_function(std::move(function))
    {
    }
    ~Finally() { m_function(); }
    Q_DISABLE_COPY_MOVE(Finally)

private:
    Function m_function;
};

bool sessionEnding()
{
#if QT_CONFIG(sessionmanager)
    return qGuiApp && qGuiApp->isSavingSession();
#else
    return false;
#endif
}

void writeDebugLine(const QString &line)
{
    qDebug().noquote() << line;
}

QToolButton *makeNavigationButton(
    const QString &objectName, const QString &iconName, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(bitmapIcon(iconName));
    button->setAutoRaise(true);
    // Icon only: no text and no tooltip, but a name for screen readers.
    button->setAccessibleName(accessibleName);
    // Typing belongs to the page: a scanner's Enter must never press a button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

class WebPageViewer::WebPageViewerState
{
public:
    WebPageViewerState(WebPageViewer *screen, std::unique_ptr<BrowserController> browser)
        : controller(std::move(browser))
        , m_screen(screen)
    {
        createWidgets();
        build();
    }
    Q_DISABLE_COPY_MOVE(WebPageViewerState)

    void insertedFirstTime() { _initWebView(); }

    void tearDown()
    {
        // The release goes on after the screen is gone; nobody waits for it.
        releaseInBackground(std::move(controller));
    }

    std::unique_ptr<BrowserController> controller;
    bool isLoading = true;

private:
    void createWidgets();
    void build();
    template<typename Change>
    void setState(Change &&change);

    void _initWebView();
    void finishStartUp(const std::optional<QString> &error);
    void _goBack();
    void _goForward();
    void _reload();
    void runAction(QFuture<void> operation, const QString &failureLine);

    // Continuations run with the screen as their context, so none of them
    // runs once the screen has been torn down.
    WebPageViewer *m_screen = nullptr;
    BrowserView *m_view = nullptr;
    BusyIndicator *m_busyIndicator = nullptr;
};

void WebPageViewer::WebPageViewerState::createWidgets()
{
    auto *topBar = new QWidget(m_screen);
    topBar->setObjectName(QStringLiteral("topBar"));
    topBar->setAutoFillBackground(true);
    auto *barLayout = new QHBoxLayout(topBar);
    auto *title = new QLabel(QString::fromUtf8(config::title), topBar);
    title->setObjectName(QStringLiteral("title"));
    barLayout->addWidget(title);
    barLayout->addStretch();
    auto *back
        = makeNavigationButton(QStringLiteral("backButton"), QStringLiteral("go-back"), QStringLiteral("Back"), topBar);
    auto *forward = makeNavigationButton(
        QStringLiteral("forwardButton"), QStringLiteral("go-forward"), QStringLiteral("Forward"), topBar);
    auto *reload = makeNavigationButton(
        QStringLiteral("reloadButton"), QStringLiteral("reload"), QStringLiteral("Reload"), topBar);
    barLayout->addWidget(back);
    barLayout->addWidget(forward);
    barLayout->addWidget(reload);
    QObject::connect(back, &QToolButton::clicked, m_screen, [this] { _goBack(); });
    QObject::connect(forward, &QToolButton::clicked, m_screen, [this] { _goForward(); });
    QObject::connect(reload, &QToolButton::clicked, m_screen, [this] { _reload(); });

    // The body: the page fills it, the busy indicator sits centred above it.
    auto *body = new QWidget(m_screen);
    body->setObjectName(QStringLiteral("body"));
    auto *stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    m_view = new BrowserView(controller.get(), body);
    m_view->setObjectName(QStringLiteral("browserView"));
    m_busyIndicator = new BusyIndicator(body);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    stack->addWidget(m_view, 0, 0);
    stack->addWidget(m_busyIndicator, 0, 0, Qt::AlignCenter);
    m_busyIndicator->raise();

    auto *layout = new QVBoxLayout(m_screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addWidget(body, 1);
}

// Brings what is shown in line with the two state fields, and nothing else.
void WebPageViewer::WebPageViewerState::build()
{
    m_view->rebuild();
    m_busyIndicator->setVisible(isLoading);
}

template<typename Change>
void WebPageViewer::WebPageViewerState::setState(Change &&change)
{
    change();
    build();
}

void WebPageViewer::WebPageViewerState::_initWebView()
{
    onSettled(controller->initialise(), m_screen, [this](const QFuture<void> &initialised) {
        if (const auto error = failureText(initialised)) {
            finishStartUp(error);
            return;
        }
        onSettled(controller->loadUrl(QString::fromUtf8(config::startUrl)), m_screen,
            [this](const QFuture<void> &loaded) { finishStartUp(failureText(loaded)); });
    });
}

void WebPageViewer::WebPageViewerState::finishStartUp(const std::optional<QString> &error)
{
    // The indicator goes away in every case, even if writing the line fails.
    const Finally endLoading([this] { setState([this] { isLoading = false; }); });
    if (error)
        writeDebugLine(QStringLiteral("WebView init error: ") + *error);
}

void WebPageViewer::WebPageViewerState::runAction(QFuture<void> operation, const QString &failureLine)
{
    onSettled(operation, m_screen, [failureLine](const QFuture<void> &settled) {
        if (failureText(settled))
            writeDebugLine(failureLine);
    });
}

void WebPageViewer::WebPageViewerState::_goBack()
{
    runAction(controller->goBack(), QStringLiteral("Cannot go back"));
}

void WebPageViewer::WebPageViewerState::_goForward()
{
    runAction(controller->goForward(), QStringLiteral("Cannot go forward"));
}

void WebPageViewer::WebPageViewerState::_reload()
{
    runAction(controller->reload(), QStringLiteral("Reload failed"));
}

WebPageViewer::WebPageViewer(QWidget *parent)
    : WebPageViewer(
        [] { return std::make_unique<WebEngineController>(WebEngineControllerOptions::forApplication()); }, parent)
{
}

WebPageViewer::WebPageViewer(const ControllerFactory &factory, QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<WebPageViewerState>(this, factory()))
{
}

WebPageViewer::~WebPageViewer()
{
    m_state->tearDown();
}

void WebPageViewer::closeEvent(QCloseEvent *event)
{
    // Staff closing the till (from the window system: its close button,
    // Alt+F4): the page's own guard has its say first, a sale may be in
    // progress. The program's own end and the session's never ask.
    if (m_leaveAgreed || !event->spontaneous() || sessionEnding()) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_askingToLeave)
        return;
    m_askingToLeave = true;
    m_state->controller->askToLeave(this, [this](bool leave) {
        m_askingToLeave = false;
        if (!leave)
            return;
        m_leaveAgreed = true;
        close();
    });
}

void WebPageViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        m_state->insertedFirstTime();
    }
}

} // namespace ostrivan
