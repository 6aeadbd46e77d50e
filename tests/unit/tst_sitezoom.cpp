/*
 * Checks which zoom factors SiteZoom keeps in its JSON file and which it gives back. The first
 * test chooses a factor with one object and asks a second one on the same file; the next writes
 * the file by hand and asks for the till's zoom; the last mixes an unlisted origin's stored entry
 * with new choices and reads the file itself. The objects share the trusted origins and, within a
 * test, the file's path, so the file is what carries a choice from one object to another. 1.0 is
 * the answer where nothing usable is stored.
 */
#include "navigation/trustedorigins.h"
#include "sitezoom.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

namespace {

// The shop's till, a provider it lists, and the site's other hosts, which
// the till shows too.
const TrustedOrigins kTrusted(QUrl(u"https://pos.shop.example"_s), {u"https://pay.provider.example"_s});

} // namespace

class SiteZoomTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keptAcrossARestart_data();
    void keptAcrossARestart();
    void readsOnlyWhatItWouldKeep_data();
    void readsOnlyWhatItWouldKeep();
    void keepsOtherBuildsOriginsAsWritten();
};

void SiteZoomTest::keptAcrossARestart_data()
{
    QTest::addColumn<QString>("chosenFor");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("askedFor");
    QTest::addColumn<double>("shownAt");

    QTest::newRow("the till's site") << u"https://pos.shop.example/sale"_s << 1.25 << u"https://pos.shop.example/"_s
                                     << 1.25;
    QTest::newRow("per origin: not its other hosts")
        << u"https://pos.shop.example/"_s << 1.25 << u"https://stock.shop.example/"_s << 1.0;
    QTest::newRow("another host of the site, shown, has its own")
        << u"https://stock.shop.example/"_s << 0.9 << u"https://stock.shop.example/list"_s << 0.9;
    QTest::newRow("a listed origin") << u"https://pay.provider.example/"_s << 1.5 << u"https://pay.provider.example/x"_s
                                     << 1.5;
    // The choice made for port 8443 must not reach the address on the default port, which stays at
    // 1.0.
    QTest::newRow("another port is another origin")
        << u"https://pos.shop.example:8443/"_s << 1.5 << u"https://pos.shop.example/"_s << 1.0;
    QTest::newRow("not the shop's: not kept") << u"https://ads.example/"_s << 2.0 << u"https://ads.example/"_s << 1.0;
    QTest::newRow("plain http: not kept")
        << u"http://pos.shop.example/"_s << 2.0 << u"http://pos.shop.example/"_s << 1.0;
    // A factor out of range is dropped, not cut down to the nearest allowed one: 7.0 reads back as
    // 1.0.
    QTest::newRow("beyond the engine's range: not kept")
        << u"https://pos.shop.example/"_s << 7.0 << u"https://pos.shop.example/"_s << 1.0;
}

void SiteZoomTest::keptAcrossARestart()
{
    QFETCH(QString, chosenFor);
    QFETCH(double, factor);
    QFETCH(QString, askedFor);
    QFETCH(double, shownAt);
    QTemporaryDir profile;
    const QString file = profile.filePath(u"zoom.json"_s);
    // This object is gone at the end of the statement, so the next one can know the factor only
    // from the file. Rows whose choice is not kept may leave no file at all, hence "at most one"
    // below.
    SiteZoom(&kTrusted, file).choose(QUrl(chosenFor), factor);
    QCOMPARE(SiteZoom(&kTrusted, file).zoomFor(QUrl(askedFor)), shownAt);
    // Written whole or not at all: nothing but the file is left beside it.
    QVERIFY(QDir(profile.path()).entryList(QDir::Files).size() <= 1);
}

void SiteZoomTest::readsOnlyWhatItWouldKeep_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("shownAt");

    QTest::newRow("the till's zoom") << R"({"origins": {"https://pos.shop.example": 1.5}})"_ba << 1.5;
    QTest::newRow("beyond the engine's range") << R"({"origins": {"https://pos.shop.example": 9}})"_ba << 1.0;
    QTest::newRow("not a number") << R"({"origins": {"https://pos.shop.example": "big"}})"_ba << 1.0;
    // The key has to be the bare origin. With "/sale" behind it the entry is passed over, though
    // its factor of 1.5 would be in range.
    QTest::newRow("an address, not an origin") << R"({"origins": {"https://pos.shop.example/sale": 1.5}})"_ba << 1.0;
    QTest::newRow("not JSON") << "zoom=1.5"_ba << 1.0;
}

void SiteZoomTest::readsOnlyWhatItWouldKeep()
{
    QFETCH(QByteArray, stored);
    QFETCH(double, shownAt);
    QTemporaryDir profile;
    const QString file = profile.filePath(u"zoom.json"_s);
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(stored);
    // Closed first, so that the bytes are on disk when SiteZoom reads the file.
    written.close();
    QCOMPARE(SiteZoom(&kTrusted, file).zoomFor(QUrl(u"https://pos.shop.example/"_s)), shownAt);
}

void SiteZoomTest::keepsOtherBuildsOriginsAsWritten()
{
    // A build that listed another provider left its zoom; this build does
    // not use it, and keeps it for a build that lists the provider again.
    QTemporaryDir profile;
    const QString file = profile.filePath(u"zoom.json"_s);
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(R"({"origins": {"https://old.provider.example": 1.25}})"_ba);
    written.close();
    SiteZoom zoom(&kTrusted, file);
    QCOMPARE(zoom.zoomFor(QUrl(u"https://old.provider.example/"_s)), 1.0);
    zoom.choose(QUrl(u"https://pos.shop.example/"_s), 1.1);
    zoom.choose(QUrl(u"https://pay.provider.example/"_s), 1.1);
    // Back to the normal size: nothing kept for it.
    zoom.choose(QUrl(u"https://pay.provider.example/"_s), 1.0);
    // The zoom object is still alive here, so each choice must have been written when it was made
    // and not at destruction.
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonObject origins = QJsonDocument::fromJson(written.readAll()).object().value(u"origins"_s).toObject();
    // QJsonObject gives its keys sorted, so "old" comes before "pos" whatever was chosen first.
    // The payment provider is missing because its return to 1.0 took the entry out.
    QCOMPARE(origins.keys(), (QStringList {u"https://old.provider.example"_s, u"https://pos.shop.example"_s}));
    QCOMPARE(origins.value(u"https://pos.shop.example"_s).toDouble(), 1.1);
}

QTEST_GUILESS_MAIN(SiteZoomTest)
#include "tst_sitezoom.moc"
