#include "navigation/navigationpolicy.h"
#include "navigation/trustedorigins.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ostrivan::NavigationVerdict)
Q_DECLARE_METATYPE(ostrivan::NewWindowVerdict)
Q_DECLARE_METATYPE(ostrivan::MainFrameRequest)
Q_DECLARE_METATYPE(ostrivan::RequestVerdict)

namespace {

// The shop of the test build: its start address and one listed provider.
const TrustedOrigins &shop()
{
    static const TrustedOrigins trusted(QUrl(u"https://ostrivan.test"_s), {u"https://signin.provider.test"_s});
    return trusted;
}

// Where the table in docs/pages.md sends each kind of address.
const QString kStart = u"https://ostrivan.test/dest"_s;
const QString kSameSite = u"https://pay.ostrivan.test/dest"_s;
const QString kProvider = u"https://signin.provider.test/dest"_s;
const QString kOther = u"https://elsewhere.test/dest"_s;
const QString kHttp = u"http://ostrivan.test/dest"_s;
const QString kMail = u"mailto:till@shop.test"_s;
const QString kPhone = u"tel:+380441234567"_s;
const QString kCustom = u"ms-officecmd:open"_s;
const QString kFile = u"file:///etc/passwd"_s;

} // namespace

class NavigationPolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The table in docs/pages.md: what a link the user clicks, a redirect
    // or a script moving the page, and a frame's navigation do.
    void decideNavigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("userFollowed");
        QTest::addColumn<NavigationVerdict>("verdict");
        using V = NavigationVerdict;
        const struct
        {
            const char *name;
            QString url;
            V clicked;
            V moved;
            V inFrame;
        } rows[] = {
            {"start origin", kStart, V::Show, V::Show, V::Show},
            {"same site", kSameSite, V::Show, V::Show, V::Show},
            {"listed provider", kProvider, V::Show, V::Show, V::Show},
            {"other https site", kOther, V::Desktop, V::Notice, V::Show},
            {"http", kHttp, V::Desktop, V::Notice, V::Refuse},
            {"mailto", kMail, V::Desktop, V::Refuse, V::Refuse},
            {"tel", kPhone, V::Desktop, V::Refuse, V::Refuse},
            {"custom scheme", kCustom, V::Refuse, V::Refuse, V::Refuse},
            {"file", kFile, V::Refuse, V::Refuse, V::Refuse},
            // The empty document takes the origin of whoever sent the page.
            {"about:blank", u"about:blank"_s, V::Refuse, V::Refuse, V::Show},
            {"data", u"data:text/html,receipt"_s, V::Show, V::Show, V::Show},
            {"blob of the shop", u"blob:https://ostrivan.test/6f1c"_s, V::Show, V::Show, V::Show},
            {"blob of another site", u"blob:https://elsewhere.test/6f1c"_s, V::Refuse, V::Refuse, V::Show},
            {"error page", u"chrome-error://chromewebdata/"_s, V::Show, V::Show, V::Show},
        };
        for (const auto &row : rows) {
            QTest::addRow("%s, clicked", row.name) << row.url << true << true << row.clicked;
            QTest::addRow("%s, moved by the page", row.name) << row.url << true << false << row.moved;
            QTest::addRow("%s, in a frame", row.name) << row.url << false << false << row.inFrame;
        }
        // A frame's own link the user clicks: the desktop's programs only.
        QTest::newRow("mailto, clicked in a frame") << kMail << false << true << V::Desktop;
        QTest::newRow("other https site, clicked in a frame") << kOther << false << true << V::Show;
    }

    // A window opened empty is its opener's to fill; any other page's
    // empty document would be whoever sent it there.
    void decideNavigation_emptyWindow()
    {
        const NavigationRequest blank {.url = QUrl(u"about:blank"_s), .mainFrame = true, .emptyWindow = true};
        QCOMPARE(ostrivan::decideNavigation(blank, shop()), NavigationVerdict::Show);
        const NavigationRequest elsewhere {.url = QUrl(kOther), .mainFrame = true, .emptyWindow = true};
        QCOMPARE(ostrivan::decideNavigation(elsewhere, shop()), NavigationVerdict::Notice);
    }

    void decideNavigation()
    {
        QFETCH(QString, url);
        QFETCH(bool, mainFrame);
        QFETCH(bool, userFollowed);
        QFETCH(NavigationVerdict, verdict);
        QCOMPARE(ostrivan::decideNavigation(
                     {.url = QUrl(url), .mainFrame = mainFrame, .userFollowed = userFollowed}, shop()),
            verdict);
    }

    void decideNewWindow_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<NewWindowVerdict>("verdict");
        using V = NewWindowVerdict;
        QTest::newRow("trusted address") << kStart << true << V::Open;
        QTest::newRow("listed provider") << kProvider << true << V::Open;
        QTest::newRow("empty") << QString() << true << V::OpenEmpty;
        QTest::newRow("about:blank") << u"about:blank"_s << true << V::OpenEmpty;
        QTest::newRow("Qt 6.4's empty address") << u"about:blank#blocked"_s << true << V::OpenEmpty;
        QTest::newRow("other https site") << kOther << true << V::Desktop;
        QTest::newRow("http") << kHttp << true << V::Desktop;
        QTest::newRow("mailto") << kMail << true << V::Desktop;
        QTest::newRow("custom scheme") << kCustom << true << V::Block;
        QTest::newRow("file") << kFile << true << V::Block;
        QTest::newRow("about:srcdoc") << u"about:srcdoc"_s << true << V::Block;
        QTest::newRow("without the user: trusted") << kStart << false << V::Block;
        QTest::newRow("without the user: empty") << QString() << false << V::Block;
        QTest::newRow("without the user: elsewhere") << kOther << false << V::Block;
    }

    void decideNewWindow()
    {
        QFETCH(QString, url);
        QFETCH(bool, userInitiated);
        QFETCH(NewWindowVerdict, verdict);
        QCOMPARE(ostrivan::decideNewWindow(QUrl(url), userInitiated, shop()), verdict);
    }

    // Who opened a window, as its first, empty document tells.
    void keepsNewWindow_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<bool>("holdsWindow");
        QTest::addColumn<bool>("kept");
        QTest::newRow("start origin") << u"https://ostrivan.test"_s << true << true;
        QTest::newRow("same site") << u"https://pay.ostrivan.test"_s << true << true;
        QTest::newRow("listed provider") << u"https://signin.provider.test"_s << true << true;
        QTest::newRow("other https site") << u"https://elsewhere.test"_s << true << false;
        QTest::newRow("start host over http") << u"http://ostrivan.test"_s << true << false;
        QTest::newRow("sandboxed or data: frame") << u"null"_s << true << false;
        QTest::newRow("not known") << QString() << true << false;
        QTest::newRow("an address, not an origin") << u"https://ostrivan.test/page"_s << true << false;
        QTest::newRow("nobody holds it (target=_blank link)") << u"null"_s << false << true;
        QTest::newRow("the shop's own, let go of since") << u"https://ostrivan.test"_s << false << true;
        // It still holds the window's object, and writes into it.
        QTest::newRow("other https site, let go of since (w.opener = null)")
            << u"https://elsewhere.test"_s << false << false;
        QTest::newRow("not known, nobody holds it") << QString() << false << false;
    }

    void keepsNewWindow()
    {
        QFETCH(QString, creator);
        QFETCH(bool, holdsWindow);
        QFETCH(bool, kept);
        QCOMPARE(ostrivan::keepsNewWindow({.origin = creator, .holdsWindow = holdsWindow}, shop()), kept);
    }

    // A window opened empty that nobody holds (noopener) would stay empty.
    void keepsNewWindow_emptyAndHeldByNobody()
    {
        QVERIFY(!ostrivan::keepsNewWindow({.origin = u"null"_s, .holdsWindow = false, .emptyWindow = true}, shop()));
        QVERIFY(ostrivan::keepsNewWindow(
            {.origin = u"https://ostrivan.test"_s, .holdsWindow = true, .emptyWindow = true}, shop()));
    }

    // A main-frame request as it goes out, its initiator known: who may
    // move the till's page where, and when a form is sent again.
    void decideMainFrameRequest_data()
    {
        QTest::addColumn<MainFrameRequest>("request");
        QTest::addColumn<RequestVerdict>("verdict");
        using K = MainFrameRequest::Kind;
        using V = RequestVerdict;
        const QString shop = u"https://ostrivan.test"_s;
        const QString other = u"https://elsewhere.test"_s;
        const auto from = [&shop](const QString &initiator, const QString &url) {
            return MainFrameRequest {.url = QUrl(url), .initiator = initiator, .shownOrigin = shop};
        };
        const auto with = [](MainFrameRequest request, auto change) {
            change(request);
            return request;
        };

        QTest::newRow("the start address") << MainFrameRequest {.url = QUrl(kStart), .kind = K::FromProgram} << V::Send;
        QTest::newRow("the program sent elsewhere")
            << MainFrameRequest {.url = QUrl(kOther), .kind = K::FromProgram} << V::Refuse;
        QTest::newRow("the page's own link") << from(shop, kSameSite) << V::Send;
        QTest::newRow("the page's own form")
            << with(from(shop, kStart), [](auto &r) { r.sendsForm = r.formSubmitted = true; }) << V::Send;
        QTest::newRow("a page on a host of the site without powers, moving itself") << with(
            from(u"https://pay.ostrivan.test"_s, kStart),
            [](auto &r) { r.shownOrigin = u"https://pay.ostrivan.test"_s; }) << V::Send;

        // A form sent again.
        const MainFrameRequest reload {.url = QUrl(kStart), .kind = K::Reload, .initiator = shop, .sendsForm = true};
        QTest::newRow("a form's answer reloaded") << reload << V::RefuseResend;
        QTest::newRow("... when staff said so") << with(reload, [](auto &r) { r.resendAllowed = true; }) << V::Send;
        QTest::newRow("a page without a form reloaded")
            << with(reload, [](auto &r) { r.sendsForm = false; }) << V::Send;
        QTest::newRow("a form's answer reloaded by the page's script")
            << with(from(shop, kStart), [](auto &r) { r.sendsForm = true; }) << V::RefuseResend;
        QTest::newRow("a form's answer shown by back or forward")
            << with(reload, [](auto &r) { r.kind = MainFrameRequest::Kind::History; }) << V::Send;
        QTest::newRow("a window's first form")
            << with(from(shop, kStart), [](auto &r) { r.sendsForm = r.opensWindow = true; }) << V::Send;

        // A frame of another site.
        QTest::newRow("a frame moves the page, no click") << from(other, kStart) << V::Refuse;
        QTest::newRow("a frame moves the page after a click in it")
            << with(from(other, kStart), [](auto &r) { r.initiatorActivated = true; }) << V::Send;
        QTest::newRow("a frame's form into the page, no click")
            << with(from(other, kStart), [](auto &r) { r.sendsForm = r.formSubmitted = true; }) << V::Refuse;
        QTest::newRow("a frame moves the page elsewhere after a click") << with(from(other, kOther), [](auto &r) {
            r.initiatorActivated = true;
            r.elsewhere = MainFrameRequest::Elsewhere::Desktop;
        }) << V::Refuse;
        QTest::newRow("a frame moves the page elsewhere, long after a click")
            << with(from(other, kOther), [](auto &r) { r.elsewhere = MainFrameRequest::Elsewhere::Notice; })
            << V::Refuse;
        QTest::newRow("a sandboxed frame moves the page") << from(u"null"_s, kStart) << V::Refuse;
        QTest::newRow("a frame of the site's other host moves the page")
            << from(u"https://pay.ostrivan.test"_s, kStart) << V::Refuse;
        QTest::newRow("the listed provider's frame moves the page")
            << from(u"https://signin.provider.test"_s, kStart) << V::Send;
        QTest::newRow("a frame's window, after a click in it")
            << with(from(other, kStart), [](auto &r) { r.opensWindow = r.initiatorActivated = true; }) << V::Refuse;
        QTest::newRow("a window the site's other host opens")
            << with(from(u"https://pay.ostrivan.test"_s, kStart), [](auto &r) { r.opensWindow = true; }) << V::Send;

        // Outside the till.
        QTest::newRow("the page's link elsewhere, followed")
            << with(from(shop, kOther), [](auto &r) { r.elsewhere = MainFrameRequest::Elsewhere::Desktop; })
            << V::Desktop;
        QTest::newRow("the page's script elsewhere")
            << with(from(shop, kOther), [](auto &r) { r.elsewhere = MainFrameRequest::Elsewhere::Notice; })
            << V::Notice;
        QTest::newRow("elsewhere, not asked for") << from(shop, kOther) << V::Refuse;
    }

    void decideMainFrameRequest()
    {
        QFETCH(MainFrameRequest, request);
        QFETCH(RequestVerdict, verdict);
        QCOMPARE(ostrivan::decideMainFrameRequest(request, shop()), verdict);
    }
};

QTEST_APPLESS_MAIN(NavigationPolicyTest)
#include "tst_navigationpolicy.moc"
