#include "appconfig.h"
#include "browserview.h"
#include "busyindicator.h"
#include "debuglog.h"
#include "scriptedcontroller.h"
#include "webpageviewer.h"

#include <QAbstractButton>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace ostrivan;
using namespace Qt::StringLiterals;
using Outcome = ScriptedController::Outcome;

Q_DECLARE_METATYPE(ScriptedController::Outcome)

namespace {

// A shown screen over a scripted controller that the test keeps a handle on.
struct Screen
{
    explicit Screen(Outcome initialise, Outcome load = Outcome::Succeed, Outcome command = Outcome::Succeed)
        : viewer(std::make_unique<WebPageViewer>([&] {
            auto scripted = std::make_unique<ScriptedController>();
            scripted->initialiseOutcome = initialise;
            scripted->loadOutcome = load;
            scripted->commandOutcome = command;
            controller = scripted.get();
            return scripted;
        }))
    {
        viewer->show();
    }

    BusyIndicator *indicator() const { return viewer->findChild<BusyIndicator *>(QStringLiteral("busyIndicator")); }
    BrowserView *view() const { return viewer->findChild<BrowserView *>(QStringLiteral("browserView")); }
    QAbstractButton *button(const QString &name) const { return viewer->findChild<QAbstractButton *>(name); }
    bool loading() const { return indicator()->isVisible(); }

    // Lets every continuation that is due run.
    static void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    QPointer<ScriptedController> controller;
    std::unique_ptr<WebPageViewer> viewer;
};

} // namespace

class WebPageViewerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUp_data()
    {
        QTest::addColumn<Outcome>("initialise");
        QTest::addColumn<Outcome>("load");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("showsPage");

        QTest::newRow("success") << Outcome::Succeed << Outcome::Succeed << QStringList {u"initialise"_s, u"loadUrl"_s}
                                 << QStringList {} << true;
        QTest::newRow("initialise fails, no load")
            << Outcome::Fail << Outcome::Succeed << QStringList {u"initialise"_s}
            << QStringList {u"WebView init error: PlatformError: no browser here (details)"_s} << false;
        QTest::newRow("load fails") << Outcome::Succeed << Outcome::Fail << QStringList {u"initialise"_s, u"loadUrl"_s}
                                    << QStringList {u"WebView init error: ComponentError: the browser said no"_s}
                                    << true;
    }

    void startUp()
    {
        QFETCH(Outcome, initialise);
        QFETCH(Outcome, load);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, lines);
        QFETCH(bool, showsPage);

        DebugLog log;
        Screen screen(initialise, load);
        QVERIFY2(screen.loading(), "the first frame shows the busy indicator");
        QVERIFY(screen.indicator()->isAnimating());
        QVERIFY(!screen.view()->showsPage());

        Screen::settle();
        QCOMPARE(screen.controller->calls, calls);
        QCOMPARE(log.lines(), lines);
        QVERIFY(!screen.loading());
        QVERIFY2(!screen.indicator()->isAnimating(), "a hidden indicator does not keep animating");
        QCOMPARE(screen.view()->showsPage(), showsPage);
        if (calls.contains(u"loadUrl"_s))
            QCOMPARE(screen.controller->loadedUrl, QString::fromUtf8(config::startUrl));
    }

    // The top bar draws before the engine and before any image plugin: its
    // icons come at every size a screen's scale asks for, so none is scaled.
    void topBarIconsAreImagesOfEachSize()
    {
        Screen screen(Outcome::Pending, Outcome::Pending);
        for (const auto *name : {"backButton", "forwardButton", "reloadButton"}) {
            const QIcon icon = screen.button(QString::fromLatin1(name))->icon();
            QCOMPARE(icon.availableSizes(), (QList<QSize> {{16, 16}, {20, 20}, {24, 24}, {32, 32}, {48, 48}}));
            const QImage drawn = icon.pixmap(24).toImage().convertToFormat(QImage::Format_Alpha8);
            const QByteArrayView alpha(drawn.constBits(), drawn.sizeInBytes());
            QVERIFY2(std::any_of(alpha.begin(), alpha.end(), [](char value) { return value != 0; }),
                qPrintable(QString::fromLatin1(name) + u" has a drawn icon"_s));
        }
#if defined(Q_OS_LINUX)
        QFile maps(u"/proc/self/maps"_s);
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("/imageformats/"), "no image plugin is loaded to read the icons");
        QVERIFY2(!mapped.contains("libQt6Svg"), "Qt SVG is not loaded to draw the icons");
