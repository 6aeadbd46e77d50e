#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace ostrivan {

// The controller of one embedded browser. Every operation returns at once
// and settles its future later on the user-interface thread; a failure is a
// BrowserError stored in the future.
class BrowserController : public QObject
{
    Q_OBJECT

public:
    explicit BrowserController(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~BrowserController() override = default;
    Q_DISABLE_COPY_MOVE(BrowserController)

    // Settles once a browser instance exists and a view can show it.
    virtual QFuture<void> initialise() = 0;
    // Settles when the browser has taken the navigation request, not when
    // the page has loaded.
    virtual QFuture<void> loadUrl(const QString &url) = 0;
    virtual QFuture<void> goBack() = 0;
    virtual QFuture<void> goForward() = 0;
    virtual QFuture<void> reload() = 0;
    // Waits for initialisation to settle, then releases the browser; every
    // later operation does nothing.
    virtual QFuture<void> release() = 0;

    // Asks the page whether the till may close (see BrowserEngine::askToLeave)
    // and calls answered on context's thread, never once context is gone.
    // Without a page to ask, the answer is yes.
    virtual void askToLeave(QObject *context, std::function<void(bool leave)> answered);

    virtual bool isInitialised() const = 0;
    // The widget that shows the page, once initialised; the controller keeps
    // ownership and deletes it on release.
    virtual QWidget *pageWidget() const = 0;
};

// Starts the controller's release and disposes of it once that has settled,
// without making the caller wait. Should the application end first, the
// application object deletes it.
void releaseInBackground(std::unique_ptr<BrowserController> controller);

} // namespace ostrivan
