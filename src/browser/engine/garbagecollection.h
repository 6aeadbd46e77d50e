#pragma once

class QWebEnginePage;
class QWebEngineProfile;

namespace ostrivan {

// What the documents a page has left behind hold is collected when the
// page leaves a document or a view, since the engine on its own collects it
// only near its script heap limit (see exposeGarbageCollection). The
// engine's collector is exposed for the program's isolated world only.

// The scripts every page of the profile gets: the page's own world and its
// frames do not see the collector; the program's world calls it when told.
void installGarbageCollection(QWebEngineProfile *profile);

// Tells page's program world after each document it loads and each view it
// moves to (the history API) that the last one's garbage can go. It goes
// when the page is idle, at most four times a second and for at most a twentieth
// of the page's time: a large catalogue's heap takes longer to walk.
void collectAfterNavigations(QWebEnginePage *page);

} // namespace ostrivan