#endif
    }

    void indicatorStaysUntilTheLoadIsAnswered()
    {
        DebugLog log;
        Screen screen(Outcome::Succeed, Outcome::Pending);
        Screen::settle();
        QVERIFY(screen.controller->isInitialised());
        QVERIFY(screen.loading());
        QVERIFY2(!screen.view()->showsPage(), "the view is not rebuilt before the start-up ends");

        screen.controller->settleLoad(true);
        Screen::settle();
        QVERIFY(!screen.loading());
        QVERIFY(screen.view()->showsPage());
        QVERIFY(log.lines().isEmpty());
    }

    // Each press starts its own action; a failing one writes its line and
    // nothing else, and no press brings the indicator back.
    void navigation_data()
    {
        QTest::addColumn<Outcome>("initialise");
        QTest::addColumn<Outcome>("load");
        QTest::addColumn<Outcome>("command");
        QTest::addColumn<bool>("expectFailureLines");

        QTest::newRow("initialise pending") << Outcome::Pending << Outcome::Succeed << Outcome::Succeed << true;
        QTest::newRow("initialise failed") << Outcome::Fail << Outcome::Succeed << Outcome::Succeed << true;
        QTest::newRow("started, commands taken") << Outcome::Succeed << Outcome::Succeed << Outcome::Succeed << false;
        QTest::newRow("started, commands fail") << Outcome::Succeed << Outcome::Succeed << Outcome::Fail << true;
        QTest::newRow("load pending, commands taken")
            << Outcome::Succeed << Outcome::Pending << Outcome::Succeed << false;
        QTest::newRow("load failed, commands taken") << Outcome::Succeed << Outcome::Fail << Outcome::Succeed << false;
    }

    void navigation()
    {
        QFETCH(Outcome, initialise);
        QFETCH(Outcome, load);
        QFETCH(Outcome, command);
        QFETCH(bool, expectFailureLines);

        Screen screen(initialise, load, command);
        Screen::settle();
        const bool loadingBefore = screen.loading();
        const bool showsPageBefore = screen.view()->showsPage();
        const QStringList callsBefore = screen.controller->calls;

        DebugLog log;
        const struct
        {
            QString button;
            QString call;
            QString line;
        } presses[] = {
            {u"backButton"_s, u"goBack"_s, u"Cannot go back"_s},
            {u"forwardButton"_s, u"goForward"_s, u"Cannot go forward"_s},
            {u"reloadButton"_s, u"reload"_s, u"Reload failed"_s},
        };
        QStringList expectedCalls = callsBefore;
        QStringList expectedLines;
        // Two quick presses of each: they overlap and each answers for itself.
        for (const auto &press : presses) {
            QAbstractButton *button = screen.button(press.button);
            QVERIFY(button);
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);
            expectedCalls << press.call << press.call;
            if (expectFailureLines)
                expectedLines << press.line << press.line;
        }
        Screen::settle();

        QCOMPARE(screen.controller->calls, expectedCalls);
        QCOMPARE(log.lines(), expectedLines);
        QCOMPARE(screen.loading(), loadingBefore);
        QCOMPARE(screen.view()->showsPage(), showsPageBefore);
    }

    // A touch screen's tap on each button of the top bar: the toolkit makes
    // it a click.
    void topBarButtonsTakeATap()
    {
        Screen screen(Outcome::Succeed);
        Screen::settle();
        static QPointingDevice *touchScreen = QTest::createTouchDevice();
        QStringList expectedCalls = screen.controller->calls;
        for (const auto &[name, call] : {std::pair {u"backButton"_s, u"goBack"_s}, {u"forwardButton"_s, u"goForward"_s},
                 {u"reloadButton"_s, u"reload"_s}}) {
            QAbstractButton *button = screen.button(name);
            QVERIFY(button);
            const QPoint centre = button->mapTo(screen.viewer.get(), button->rect().center());
            QTest::touchEvent(screen.viewer.get(), touchScreen).press(0, centre);
            QTest::touchEvent(screen.viewer.get(), touchScreen).release(0, centre);
            expectedCalls << call;
        }
        Screen::settle();
        QCOMPARE(screen.controller->calls, expectedCalls);
    }

    void topBar()
    {
        Screen screen(Outcome::Pending);
        auto *title = screen.viewer->findChild<QLabel *>(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(title->text(), u"Ostrivan"_s);

        const QStringList order = {u"backButton"_s, u"forwardButton"_s, u"reloadButton"_s};
        const QStringList names = {u"Back"_s, u"Forward"_s, u"Reload"_s};
        int previousX = title->mapTo(screen.viewer.get(), QPoint()).x();
        for (int i = 0; i < order.size(); ++i) {
            QAbstractButton *button = screen.button(order[i]);
            QVERIFY(button);
            QVERIFY2(button->text().isEmpty() && button->toolTip().isEmpty(), "icon only");
            QCOMPARE(button->accessibleName(), names[i]);
            const int x = button->mapTo(screen.viewer.get(), QPoint()).x();
            QVERIFY2(x > previousX, "title, then back, forward and reload from left to right");
            previousX = x;
            // The icons are the project's own vectors: present without an
            // icon theme and sharp at 200 %.
            const QPixmap pixmap = button->icon().pixmap(QSize(24, 24), 2.0);
            QVERIFY2(!pixmap.isNull(), qPrintable(order[i]));
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(24, 24));
            QCOMPARE(pixmap.size(), QSize(48, 48));
        }
    }

    void tearDownWhileInitialisePending_releasesAfterItSettles()
    {
        DebugLog log;
        Screen screen(Outcome::Pending);
        Screen::settle();
        QPointer<ScriptedController> controller = screen.controller;
        screen.viewer.reset();

        QVERIFY(controller);
        QVERIFY(controller->calls.contains(u"release"_s));
        QVERIFY2(!controller->releaseSettled, "the release waits for initialisation");

        // The start-up's continuation must not reach the screen that is gone.
        controller->settleInitialise(true);
        Screen::settle();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(controller.isNull(), "the controller is disposed of once released");
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_MAIN(WebPageViewerTest)
#include "tst_webpageviewer.moc"
