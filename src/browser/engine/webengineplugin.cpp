// The engine module: everything that links Qt WebEngine lives here.

#include "../browserengine.h"

#include <QObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace ostrivan {
namespace {

class WebEngine final : public BrowserEngine
{
public:
    explicit WebEngine(const EngineSettings &settings)
        // A named profile keeps cookies, storage and cache on disk in the
        // user's application data folder; the default one forgets them at exit.
        : m_profile(std::make_unique<QWebEngineProfile>(settings.profileName))
        , m_page(std::make_unique<QWebEnginePage>(m_profile.get()))
        , m_view(std::make_unique<QWebEngineView>())
    {
        m_view->setPage(m_page.get());
    }

    ~WebEngine() override
    {
        // Pages must go before their profile, or the engine warns and may crash.
        m_view.reset();
        m_page.reset();
        m_profile.reset();
    }

    Q_DISABLE_COPY_MOVE(WebEngine)

    QWidget *widget() override { return m_view.get(); }
    void load(const QUrl &url) override { m_page->load(url); }
    void goBack() override { m_page->triggerAction(QWebEnginePage::Back); }
    void goForward() override { m_page->triggerAction(QWebEnginePage::Forward); }
    void reload() override { m_page->triggerAction(QWebEnginePage::Reload); }

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_view;
};

} // namespace

class WebEnginePlugin final : public QObject, public BrowserEngineFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrivanBrowserEngineFactory_iid FILE "webengineplugin.json")
    Q_INTERFACES(ostrivan::BrowserEngineFactory)

public:
    std::unique_ptr<BrowserEngine> create(const EngineSettings &settings, QString *error) override
    {
        if (settings.profileName.isEmpty()) {
            if (error)
                *error = QStringLiteral("no profile name given");
            return nullptr;
        }
        // Qt Quick's software renderer draws the page without OpenGL. The
        // view then joins the window that is already on screen without Qt
        // re-creating that native window, and on machines without a GPU it
        // is both faster and lighter. It must be chosen before any view exists.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return std::make_unique<WebEngine>(settings);
    }
};

} // namespace ostrivan

#include "webengineplugin.moc"
