#include "pagedocuments.h"

#include "keepscripts.h"
#include "logging.h"
#include "navigation/trustedorigins.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <array>
#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How long a click or key press counts as the user's go-ahead: Chromium's
// transient user activation lasts as long.
constexpr auto kUserActivationLasts = 5s;

bool recent(const QElapsedTimer &since)
{
    return since.isValid() && std::chrono::milliseconds(since.elapsed()) < kUserActivationLasts;
}

QString randomMarker()
{
    std::array<quint32, 4> bits {};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    QString marker = QStringLiteral("ostrivan-document-");
    for (quint32 part : bits)
        marker += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    return marker;
}

// What the program's own script logs, unknown to the pages, whose scripts
// cannot see that script's world; one for the program's run.
const QString &documentMarker()
{
    static const QString marker = randomMarker();
    return marker;
}

// The program's script of every document. The engine tells when an address
// changes, not when a new document takes a frame (a reload, the same address
// again, a frame's own navigation). A script in a world of the program's own logs a line the
// page can neither forge nor silence as each document is made, in the
// main frame and in every frame; the line comes to this page with the
// document's other messages, before what its scripts send. A frame's
// document is made only after the main frame's document that holds it,
// whose line the engine has had by then. A frame's line names the
// origin of its document (a frame's empty or srcdoc document has its
// creator's), the main frame's that of its address. A frame also tells
// when it takes the screen: while the page is already full screen, the
// engine does not ask again when a frame's element goes full screen. And
// each document tells of the user's clicks and keys it gets.
//
// The script is the page's and the profile's, and runs once in a document
// whichever comes first: the engine loses each in a way of its own (see
// keepsScripts).
QWebEngineScript documentScript(const TrustedOrigins &trusted)
{
    QWebEngineScript marker;
    marker.setName(QStringLiteral("ostrivan-document"));
    marker.setSourceCode(QStringLiteral(R"((() => {
    if (globalThis.ostrivanDocumentTold)
        return;
    globalThis.ostrivanDocumentTold = true;
    const say = (what) => console.log('%1 ' + what);
    // The user's click or key, with the origins of the document and of
    // every document it sits in: a click in a frame of the shop's own inside
    // another origin's is that origin's too (the engine's activation goes
    // up the frames).
    const activated = (event) => {
        if (event.isTrusted)
            say('activation ' + JSON.stringify([self.origin, ...location.ancestorOrigins]));
    };
    const frameElements = ['IFRAME', 'FRAME', 'OBJECT', 'EMBED'];
    const fullScreen = () => {
        const element = document.fullscreenElement;
        if (!element)
            return;
        // The page's own frame element takes the screen for the frame's
        // document, which in a renderer of its own may never tell.
        if (window === top && frameElements.includes(element.tagName))
            say('fullscreen-frame');
        else if (window !== top)
            say('fullscreen ' + self.origin);
    };
    // The engine lets any frame write the clipboard for a while after a
    // click in it (document.execCommand('copy')), whatever the page's
    // clipboard switch says: a frame of an origin without the till's powers
    // writes nothing there, not even what it selected.
    const refuse = (event) => {
        event.stopImmediatePropagation();
        event.preventDefault();
    };
    const guarded = window !== top && !%2.includes(self.origin);
    // On the window, before any of the document's own: seen first,
    // whatever they do. A document that opens itself anew
    // (document.open()) loses every listener of its window: they are put
    // back as its new content comes.
    const listen = () => {
        for (const type of ['pointerdown', 'keydown'])
            addEventListener(type, activated, true);
        addEventListener('fullscreenchange', fullScreen, true);
        if (guarded) {
            addEventListener('copy', refuse, true);
            addEventListener('cut', refuse, true);
        }
    };
    listen();
    new MutationObserver(listen).observe(document, {childList: true});
    say(window === top ? 'top ' + location.origin : 'frame ' + self.origin);
})())")
                             .arg(documentMarker(),
                                 QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(trusted.poweredOrigins()))
                                                       .toJson(QJsonDocument::Compact))));
    marker.setInjectionPoint(QWebEngineScript::DocumentCreation);
    marker.setWorldId(QWebEngineScript::ApplicationWorld);
    marker.setRunsOnSubFrames(true);
    return marker;
}

} // namespace

