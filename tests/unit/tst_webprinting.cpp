/*
 * Checks the translation between what a page says about printing and what CUPS understands, with
 * no print server involved. Printer and job attributes come in as IPP maps and must leave under
 * the page's names; a page's job attributes go the other way and become CUPS options or one
 * refusal. Other tables cover which origins may print, a printer's id and the format of a
 * document. The helpers at the top build both kinds of map, and the two sample queues serve both
 * directions, so a change to one of them reaches several tables.
 */
#include "jobattributes.h"
#include "jobtemplate.h"
#include "navigation/trustedorigins.h"
#include "printerattributes.h"
#include "printingorigins.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

using Options = QList<std::pair<QByteArray, QByteArray>>;

// Lets the enum be stored in a test table's column. The macro specialises a template of Qt's, so
// it has to stand outside any namespace.
Q_DECLARE_METATYPE(ostrivan::DocumentFormat)

namespace {

// An IPP range, with both ends belonging to it. The page's form of the same thing has "from" and
// "to" instead: range(1, 9999) becomes from 1 to 9999.
QVariantMap range(int lower, int upper)
{
    return {{u"lower"_s, lower}, {u"upper"_s, upper}};
}

// Lengths are in hundredths of a millimetre, so 21590 is 215.9 mm. They are taken as QVariant
// because a length may be a number or a range, and each value is wrapped in a list, as IPP
// attributes may have several.
QVariantMap size(const QVariant &x, const QVariant &y)
{
    return {{u"media-size"_s,
        QVariantList {QVariantMap {{u"x-dimension"_s, QVariantList {x}}, {u"y-dimension"_s, QVariantList {y}}}}}};
}

// Works on a copy of the collection, so the caller's map stays without a name.
QVariantMap named(QVariantMap media, const QString &name)
{
    media.insert(u"media-size-name"_s, QVariantList {name});
    return media;
}

QVariantMap dpi(int x, int y)
{
    return {{u"x"_s, x}, {u"y"_s, y}, {u"units"_s, u"dpi"_s}};
}

// An office queue as CUPS reads it from its driver (the end-to-end tests'
// OFFICE_PPD), with a custom size range as a receipt printer's driver has.
IppAttributes office()
{
    // Its A4 is 20990 by 29704, a little off the 21000 by 29700 that a page asks for, so matching
    // papers needs some tolerance. The third paper is a range: 58 to 80 mm wide and 20 to 3000 mm
    // long. There is no default document format here, which makes the expected one a choice of the
    // code under test.
    return {
        {u"printer-state"_s, QVariantList {3}},
        {u"printer-state-message"_s, QVariantList {QString()}},
        {u"printer-state-reasons"_s, QVariantList {u"none"_s}},
        {u"copies-default"_s, QVariantList {1}},
        {u"copies-supported"_s, QVariantList {range(1, 9999)}},
        {u"document-format-supported"_s,
            QVariantList {u"application/octet-stream"_s, u"application/pdf"_s, u"application/vnd.cups-raw"_s}},
        {u"media-col-default"_s, QVariantList {named(size(20990, 29704), u"iso_a4_210x297mm"_s)}},
        {u"media-col-database"_s,
            QVariantList {named(size(20990, 29704), u"iso_a4_210x297mm"_s), size(21590, 27940),
                size(range(5800, 8000), range(2000, 300000))}},
        {u"media-source-supported"_s, QVariantList {u"auto"_s, u"tray-1"_s}},
        {u"multiple-document-handling-supported"_s,
            QVariantList {u"separate-documents-uncollated-copies"_s, u"separate-documents-collated-copies"_s}},
        {u"orientation-requested-supported"_s, QVariantList {3, 4, 5, 6}},
        {u"page-ranges-supported"_s, QVariantList {true}},
        {u"printer-resolution-default"_s, QVariantList {dpi(600, 600)}},
        {u"printer-resolution-supported"_s, QVariantList {dpi(300, 300), dpi(600, 600)}},
        // "auto" is IPP's, not the page's.
        {u"print-color-mode-default"_s, QVariantList {u"color"_s}},
        {u"print-color-mode-supported"_s, QVariantList {u"auto"_s, u"monochrome"_s, u"color"_s}},
        {u"print-quality-default"_s, QVariantList {4}},
        {u"print-quality-supported"_s, QVariantList {4, 5}},
        {u"sides-default"_s, QVariantList {u"one-sided"_s}},
        {u"sides-supported"_s, QVariantList {u"one-sided"_s, u"two-sided-long-edge"_s, u"two-sided-short-edge"_s}},
    };
}

// A raw queue (a receipt printer's, a label printer's): it says nothing of
// papers, sides or colour, and takes every format.
IppAttributes rawQueue()
{
    // What is left out matters here: there are no papers, trays or sides, and the colour mode has
    // a default but no list of supported values. The job table relies on that to see such requests
    // refused.
    return {
        {u"printer-state"_s, QVariantList {5}},
        {u"printer-state-message"_s, QVariantList {u"Out of paper"_s}},
        {u"printer-state-reasons"_s, QVariantList {u"paused"_s, u"media-empty-error"_s}},
        {u"copies-default"_s, QVariantList {1}},
        {u"copies-supported"_s, QVariantList {range(1, 9999)}},
        {u"document-format-supported"_s,
            QVariantList {
                u"application/octet-stream"_s, u"application/pdf"_s, u"application/vnd.cups-raw"_s, u"text/plain"_s}},
        {u"orientation-requested-supported"_s, QVariantList {3, 4, 5, 6}},
        {u"page-ranges-supported"_s, QVariantList {true}},
        {u"print-color-mode-default"_s, QVariantList {u"monochrome"_s}},
        {u"print-quality-default"_s, QVariantList {4}},
    };
}

QVariantMap a4()
{
    // The page's own form, with plain numbers and no lists around them, and the exact lengths of
    // A4.
    return {{u"mediaSize"_s, QVariantMap {{u"xDimension"_s, 21000}, {u"yDimension"_s, 29700}}}};
}

QVariantList pages(std::initializer_list<std::pair<int, int>> ranges)
{
    // Keeps the ranges in the order given and does not check them, so that a row can also build
    // backward or unsorted ones.
    QVariantList list;
    for (const auto &[from, to] : ranges)
        list.append(QVariantMap {{u"from"_s, from}, {u"to"_s, to}});
    return list;
}

IppAttributes job(int state, const QStringList &reasons, int impressions = 0)
{
    // Copied one by one, since the attribute has to be a list of variants and not a list of
    // strings. With no reasons given it is an empty list, which is a case of its own in the table.
    QVariantList told;
    for (const QString &reason : reasons)
        told.append(reason);
    return {{u"job-state"_s, QVariantList {state}}, {u"job-state-reasons"_s, told},
        {u"job-impressions-completed"_s, QVariantList {impressions}}};
}

} // namespace

class WebPrintingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void originsWithPrinting_data()
    {
        // "origins" is compared in order: the start address's origin comes first, then the listed
        // ones.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("origins");
        QTest::newRow("the start address's origin and a listed one")
            << u"https://ostrivan.test/till?shop=7"_s << QStringList {u"https://signin.provider.test"_s}
            << QStringList {u"https://ostrivan.test"_s, u"https://signin.provider.test"_s};
        // A listed origin may have a port of its own and keeps it in the result, unlike a start
        // address with one, further down.
        QTest::newRow("a listed origin's own port")
            << u"https://ostrivan.test"_s << QStringList {u"https://back.office.test:8443"_s}
            << QStringList {u"https://ostrivan.test"_s, u"https://back.office.test:8443"_s};
        // Port 443 is the default for https and is dropped, and the umlaut turns into its ASCII
        // form. Left as typed, these texts would not equal the origin that a document reports.
        QTest::newRow("written as a document's origin reads: lower case, ASCII, no default port")
            << u"https://Till.Ostrivan.TEST:443/"_s << QStringList {u"https://bäckerei.test"_s}
            << QStringList {u"https://till.ostrivan.test"_s, u"https://xn--bckerei-5wa.test"_s};
        QTest::newRow("a listed origin that is not https, and the start's twice")
            << u"https://ostrivan.test"_s << QStringList {u"http://printer.test"_s, u"https://ostrivan.test"_s}
            << QStringList {u"https://ostrivan.test"_s};
        // The start address's own site holds the powers at its own origin only.
        QTest::newRow("a start address on another port has none")
            << u"https://ostrivan.test:8443"_s << QStringList {} << QStringList {};
        QTest::newRow("a start address that is not https has none")
            << u"http://ostrivan.test"_s << QStringList {} << QStringList {};
    }

    void originsWithPrinting()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, origins);
        // Built from the same start address and list as the call below, so the two arguments
        // cannot disagree.
        const TrustedOrigins trusted(QUrl(start), listed);
        QCOMPARE(ostrivan::originsWithPrinting(QUrl(start), listed, trusted), origins);
    }

    void printerStateReasons_data()
    {
        // IPP may end a reason with its severity: "-error", "-warning" or "-report". The page gets
        // the reason without it, so "media-empty-error" is read as "media-empty".
        QTest::addColumn<QStringList>("ipp");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("nothing to say") << QStringList {u"none"_s} << QStringList {u"none"_s};
        QTest::newRow("stopped by hand") << QStringList {u"paused"_s} << QStringList {u"paused"_s};
        QTest::newRow("out of paper, as the printer reports it")
            << QStringList {u"paused"_s, u"media-empty-error"_s} << QStringList {u"paused"_s, u"media-empty"_s};
        QTest::newRow("a warning and a report") << QStringList {u"toner-low-warning"_s, u"cover-open-report"_s}
                                                << QStringList {u"toner-low"_s, u"cover-open"_s};
        // The first two both become "other", which is listed once, at the place of the first.
        // "media-jam-error" is a standard reason and only loses its ending.
        QTest::newRow("CUPS's own and a vendor's, each once as other") << QStringList {u"cups-missing-filter-warning"_s,
            u"com.example-jam-error"_s, u"media-jam-error"_s} << QStringList {u"other"_s, u"media-jam"_s};
        // "none" means that there is nothing to report, so it is dropped as soon as a real reason
        // stands beside it.
        QTest::newRow("none beside a reason")
            << QStringList {u"none"_s, u"media-low-warning"_s} << QStringList {u"media-low"_s};
    }

    void printerStateReasons()
    {
        QFETCH(QStringList, ipp);
        QFETCH(QStringList, reasons);
        QVariantList values;
        for (const QString &reason : ipp)
            values.append(reason);
        QCOMPARE(printerStateReasonsFrom(values), reasons);
    }

    void webPrinterAttributes_data()
    {
        QTest::addColumn<IppAttributes>("printer");
        QTest::addColumn<QVariantMap>("expected");
        // The queue's own lengths are passed on unrounded: the page reads 20990 by 29704, not the
        // nominal 21000 by 29700.
        const QVariantMap a4Named {{u"mediaSizeName"_s, u"iso_a4_210x297mm"_s},
            {u"mediaSize"_s, QVariantMap {{u"xDimension"_s, 20990}, {u"yDimension"_s, 29704}}}};
        const auto resolution = [](int x, int y) {
            return QVariantMap {{u"crossFeedDirectionResolution"_s, x}, {u"feedDirectionResolution"_s, y},
                {u"units"_s, u"dots-per-inch"_s}};
        };
        // Numbers turn into words: state 3 is "idle", quality 4 "normal" and 5 "high", and
        // orientations 3 to 6 become the four names in that order. "application/octet-stream" is
        // left out of the formats, "auto" out of the colour modes, and PDF is given as the default
        // format.
        QTest::newRow("an office printer")
            << office()
            << QVariantMap {
                   {u"printerState"_s, u"idle"_s},
                   {u"printerStateMessage"_s, QString()},
                   {u"printerStateReasons"_s, QStringList {u"none"_s}},
                   {u"copiesDefault"_s, 1},
                   {u"copiesSupported"_s, QVariantMap {{u"from"_s, 1}, {u"to"_s, 9999}}},
                   {u"documentFormatDefault"_s, u"application/pdf"_s},
                   {u"documentFormatSupported"_s, QStringList {u"application/pdf"_s, u"application/vnd.cups-raw"_s}},
                   {u"mediaColDefault"_s, a4Named},
                   {u"mediaColDatabase"_s,
                       QVariantList {a4Named,
                           QVariantMap {
                               {u"mediaSize"_s, QVariantMap {{u"xDimension"_s, 21590}, {u"yDimension"_s, 27940}}}},
                           // A custom size: the lengths it may take.
                           QVariantMap {{u"mediaSize"_s,
                               QVariantMap {{u"xDimension"_s, QVariantMap {{u"from"_s, 5800}, {u"to"_s, 8000}}},
                                   {u"yDimension"_s, QVariantMap {{u"from"_s, 2000}, {u"to"_s, 300000}}}}}}}},
                   {u"mediaSourceSupported"_s, QStringList {u"auto"_s, u"tray-1"_s}},
                   {u"multipleDocumentHandlingSupported"_s,
                       QStringList {
                           u"separate-documents-uncollated-copies"_s, u"separate-documents-collated-copies"_s}},
                   {u"orientationRequestedSupported"_s,
                       QStringList {u"portrait"_s, u"landscape"_s, u"reverse-landscape"_s, u"reverse-portrait"_s}},
                   {u"printerResolutionDefault"_s, resolution(600, 600)},
                   {u"printerResolutionSupported"_s, QVariantList {resolution(300, 300), resolution(600, 600)}},
                   {u"printColorModeDefault"_s, u"color"_s},
                   {u"printColorModeSupported"_s, QStringList {u"monochrome"_s, u"color"_s}},
                   {u"printQualityDefault"_s, u"normal"_s},
                   {u"printQualitySupported"_s, QStringList {u"normal"_s, u"high"_s}},
                   {u"sidesDefault"_s, u"one-sided"_s},
                   {u"sidesSupported"_s,
                       QStringList {u"one-sided"_s, u"two-sided-long-edge"_s, u"two-sided-short-edge"_s}},
               };
        // What the queue does not mention is absent from the result, not empty or null: there is
        // no mediaColDatabase, and the colour mode has a default but no supported list.
        // "text/plain" is dropped from the formats.
        QTest::newRow("a stopped raw queue out of paper")
            << rawQueue()
            << QVariantMap {
                   {u"printerState"_s, u"stopped"_s},
                   {u"printerStateMessage"_s, u"Out of paper"_s},
                   {u"printerStateReasons"_s, QStringList {u"paused"_s, u"media-empty"_s}},
                   {u"copiesDefault"_s, 1},
                   {u"copiesSupported"_s, QVariantMap {{u"from"_s, 1}, {u"to"_s, 9999}}},
                   {u"documentFormatDefault"_s, u"application/pdf"_s},
                   {u"documentFormatSupported"_s, QStringList {u"application/pdf"_s, u"application/vnd.cups-raw"_s}},
                   {u"orientationRequestedSupported"_s,
                       QStringList {u"portrait"_s, u"landscape"_s, u"reverse-landscape"_s, u"reverse-portrait"_s}},
                   {u"printColorModeDefault"_s, u"monochrome"_s},
                   {u"printQualityDefault"_s, u"normal"_s},
               };
        // Without PDF among its formats the queue gets no default format. State 4 is "processing".
        QTest::newRow("a queue that takes raw bytes only, busy")
            << IppAttributes {{u"printer-state"_s, QVariantList {4}},
                   {u"document-format-supported"_s, QVariantList {u"application/vnd.cups-raw"_s}}}
            << QVariantMap {{u"printerState"_s, u"processing"_s},
                   {u"documentFormatSupported"_s, QStringList {u"application/vnd.cups-raw"_s}}};
    }

    void webPrinterAttributes()
    {
        QFETCH(IppAttributes, printer);
        QFETCH(QVariantMap, expected);
        const QVariantMap web = ostrivan::webPrinterAttributes(printer);
        // The names are compared first, which finds extra and missing ones. The loop then compares
        // value by value and stops at the first that differs; alone, it would miss a name that was
        // not expected.
        QCOMPARE(web.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(web.value(it.key()), it.value());
    }

    // The id is worked out from the name alone and compared with a digest made outside the
    // program, so a change of hash, text encoding or letter case fails here.
    void printerId()
    {
        // The hex SHA-256 of the queue's name: `printf kitchen | sha256sum`.
        QCOMPARE(printerIdOf(u"kitchen"_s), u"3171d89ad00530ffa19a244f040e9401a657903cbbbca724996b90a56df2c189"_s);
    }

    void documentFormat_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<DocumentFormat>("format");
        QTest::newRow("a PDF") << u"application/pdf"_s << DocumentFormat::Pdf;
        QTest::newRow("raw bytes") << u"application/vnd.cups-raw"_s << DocumentFormat::Raw;
        // Letter case does not matter, and what follows the semicolon is cut off before comparing.
        QTest::newRow("raw bytes, however written") << u"Application/VND.CUPS-RAW; x=1"_s << DocumentFormat::Raw;
        // Its bytes must then be a PDF.
        QTest::newRow("no type") << QString() << DocumentFormat::Pdf;
        QTest::newRow("text") << u"text/plain"_s << DocumentFormat::Pdf;
        // Only the raw type leads to Raw. This one, though the queues list it, is treated as PDF
        // like any other type.
        QTest::newRow("bytes of no type CUPS passes through") << u"application/octet-stream"_s << DocumentFormat::Pdf;
    }

    void documentFormat()
    {
        QFETCH(QString, type);
        QFETCH(DocumentFormat, format);
        QCOMPARE(documentFormatOf(type), format);
    }

    void jobRequest_data()
    {
        // The attributes are as the page gives them, and the printer is what they are checked
        // against. A refused row expects no options at all.
        QTest::addColumn<QVariantMap>("attributes");
        QTest::addColumn<DocumentFormat>("format");
        QTest::addColumn<IppAttributes>("printer");
        QTest::addColumn<Options>("options");
        // Empty: taken; otherwise a word of why not.
        QTest::addColumn<QString>("refused");
        const auto pdf = DocumentFormat::Pdf;
        const auto raw = DocumentFormat::Raw;

        QTest::newRow("nothing asked") << QVariantMap {} << pdf << office() << Options {} << QString();
        // The whole number 2.0 is written as "2". The tray does not become an option of its own:
        // it goes into media-col beside the size. That size is the page's 21000 by 29700, not the
        // slightly different one it matched in the queue.
        QTest::newRow("two copies of A4, from the first tray, both sides, in grey")
            << QVariantMap {{u"copies"_s, 2.0}, {u"mediaCol"_s, a4()}, {u"mediaSource"_s, u"tray-1"_s},
                   {u"sides"_s, u"two-sided-long-edge"_s}, {u"printColorMode"_s, u"monochrome"_s}}
            << pdf << office()
            << Options {{"copies", "2"},
                   {"media-col", "{media-size={x-dimension=21000 y-dimension=29700} media-source=tray-1}"},
                   {"print-color-mode", "monochrome"}, {"sides", "two-sided-long-edge"}}
            << QString();
        // No fixed paper has this size, but the custom range does: 8000 is just its upper width,
        // which still counts, and 14250 lies between 2000 and 300000.
        QTest::newRow("an 80 mm receipt of a custom length")
            << QVariantMap {{u"mediaCol"_s,
                   QVariantMap {{u"mediaSize"_s, QVariantMap {{u"xDimension"_s, 8000}, {u"yDimension"_s, 14250}}}}}}
            << pdf << office() << Options {{"media-col", "{media-size={x-dimension=8000 y-dimension=14250}}"}}
            << QString();
        // Words turn into IPP's numbers, landscape into 4 and high into 5, and the page ranges are
        // joined by a comma. Options is a list, so their order counts too: the resolution comes
        // before the quality, which is not the sorted order of the page's names.
        QTest::newRow("every other name")
            << QVariantMap {{u"multipleDocumentHandling"_s, u"separate-documents-uncollated-copies"_s},
                   {u"orientationRequested"_s, u"landscape"_s}, {u"pageRanges"_s, pages({{1, 5}, {7, 10}})},
                   {u"printerResolution"_s,
                       QVariantMap {{u"crossFeedDirectionResolution"_s, 300}, {u"feedDirectionResolution"_s, 300},
                           {u"units"_s, u"dots-per-inch"_s}}},
                   {u"printQuality"_s, u"high"_s}}
            << pdf << office()
            << Options {{"multiple-document-handling", "separate-documents-uncollated-copies"},
                   {"orientation-requested", "4"}, {"page-ranges", "1-5,7-10"}, {"printer-resolution", "300x300dpi"},
                   {"print-quality", "5"}}
            << QString();
        // An unknown name is passed over and does not refuse the job, unlike a known name with a
        // value that the queue lacks.
        QTest::newRow("a member the page's names do not have")
            << QVariantMap {{u"finishings"_s, 4}} << pdf << office() << Options {} << QString();
        QTest::newRow("raw bytes with copies")
            << QVariantMap {{u"copies"_s, 3}} << raw << rawQueue() << Options {{"copies", "3"}} << QString();

        // What the queue does not offer.
        QTest::newRow("more copies than the queue makes")
            << QVariantMap {{u"copies"_s, 10000}} << pdf << office() << Options {} << u"copies 10000"_s;
        // At 50 mm it is narrower than the custom range, which begins at 58 mm, and no fixed paper
        // is near it. The refusal gives the size in millimetres: 5000 hundredths are 50.
        QTest::newRow("a paper the queue has not") << QVariantMap {{u"mediaCol"_s,
            QVariantMap {{u"mediaSize"_s, QVariantMap {{u"xDimension"_s, 5000}, {u"yDimension"_s, 5000}}}}}}
                                                   << pdf << office() << Options {} << u"mediaCol 50 x 50 mm"_s;
        // Width and height are not swapped to find a match. 297 mm is also far wider than the
        // custom range's 80 mm.
        QTest::newRow("A4 on its side is not A4") << QVariantMap {{u"mediaCol"_s,
            QVariantMap {{u"mediaSize"_s, QVariantMap {{u"xDimension"_s, 29700}, {u"yDimension"_s, 21000}}}}}}
                                                  << pdf << office() << Options {} << u"mediaCol 297 x 210 mm"_s;
        QTest::newRow("a tray the queue has not") << QVariantMap {{u"mediaSource"_s, u"tray-9"_s}} << pdf << office()
                                                  << Options {} << u"mediaSource tray-9"_s;
        // The tray's name is written into the braces of media-col, where this text would close the
        // collection and begin another option. It is compared whole with the queue's "auto" and
        // "tray-1", so the "auto" at its beginning does not help it.
        QTest::newRow("a tray that would write more of the collection")
            << QVariantMap {{u"mediaSource"_s, u"auto} copies=99 {"_s}} << pdf << office() << Options {}
            << u"mediaSource"_s;
        // The units are left out here, and the refusal still speaks of dpi.
        QTest::newRow("a resolution the queue has not")
            << QVariantMap {{u"printerResolution"_s,
                   QVariantMap {{u"crossFeedDirectionResolution"_s, 1200}, {u"feedDirectionResolution"_s, 1200}}}}
            << pdf << office() << Options {} << u"printerResolution 1200x1200dpi"_s;
        // "draft" is a proper word for quality, but the queue lists only 4 and 5, normal and high.
        QTest::newRow("a quality the queue has not") << QVariantMap {{u"printQuality"_s, u"draft"_s}} << pdf << office()
                                                     << Options {} << u"printQuality draft"_s;
        // A raw queue says nothing of these: they are refused.
        QTest::newRow("sides on a raw queue")
            << QVariantMap {{u"sides"_s, u"one-sided"_s}} << raw << rawQueue() << Options {} << u"sides one-sided"_s;
        QTest::newRow("paper on a raw queue")
            << QVariantMap {{u"mediaCol"_s, a4()}} << raw << rawQueue() << Options {} << u"mediaCol"_s;
        // A default says what the queue does when nothing is asked, not what may be asked. With no
        // supported list, even the default's own value is refused.
        QTest::newRow("a colour mode it only defaults to")
            << QVariantMap {{u"printColorMode"_s, u"monochrome"_s}} << raw << rawQueue() << Options {}
            << u"printColorMode monochrome"_s;
        // The format is checked as well as the attributes: nothing is asked for here, and the job
        // is still refused.
        QTest::newRow("raw bytes to a queue that takes PDF only")
            << QVariantMap {} << raw
            << IppAttributes {{u"document-format-supported"_s, QVariantList {u"application/pdf"_s}}} << Options {}
            << u"application/vnd.cups-raw"_s;
        // Two copies would be fine alone. Because the sides are refused, the copies must not
        // appear among the options either, or half of a request would be printed.
        QTest::newRow("one refusal refuses all") << QVariantMap {{u"copies"_s, 2}, {u"sides"_s, u"one-sided"_s}} << raw
                                                 << rawQueue() << Options {} << u"sides"_s;

        // What the page's script should have refused already.
        QTest::newRow("no copies") << QVariantMap {{u"copies"_s, 0}} << pdf << office() << Options {} << u"copies"_s;
        // A number with a fraction is refused, neither rounded nor cut; 2.0 further up passes
        // because it is whole.
        QTest::newRow("half a copy") << QVariantMap {{u"copies"_s, 1.5}} << pdf << office() << Options {}
                                     << u"copies"_s;
        // The text "2" is not turned into a number.
        QTest::newRow("copies as text") << QVariantMap {{u"copies"_s, u"2"_s}} << pdf << office() << Options {}
                                        << u"copies"_s;
        QTest::newRow("a word outside the enum")
            << QVariantMap {{u"sides"_s, u"both"_s}} << pdf << office() << Options {} << u"sides both"_s;
        QTest::newRow("pages backwards") << QVariantMap {{u"pageRanges"_s, pages({{5, 1}})}} << pdf << office()
                                         << Options {} << u"pageRanges"_s;
        // Each range is in order by itself, but the second begins before the first has ended. The
        // ranges have to rise from one to the next.
        QTest::newRow("pages out of order") << QVariantMap {{u"pageRanges"_s, pages({{7, 9}, {1, 2}})}} << pdf
                                            << office() << Options {} << u"pageRanges"_s;
        // An empty list is not the same as no list: leaving pageRanges out asks for nothing and is
        // taken.
        QTest::newRow("no pages") << QVariantMap {{u"pageRanges"_s, QVariantList {}}} << pdf << office() << Options {}
                                  << u"pageRanges"_s;
        QTest::newRow("a size without its lengths")
            << QVariantMap {{u"mediaCol"_s, QVariantMap {{u"mediaSize"_s, QVariantMap {}}}}} << pdf << office()
            << Options {} << u"mediaCol"_s;
    }

    void jobRequest()
    {
        QFETCH(QVariantMap, attributes);
        QFETCH(DocumentFormat, format);
        QFETCH(IppAttributes, printer);
        QFETCH(Options, options);
        QFETCH(QString, refused);
        const JobRequest request = jobRequestFor(attributes, format, printer);
        // Checked for refused rows as well, which makes sure that a refusal comes with no options
        // left over.
        QCOMPARE(request.options, options);
        if (refused.isEmpty())
            QCOMPARE(request.refused, QString());
        else
            QVERIFY2(request.refused.contains(refused), qPrintable(request.refused));
    }

    void webJobAttributes_data()
    {
        // "printerStopped" is the state of the queue and not of the job; it is handed over
        // separately because the job's own attributes may not mention it.
        QTest::addColumn<IppAttributes>("ipp");
        QTest::addColumn<bool>("printerStopped");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<int>("pagesCompleted");
        QTest::newRow("waiting its turn")
            << job(3, {u"none"_s}) << false << u"pending"_s << QStringList {u"none"_s} << 0;
        // The same job as in the row before, but with its queue stopped: "none" gives way to
        // "printer-stopped", so that the page can tell why nothing moves.
        QTest::newRow("held by a stopped queue")
            << job(3, {u"none"_s}) << true << u"pending"_s << QStringList {u"printer-stopped"_s} << 0;
        // The page has no word for a held job. State 4 is told as "pending", like 3, and only the
        // reason shows the difference.
        QTest::newRow("held until later") << job(4, {u"job-hold-until-specified"_s}) << false << u"pending"_s
                                          << QStringList {u"job-hold-until-specified"_s} << 0;
        QTest::newRow("printing, two pages out")
            << job(5, {u"job-printing"_s}, 2) << false << u"processing"_s << QStringList {u"job-printing"_s} << 2;
        // State 6 is a job stopped while printing, told as "processing". The queue is stopped too,
        // yet the reason appears once and is not added again.
        QTest::newRow("stopped half-way with its queue")
            << job(6, {u"printer-stopped"_s}, 1) << true << u"processing"_s << QStringList {u"printer-stopped"_s} << 1;
        QTest::newRow("printed") << job(9, {u"job-completed-successfully"_s}, 3) << false << u"completed"_s
                                 << QStringList {u"job-completed-successfully"_s} << 3;
        // Done is done, whatever the queue does since.
        QTest::newRow("cancelled while its queue was stopped")
            << job(7, {u"job-canceled-by-user"_s}) << true << u"canceled"_s << QStringList {u"job-canceled-by-user"_s}
            << 0;
        QTest::newRow("aborted") << job(8, {u"document-unprintable-error"_s}) << false << u"aborted"_s
                                 << QStringList {u"document-unprintable-error"_s} << 0;
        // An empty list of reasons is told as "none", so the page finds at least one entry.
        QTest::newRow("no reasons said") << job(3, {}) << false << u"pending"_s << QStringList {u"none"_s} << 0;
    }

    void webJobAttributes()
    {
        QFETCH(IppAttributes, ipp);
        QFETCH(bool, printerStopped);
        QFETCH(QString, state);
        QFETCH(QStringList, reasons);
        QFETCH(int, pagesCompleted);
        // The namespace picks the function; the plain name would be this test method.
        const QVariantMap web = ostrivan::webJobAttributes(ipp, printerStopped);
        QCOMPARE(web.value(u"jobState"_s).toString(), state);
        QCOMPARE(web.value(u"jobStateReasons"_s).toStringList(), reasons);
        QCOMPARE(web.value(u"jobPagesCompleted"_s).toInt(), pagesCompleted);
    }
};

// No application object is made: the translations work on plain values and need neither an event
// loop nor a display.
QTEST_APPLESS_MAIN(WebPrintingTest)
#include "tst_webprinting.moc"
