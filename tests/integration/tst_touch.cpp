// Touch on the real engine, as a till's touch screen gives it: through Qt's
// own path for touch events (the window system interface), into the page.
// Needs an X server, openssl and certutil. OSTRIVAN_TEST_PINCH_ZOOM=1 runs
// the engine as a build that lets a business allow pinch zoom.

#include "browserview.h"
#include "testsite.h"
#include "webenginecontroller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace ostrivan;
using namespace Qt::StringLiterals;

namespace {

constexpr char kHost[] = "touch.test";

// Where things stand on the page, in CSS pixels (the test's screen has a
// device pixel ratio of 1): a button, a field, a pad that handles touches
// itself (touch-action: none) and a panel whose context menu the page
// listens for. Each reports what reached it by fetching /seen/WHAT.
const QRect kButton(100, 50, 300, 150);
const QRect kField(100, 250, 300, 60);
const QRect kPad(450, 50, 300, 300);
const QRect kPanel(100, 360, 300, 100);
const QPoint kBlank(600, 480);

QByteArray box(const char *id, const QRect &r)
{
    return "#" + QByteArray(id) + "{position:absolute;left:" + QByteArray::number(r.x())
        + "px;top:" + QByteArray::number(r.y()) + "px;width:" + QByteArray::number(r.width())
        + "px;height:" + QByteArray::number(r.height()) + "px}";
}

QByteArray page(const QByteArray &)
{
    return "<!doctype html><meta name=viewport content='width=device-width'><title>touch</title><style>"
           "body{margin:0;height:5000px}"
        + box("button", kButton) + box("field", kField) + box("pad", kPad) + box("panel", kPanel)
        + "#pad{touch-action:none;background:#ccc}#panel{background:#eee}</style>"
          "<button id=button>Pay</button><input id=field><div id=pad></div><div id=panel>hold</div><script>"
          "const seen = what => fetch('/seen/' + what);"
          "button.onclick = () => seen('clicked-' + visualViewport.scale.toFixed(2));"
          "field.onfocus = () => seen('focused');"
          "let moves = 0;"
          "pad.addEventListener('touchmove', () => ++moves);"
          "pad.addEventListener('touchend', () => seen('pad-' + (moves > 0 ? 'moved' : 'still')"
          "    + '-page-' + (scrollY > 0 ? 'scrolled' : 'still')));"
          "panel.addEventListener('contextmenu', () => seen('contextmenu'));"
          "let scrolled = false;"
          "addEventListener('scroll', () => { if (!scrolled && scrollY > 100) { scrolled = true; seen('scrolled'); } "
          "});"
          "visualViewport.addEventListener('resize', () => seen('scale-' + visualViewport.scale.toFixed(2)));"
          // Ready once the page has been drawn: touches before that may
          // reach the engine before it knows where the page handles them.
          "addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => seen('ready'))));"
          "</script>";
}

bool pinchZoomAllowed()
{
    return qEnvironmentVariableIntValue("OSTRIVAN_TEST_PINCH_ZOOM") == 1;
}

WebEngineControllerOptions options()
{
    return {.moduleDirs = {QStringLiteral(OSTRIVAN_TEST_MODULE_DIR)},
        .moduleFileName = QStringLiteral(OSTRIVAN_TEST_MODULE_FILE),
        .engine = {.profileName = QStringLiteral("OstrivanTouchTest"),
            .startUrl = QUrl(u"https://"_s + QString::fromLatin1(kHost)),
            .trustedOrigins = {},
            .printDirect = false,
            .printer = {},
            .testSerialPorts = {},
            .acceptLanguage = {},
            .keepFullScreen = false,
            .clientCertificateFilter = {},
            .networkDevices = {},
            .pinchZoom = pinchZoomAllowed()}};
}

bool settled(QFuture<void> future)
{
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    try {
        future.waitForFinished();
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

class TouchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_site.start(m_certificates.path(), m_home.path()));

        m_view.resize(800, 600);
        m_view.show();
        QVERIFY(settled(m_controller.initialise()));
        m_view.rebuild();
        QVERIFY(QTest::qWaitForWindowExposed(&m_view));
    }

    // Every case on a fresh page, scrolled to the top and at its own scale.
    void init()
    {
        m_site.seen.clear();
        // A new address each time: a reload would bring back the scale and
        // scroll of the case before.
        QVERIFY(settled(m_controller.loadUrl(m_site.url(u"/touch?case="_s + QString::number(++m_case)))));
        QTRY_VERIFY_WITH_TIMEOUT(m_site.seen.contains(u"ready"_s), 20000);
        m_site.seen.clear();
    }

