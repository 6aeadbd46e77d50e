#include "keyboardroom.h"

#include "fieldfocusbridge.h"
#include "keyboardfit.h"
#include "page/pagechannel.h"
#include "page/webpage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLayout>
#include <QScreen>
#include <QWebEngineScript>
#include <QWidget>

namespace ostrivan {

namespace {

// Scrolls the page's focused field into what shows of the page, once the
// page has its new size (or at once, if it has it already).
constexpr char kBringIntoView[] = R"((() => {
    const field = document.activeElement;
    if (!field || field === document.body || field === document.documentElement)
        return;
    const bring = () => field.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    addEventListener('resize', bring, { once: true });
    setTimeout(() => removeEventListener('resize', bring), 1000);
    bring();
})())";

} // namespace

KeyboardRoom::KeyboardRoom(WebPage *page, QWidget *view, QWidget *frame)
    : QObject(frame)
    , m_page(page)
    , m_view(view)
    , m_frame(frame)
{
    auto *bridge = new FieldFocusBridge(this);
    connect(bridge, &FieldFocusBridge::focused, this, [this](const QString &inputMode) {
        m_inputMode = inputMode;
        watchQueries();
        // The keyboard asks again, and changes its keys.
        QGuiApplication::inputMethod()->update(Qt::ImHints);
        // Another field tapped while the keyboard stays: it may lie under it.
        if (m_cover > 0)
            bringFocusedFieldIntoView();
    });
    PageChannel::add(page, QStringLiteral("keyboard"), bridge, QStringLiteral(":/ostrivan/keyboard/keyboard.js"));
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        m_inputMode.clear();
        watchQueries();
    });

    QInputMethod *inputMethod = QGuiApplication::inputMethod();
    connect(inputMethod, &QInputMethod::visibleChanged, this, &KeyboardRoom::fit);
    connect(inputMethod, &QInputMethod::keyboardRectangleChanged, this, &KeyboardRoom::fit);
    frame->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusObjectChanged, this, &KeyboardRoom::watchFocusObject);
}

void KeyboardRoom::watchFocusObject(QObject *focusObject)
{
    // The engine's item that takes the keys lies inside the view's widget,
    // and is what an input method asks about the field.
    QWidget *focusWidget = QApplication::focusWidget();
    m_input = focusObject && focusWidget && m_view->isAncestorOf(focusWidget) ? focusObject : nullptr;
    watchQueries();
    // The keyboard serves the page only while the page has the focus: a
    // question of the program's own over it gets the page its room back.
    fit();
}

void KeyboardRoom::watchQueries()
{
    // The engine's item that takes the keys is of a class built without
    // run-time type information: the program calls nothing on it, and
    // watches the application's events for the queries that reach it, only
    // while there is an inputmode to add.
    const bool watch = m_input && !m_inputMode.isEmpty();
    if (watch == m_watchingQueries)
        return;
    m_watchingQueries = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool KeyboardRoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
            fit();
        return false;
    }
    if (event->type() != QEvent::InputMethodQuery || watched != m_input || m_answering || m_inputMode.isEmpty())
        return false;
    auto *query = static_cast<QInputMethodQueryEvent *>(event);
    if (!(query->queries() & Qt::ImHints))
        return false;
    // The engine answers first; its hints then get the field's inputmode.
    m_answering = true;
    QCoreApplication::sendEvent(watched, event);
    m_answering = false;
    const auto hints = Qt::InputMethodHints(query->value(Qt::ImHints).toInt());
    query->setValue(Qt::ImHints, int(withInputMode(hints, m_inputMode)));
    return true;
}

void KeyboardRoom::fit()
{
    QInputMethod *inputMethod = QGuiApplication::inputMethod();
    QRect keyboard;
    if (m_input && inputMethod->isVisible() && m_frame->isVisible()) {
        // Qt's keyboard on a desktop is a window of its own over the
        // screen's available area, and gives its place within that area.
        const QPoint origin = m_frame->screen()->availableGeometry().topLeft();
        keyboard = inputMethod->keyboardRectangle().toAlignedRect().translated(origin);
    }
    const int cover = keyboardCover(QRect(m_frame->mapToGlobal(QPoint(0, 0)), m_frame->size()), keyboard);
    if (cover == m_cover)
        return;
    m_cover = cover;
    QMargins margins = m_frame->layout()->contentsMargins();
    margins.setBottom(cover);
    m_frame->layout()->setContentsMargins(margins);
    if (cover > 0)
        bringFocusedFieldIntoView();
}

void KeyboardRoom::bringFocusedFieldIntoView()
{
    m_page->runJavaScript(QString::fromLatin1(kBringIntoView), QWebEngineScript::ApplicationWorld);
}

} // namespace ostrivan
