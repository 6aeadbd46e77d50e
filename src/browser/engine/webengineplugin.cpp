// The engine module: everything that links Qt WebEngine lives in this folder.

#include "../browserengine.h"
#include "enginecompat.h"
#include "webengine.h"

#include <QLoggingCategory>
#include <QObject>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <memory>

namespace ostrivan {

class WebEnginePlugin final : public QObject, public BrowserEngineFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrivanBrowserEngineFactory_iid FILE "webengineplugin.json")
    Q_INTERFACES(ostrivan::BrowserEngineFactory)

public:
    QStringList scriptEngineFlags() const override { return ostrivan::scriptEngineFlags(); }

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
        // The engine's start-up report would fill the debug log, which holds
        // the program's own lines (Qt 6.4 writes it at info level, 6.8 at
        // debug level, off anyway); QT_LOGGING_RULES="qt.webenginecontext=true"
        // brings it back. Qt's on-screen keyboard (a till with no keyboard)
        // warns that its word dictionaries are missing, though no page's
        // field asks for word suggestions. One call: each replaces the last.
        QLoggingCategory::setFilterRules(
            QStringLiteral("qt.webenginecontext.info=false\nqt.virtualkeyboard.hunspell.warning=false"));
        return std::make_unique<WebEngine>(settings);
    }
};

} // namespace ostrivan

#include "webengineplugin.moc"
