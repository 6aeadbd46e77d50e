#pragma once

// What differs between the Qt WebEngine versions the program is built with:
// 6.4 (Debian 12, Ubuntu 24.04) and 6.8 LTS (Debian 13, Windows). Every
// version check of the engine module is in this file's source.

#include <functional>

class QObject;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace ostrivan {

class PermissionBroker;

// Hands every permission request of the page to the broker.
void routePermissionRequests(QWebEnginePage *page, PermissionBroker *broker);

// Permission answers last for the run only, as the broker keeps them; newer
// engines would otherwise keep them on disk.
void keepPermissionsForTheRun(QWebEngineProfile *profile);

// Calls print when the page, or any frame in it, asks to be printed.
void onPrintRequested(QWebEngineView *view, QObject *context, std::function<void()> print);

} // namespace ostrivan
