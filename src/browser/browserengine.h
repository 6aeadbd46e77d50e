#pragma once

// The interface between the program and its engine module. The module links
// Qt WebEngine; the program does not, and loads the module only when the
// browser is initialised, after its window has been drawn. Plain interfaces
// only: the two sides share no QObject classes.

#include "tillstate.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtPlugin>

#include <functional>
#include <memory>

class QWidget;

namespace ostrivan {

class BrowserEngine
{
public:
    virtual ~BrowserEngine() = default;

    // The widget that shows the page; owned by the engine.
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    // Asks the page whether it may be left: its own guard may ask staff.
    // Calls answered(true) once it may (its unload handlers have run), or
    // answered(false) when staff chose to stay; never after the engine has
    // gone.
    virtual void askToLeave(std::function<void(bool leave)> answered) = 0;
};

struct EngineSettings
{
    // Name of the persistent profile that keeps the web application's
    // cookies, storage and cache between runs.
    QString profileName;
    // The pages the till may show: the start address's site and these
    // origins; everything else goes to the desktop's browser or is refused.
    QUrl startUrl;
    QStringList trustedOrigins;
    // window.print() and Ctrl+P on a trusted page go straight to this
    // printer (empty: the system's default) instead of a print dialog.
    bool printDirect = false;
    QString printer;
    // Device paths offered as serial ports besides the system's (tests).
    QStringList testSerialPorts;
    // What every request's Accept-Language header says, and what
    // navigator.languages lists.
    QString acceptLanguage;
    // The window stays full screen: the browser keys do not leave it.
    bool keepFullScreen = false;
    // The client certificate sent to the till's own sites without asking,
    // when exactly one meets all of these ("subject.CN=till-07"); see
    // ClientCertificatePolicy.
    QStringList clientCertificateFilter;
    // The shop's network devices that the till's pages reach although no
    // authority signed their certificates: "https://host[:port]=SHA-256
    // fingerprint"; see NetworkDevices.
    QStringList networkDevices;
    // Two fingers may zoom the page (pinch zoom). Off on a till: a zoomed
    // page has no way back but another pinch, and its buttons move away.
    bool pinchZoom = false;
    // Told on the user-interface thread whenever what the till shows, or
    // what stands in its way, changes; may be empty.
    std::function<void(const TillState &)> stateChanged = nullptr;
};

class BrowserEngineFactory
{
public:
    virtual ~BrowserEngineFactory() = default;

    // The script engine's (V8's) flags that this module's engine needs for
    // a day at the till, for --js-flags; set before create().
    virtual QStringList scriptEngineFlags() const = 0;
    // Returns nullptr and sets *error when no engine can be made.
    virtual std::unique_ptr<BrowserEngine> create(const EngineSettings &settings, QString *error) = 0;
};

} // namespace ostrivan

#define OstrivanBrowserEngineFactory_iid "org.ostrivan.BrowserEngineFactory/3"
Q_DECLARE_INTERFACE(ostrivan::BrowserEngineFactory, OstrivanBrowserEngineFactory_iid)