PageDocuments::PageDocuments(QWebEnginePage *page, const TrustedOrigins *trusted)
    : QObject(page)
    , m_trusted(trusted)
{
    keepScript(page, documentScript(*trusted));
}

PageDocuments::~PageDocuments() = default;

bool PageDocuments::take(const QString &message)
{
    const QString &marker = documentMarker();
    if (!message.startsWith(marker) || message.size() <= marker.size() || message.at(marker.size()) != u' ')
        return false;
    note(message.mid(marker.size() + 1));
    return true;
}

void PageDocuments::note(const QString &told)
{
    const QString where = told.section(u' ', 0, 0);
    const QString origin = told.section(u' ', 1);
    if (where == u"activation") {
        // The user's click or key went into this document: the till's (the
        // page, or a frame of the shop's own, in frames of the shop's own
        // only), or that of each frame of another origin it sits in.
        const QJsonArray chain = QJsonDocument::fromJson(origin.toUtf8()).array();
        bool till = !chain.isEmpty();
        for (const QJsonValue &value : chain) {
            const QString each = value.toString();
            if (!m_trusted->hasPowers(QUrl(each))) {
                m_frameActivations[each].start();
                till = false;
            }
        }
        if (till)
            m_tillActivation.start();
        return;
    }
    qCDebug(lcPageConsole, "A document (%ls) of %ls", qUtf16Printable(where), qUtf16Printable(origin));
    if (where == u"top") {
        m_origin = origin;
        // A new document has no frames yet: the frames of the one before
        // went with it, and nothing else (an address changed within the
        // document, a navigation that never came) takes them away.
        const bool changed = std::exchange(m_untrustedFrames, false);
        m_frameActivations.clear();
        m_inputNotTheTills.invalidate();
        Q_EMIT documentCreated(origin);
        if (changed)
            Q_EMIT untrustedFramesChanged();
        return;
    }
    if (where == u"fullscreen-frame") {
        // A frame's element has the page's screen: one of another origin
        // may be it.
        if (m_untrustedFrames)
            Q_EMIT untrustedFrameFullScreen(QString());
    } else if (where == u"fullscreen") {
        if (!m_trusted->hasPowers(QUrl(origin)))
            Q_EMIT untrustedFrameFullScreen(origin);
    } else if (!m_untrustedFrames && !m_trusted->hasPowers(QUrl(origin))) {
        // Only an https document of the shop's own origins counts as one
        // of theirs: an opaque origin ("null") is nobody's.
        m_untrustedFrames = true;
        Q_EMIT untrustedFramesChanged();
    }
}

void PageDocuments::noteFrameNavigation(const QUrl &url)
{
    // Remembered before the frame's document is made: it may be the one that
    // asks to print or download.
    if (m_untrustedFrames || m_trusted->hasPowers(url))
        return;
    m_untrustedFrames = true;
    Q_EMIT untrustedFramesChanged();
}

void PageDocuments::noteUserInput()
{
    // The input before this one went elsewhere if no document of the
    // till's reported it.
    if (m_lastInput.isValid() && !tillHadInput())
        m_inputNotTheTills = m_lastInput;
    m_lastInput.start();
}

bool PageDocuments::tillHadInput() const
{
    // Reported after the input itself, so newer.
    return m_tillActivation.isValid() && m_tillActivation.elapsed() <= m_lastInput.elapsed();
}

bool PageDocuments::frameActivated(const QString &origin) const
{
    const auto found = m_frameActivations.constFind(origin);
    return found != m_frameActivations.cend() && recent(*found);
}

bool PageDocuments::untrustedFrameActivated() const
{
    if (std::any_of(m_frameActivations.cbegin(), m_frameActivations.cend(), recent))
        return true;
    // A frame's own report may not come (a document the engine made without
    // the program's script): a click or key that no document of the till's
    // own reported, while a frame of another origin is in the page, may have
    // been that frame's.
    return m_untrustedFrames && (recent(m_inputNotTheTills) || (recent(m_lastInput) && !tillHadInput()));
}

} // namespace ostrivan