    void tapClicksAButtonAndFocusesAField()
    {
        tap(kButton.center());
        QTRY_COMPARE(m_site.seen, QStringList {u"clicked-1.00"_s});
        tap(kField.center());
        QTRY_COMPARE(m_site.seen, (QStringList {u"clicked-1.00"_s, u"focused"_s}));
    }

    void dragScrollsThePage()
    {
        drag(kBlank, kBlank - QPoint(0, 400));
        QTRY_COMPARE(m_site.seen, QStringList {u"scrolled"_s});
    }

    void aPageThatHandlesTouchesGetsThem()
    {
        drag(kPad.center() + QPoint(0, 100), kPad.center() - QPoint(0, 100));
        QTRY_COMPARE(m_site.seen, QStringList {u"pad-moved-page-still"_s});
    }

    void twoFingersZoomOnlyWhereTheBuildAllowsIt()
    {
        // Two fingers spread apart over the button, which stays under them.
        const QPoint centre = kButton.center();
        auto fingers = QTest::touchEvent(window(), touchScreen());
        fingers.press(0, at(centre - QPoint(20, 0)), window()).press(1, at(centre + QPoint(20, 0)), window());
        fingers.commit();
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(16);
            fingers.move(0, at(centre - QPoint(20 + 12 * step, 0)), window())
                .move(1, at(centre + QPoint(20 + 12 * step, 0)), window());
            fingers.commit();
        }
        fingers.release(0, at(centre - QPoint(140, 0)), window()).release(1, at(centre + QPoint(140, 0)), window());
        fingers.commit();
        if (pinchZoomAllowed()) {
            // Spread to about three times the distance: the page at about that scale.
            const auto zoomed = [this] {
                return !m_site.seen.isEmpty() && m_site.seen.last().startsWith(u"scale-"_s)
                    && m_site.seen.last().mid(6).toDouble() > 1.5;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(zoomed(), qPrintable(m_site.seen.join(u' ')), 10000);
            return;
        }
        // Anything the fingers did has reached the page before a later tap.
        tap(centre);
        QTRY_COMPARE(m_site.seen, QStringList {u"clicked-1.00"_s});
    }

    void aPressAndHoldGivesThePageItsContextMenuEventOnly_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::addColumn<bool>("menuShown");
        // The mouse's right button shows the program's menu, as before: the
        // check below can see a menu.
        QTest::newRow("right button") << false << true;
        QTest::newRow("press and hold") << true << false;
    }

    void aPressAndHoldGivesThePageItsContextMenuEventOnly()
    {
        QFETCH(bool, byTouch);
        QFETCH(bool, menuShown);
        const QPoint point = kPanel.center();
        if (byTouch) {
            QTest::touchEvent(window(), touchScreen()).press(0, at(point), window());
            QTRY_VERIFY_WITH_TIMEOUT(m_site.seen.contains(u"contextmenu"_s), 10000);
            QTest::touchEvent(window(), touchScreen()).release(0, at(point), window());
        } else {
            QTest::mouseClick(window(), Qt::RightButton, {}, at(point));
            QTRY_VERIFY_WITH_TIMEOUT(m_site.seen.contains(u"contextmenu"_s), 10000);
        }
        if (menuShown) {
            QTRY_VERIFY(QApplication::activePopupWidget());
            QApplication::activePopupWidget()->close();
            return;
        }
        // A tap after it reaches the page: no menu came up in between to take it.
        tap(kButton.center());
        QTRY_VERIFY(m_site.seen.contains(u"clicked-1.00"_s));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

private:
    static QPointingDevice *touchScreen()
    {
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }

    QWindow *window() const { return m_view.window()->windowHandle(); }

    // A point of the page, in the window's coordinates.
    QPoint at(const QPoint &pagePoint) const
    {
        QWidget *page = m_controller.pageWidget();
        return page->mapTo(page->window(), pagePoint);
    }

    void tap(const QPoint &point)
    {
        QTest::touchEvent(window(), touchScreen()).press(0, at(point), window());
        QTest::qWait(50);
        QTest::touchEvent(window(), touchScreen()).release(0, at(point), window());
    }

    // A finger drawn across the page at a finger's pace.
    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::touchEvent(window(), touchScreen()).press(0, at(from), window());
        constexpr int kSteps = 12;
        for (int step = 1; step <= kSteps; ++step) {
            QTest::qWait(16);
            QTest::touchEvent(window(), touchScreen()).move(0, at(from + (to - from) * step / kSteps), window());
        }
        QTest::touchEvent(window(), touchScreen()).release(0, at(to), window());
    }

    int m_case = 0;
    QTemporaryDir m_home;
    QTemporaryDir m_certificates;
    testing::TestSite m_site {QString::fromLatin1(kHost), page};
    WebEngineController m_controller {options()};
    BrowserView m_view {&m_controller};
};

QTEST_MAIN(TouchTest)
#include "tst_touch.moc"
