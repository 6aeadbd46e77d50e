#include "keepscripts.h"

#include "enginecompat.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace ostrivan {

namespace {

void replace(QWebEngineScriptCollection *scripts, const QWebEngineScript &script)
{
    const QList<QWebEngineScript> old = scripts->find(script.name());
    if (old.size() == 1 && old.first().sourceCode() == script.sourceCode())
        return;
    for (const QWebEngineScript &found : old)
        scripts->remove(found);
    scripts->insert(script);
}

} // namespace

void keepScript(QWebEnginePage *page, const QWebEngineScript &script)
{
    keepScript(page, script, script);
}

void keepScript(QWebEnginePage *page, const QWebEngineScript &script, const QWebEngineScript &forProfile)
{
    replace(&page->scripts(), script);
    replace(page->profile()->scripts(), forProfile);
}

void restoreScripts(QWebEnginePage *page)
{
    if (keepsPageScriptsWhenFramesMove())
        return;
    // Taken out and put back: the engine gives each to the main frame's
    // renderer again, and the collection stays as it was.
    const QList<QWebEngineScript> all = page->scripts().toList();
    for (const QWebEngineScript &script : all) {
        page->scripts().remove(script);
        page->scripts().insert(script);
    }
}

} // namespace ostrivan
