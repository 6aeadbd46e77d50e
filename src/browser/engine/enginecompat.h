#pragma once

// What differs between the Qt WebEngine versions the program is built with:
// 6.4 (Debian 12, Ubuntu 24.04) and 6.8 LTS (Debian 13, Windows). Every
// version check of the engine module is in this file's source.

#include "print/printrequest.h"

#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace ostrivan {

class PermissionBroker;

// The question that the engine puts to javaScriptConfirm when a page's
// beforeunload handler asks to stay (its own text, translated as the
// engine's are).
QString beforeUnloadQuestion();

// Hands every permission request of the page to the broker.
void routePermissionRequests(QWebEnginePage *page, PermissionBroker *broker);

// The engine keeps the answers the program gives for the run only (the
// broker keeps them across runs); newer engines would otherwise keep them
// on disk, or forget them at once, and the page would read "default" for a
// question already answered.
void keepPermissionsForTheRun(QWebEngineProfile *profile);

// Tells the engine the answers kept from earlier runs, so that a page reads
// them (Notification.permission) before it asks. page: any of the
// profile's, before it loads.
void tellEngineKeptAnswers(QWebEngineProfile *profile, QWebEnginePage *page, const PermissionBroker *broker);

// Whether the engine may draw a window that a page opened empty before the
// window has loaded a page of its own. Qt 6.4's engine crashes the whole
// program when it draws such a window once its opener has written into it
// (document.write, or any change to its document), whenever the window is
// shown; once the window has navigated, it draws it safely.
bool drawsEmptyWindowsSafely();

// Whether the engine keeps a page's own scripts in a renderer when a frame of
// the page leaves that renderer for another (see keepScript).
bool keepsPageScriptsWhenFramesMove();

// The delay a server asked for with Retry-After (in seconds), where the
// engine shows the response's headers (from Qt 6.6); none otherwise.
std::optional<std::chrono::seconds> retryAfterOf(const QWebEngineLoadingInfo &info);

// The script engine's flags that this engine needs for a day at the till.
// Qt 6.8's engine frees what the documents a page has left behind hold
// (their DOM above all) only in its collections that reduce memory, which
// it runs after half a minute or more with little to do: a till that
// reloads or rebuilds its views all day grew to 1.9 GiB. V8's
// --optimize-for-size, which Chrome sets on low-end devices, makes every
// full collection one of those. On its own it also starts the old
// generation small, and a page that builds its data is collected whole
// again and again (the catalogue search's scripts took 1.3-1.4 times the
// bare engine's): it gets room for a page's data from the start. Qt 6.4's
// engine frees left documents in its ordinary collections and needs
// nothing.
QStringList scriptEngineFlags();

// The whole page, as Ctrl+P prints it: the page asks.
PrintRequest printWholePage(QWebEngineView *view);

// Calls print when the page, or any frame in it, asks to be printed.
void onPrintRequested(QWebEngineView *view, QObject *context, std::function<void(const PrintRequest &)> print);

} // namespace ostrivan
