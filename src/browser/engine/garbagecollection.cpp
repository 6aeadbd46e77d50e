#include "garbagecollection.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace ostrivan {

namespace {

// The page's own world, every frame: V8 puts its collector on every
// global; the page sees what Chrome shows, no gc.
constexpr char kHideFromPage[] = "if (typeof gc === 'function') globalThis.gc = undefined;";

// The program's world of each top document: a collection when the page is
// next idle, spaced out by what the last one cost.
constexpr char kCollector[] = R"((() => {
    const collect = globalThis.gc;
    if (typeof collect !== 'function')
        return;
    let earliest = 0;
    let queued = false;
    globalThis.collectLeftovers = () => {
        // Asked again while one is due: that one will do. Asked too soon
        // after the last: put off, never dropped, so that the last view's
        // leftovers go too.
        if (queued)
            return;
        queued = true;
        const whenIdle = () => requestIdleCallback(() => {
            queued = false;
            const started = performance.now();
            collect();
            const took = performance.now() - started;
            earliest = performance.now() + Math.max(250, 20 * took);
        }, {timeout: 2000});
        const wait = earliest - performance.now();
        if (wait > 0)
            setTimeout(whenIdle, wait);
        else
            whenIdle();
    };
})();)";

constexpr char kCollectNow[] = "if (typeof collectLeftovers === 'function') collectLeftovers();";

QWebEngineScript script(const char *name, const char *source, quint32 world, bool subFrames)
{
    QWebEngineScript made;
    made.setName(QString::fromLatin1(name));
    made.setSourceCode(QString::fromLatin1(source));
    made.setWorldId(world);
    made.setInjectionPoint(QWebEngineScript::DocumentCreation);
    made.setRunsOnSubFrames(subFrames);
    return made;
}

} // namespace

void installGarbageCollection(QWebEngineProfile *profile)
{
    profile->scripts()->insert(script("ostrivan-hide-collector", kHideFromPage, QWebEngineScript::MainWorld, true));
    profile->scripts()->insert(script("ostrivan-collector", kCollector, QWebEngineScript::ApplicationWorld, false));
}

void collectAfterNavigations(QWebEnginePage *page)
{
    const auto collect
        = [page] { page->runJavaScript(QString::fromLatin1(kCollectNow), QWebEngineScript::ApplicationWorld); };
    // A reload keeps the address: its load tells. A view the history API
    // moves to has no load: its address tells.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, collect);
    QObject::connect(page, &QWebEnginePage::urlChanged, page, collect);
}

} // namespace ostrivan
