#include "myapp.h"

#include "appconfig.h"
#include "bitmapicon.h"
#include "journallog.h"
#include "servicenotifier.h"
#include "singleinstance.h"
#include "waylandseat.h"
#include "webpageviewer.h"
#include "windowplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

// QtCore's own: runs the routines registered with qAddPostRoutine, which the
// application object's destructor would run. Qt WebEngine shuts its engine
// down in one, and only that writes the profile's cookies and storage out.
// Exported by QtCore 6 but declared in no public header.
Q_CORE_EXPORT void qt_call_post_routines();

namespace ostrivan {

namespace {
// A common till screen: the window fills it, or sits centred on a larger one.
constexpr QSize kPreferredWindowSize(1280, 800);

// The program's own texts and Qt's (its print and file dialogs, the
// engine's menus and questions) in the staff's language, the system's, not
// the one the program formats numbers and dates in. Qt's catalogues come
// from its translations folder (Debian's qt6-translations-l10n; beside the
// program on Windows); a language without a catalogue stays English.
void useStaffLanguage(QApplication *application)
{
    const QLocale staff = QLocale::system();
#if defined(Q_OS_WIN)
    // Where windeployqt puts them.
    const QString qtCatalogues = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    const QString qtCatalogues = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    const std::pair<QString, QString> catalogues[] = {
        {QStringLiteral("ostrivan"), QStringLiteral(":/i18n")},
        {QStringLiteral("qtbase"), qtCatalogues},
        {QStringLiteral("qtwebengine"), qtCatalogues},
    };
    for (const auto &[name, folder] : catalogues) {
        auto *translator = new QTranslator(application);
        if (translator->load(staff, name, QStringLiteral("_"), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}
// A till with no keyboard types on Qt's on-screen keyboard, which shows
// while a page's field has the focus. On Wayland it cannot place its window;
// the compositor's own on-screen keyboard serves there.
void useOnScreenKeyboard()
{
    if (!config::onScreenKeyboard || showsOnWayland())
        return;
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
}

} // namespace

AppFrame MyApp::build() const
{
    return {
        .title = QString::fromUtf8(config::title),
        .locale = QLocale(QLocale::English, QLocale::UnitedStates),
        .homeScreen = [] { return std::make_unique<WebPageViewer>(); },
    };
}

int runApp(const MyApp &root, char *programName)
{
    const AppFrame frame = root.build();
    // Standard error is looked at before the engine's log filter takes its
    // place, and before anything is logged.
    useJournalPriorities();

    // A Wayland compositor with no seat yet (a kiosk's, before its touch
    // screen is there): Qt 6.4's Wayland input method then crashes the
    // program when a page's field takes the focus. With no keyboard there is
    // nothing for an input method to do: the toolkit gets none.
    if (qEnvironmentVariableIsEmpty("QT_IM_MODULE") && waylandWithoutSeat())
        qputenv("QT_IM_MODULE", "none");
    useOnScreenKeyboard();

    // The program reads no command line: the toolkit and the engine see the
    // program's name only.
    int argc = 1;
    char *argv[] = {programName, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(frame.title);
    QApplication::setApplicationDisplayName(frame.title);
    QApplication::setApplicationVersion(QString::fromUtf8(config::version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(config::desktopId));
    QLocale::setDefault(frame.locale);
    // The toolkit's own light look, whatever the desktop's colour scheme.
    QApplication::setPalette(QApplication::style()->standardPalette());
    // Where systemd runs the program as a watched service; taken before any
    // other process starts.
    ServiceNotifier service(ServiceNotifier::takeFromEnvironment());

    // Held until exec() has returned, by when the aboutToQuit handler below
    // has had the engine write the profile out: no second launch opens the
    // profile while it is being written.
    SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), QStringLiteral("ostrivan"));
    if (!instance.isPrimary())
        return 0;

    std::unique_ptr<QWidget> window = frame.homeScreen();
    window->setWindowTitle(frame.title);
    placeNewWindow(window.get(), kPreferredWindowSize, QGuiApplication::primaryScreen());
    if (config::fullScreen) {
        // On the primary screen, where placeNewWindow put it.
        window->setWindowState(Qt::WindowFullScreen);
    }
    window->show();
    service.readyOnceDrawn(window.get());
    // A session with no window manager (a kiosk that starts the program
    // alone) gives no window the keyboard: the till's takes it, as a window
    // manager gives a new window. Pages that wait for the focus, and copy
    // buttons, work only in a focused window.
    window->activateWindow();
    // Nothing in the window's first frame needs these: its icon (every size
    // of it goes to the window system) and the catalogues of translated
    // texts, which the program's first texts (the engine's) come after.
    QTimer::singleShot(0, &application, [&application] {
        QApplication::setWindowIcon(bitmapIcon(QStringLiteral("app")));
        useStaffLanguage(&application);
    });
    instance.onActivationRequest([&window] {
        // A launch while this one ends (the page's last requests going out).
        if (!window)
            return;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    });

    // The screen is torn down while the application still exists, so that
    // the browser releases its pages and profile in order and the profile is
    // written out. That happens on aboutToQuit, not after exec() returns:
    // at log-off and shutdown Windows ends the process right after Qt has
    // emitted aboutToQuit (WM_ENDSESSION), and exec() never returns there.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&window, &service] {
        // Once: the page's last requests go out in an event loop, where the
        // session's end may come again.
        if (!window)
            return;
        // The engine's end may take a few seconds: no watchdog waits on it.
        service.stopping();
        // Gone from the screen at once; the page's last requests may still
        // go out while the browser is torn down (and no window closing
        // then ends the application a second time).
        QApplication::setQuitOnLastWindowClosed(false);
        window->hide();
        window.reset();
        // What the engine left for deletion goes before the engine itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qt_call_post_routines();
    });
    return QApplication::exec();
}

} // namespace ostrivan
