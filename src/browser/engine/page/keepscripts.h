#pragma once

class QWebEnginePage;
class QWebEngineScript;

namespace ostrivan {

// The program's scripts of a page, kept in every document of it: each is the
// page's and the profile's, and the engine loses each in a way of its own.
// The profile's scripts are not given to a renderer that the engine starts
// again in place of one that ended (a crash, a hung page ended), in Qt 6.4
// and 6.8 alike; the page's own are given to each new frame, but Qt 6.4's
// renderer forgets them all when one of the page's frames leaves it for
// another renderer (QTBUG-113109, mended in 6.6), which every frame of
// another site does once it has a renderer of its own. A script kept so
// must do nothing the second time it runs in a document.
//
// Puts script, or its new version (by name), in both; the profile's may be
// another version of it, one that serves every page.
void keepScript(QWebEnginePage *page, const QWebEngineScript &script);
void keepScript(QWebEnginePage *page, const QWebEngineScript &script, const QWebEngineScript &forProfile);

// Gives the page's scripts to its main frame's renderer again, where the
// engine may have forgotten them (Qt 6.4); before a navigation of the main
// frame, so that its next document has them.
void restoreScripts(QWebEnginePage *page);

} // namespace ostrivan
