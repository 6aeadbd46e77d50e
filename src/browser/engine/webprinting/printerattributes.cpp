/*
 * Describes a print queue to a page, turning its IPP attributes into a map with the page's names
 * and words. webPrinterAttributes builds the map one group at a time: small converters rename the
 * members of ranges, sizes and resolutions, while keywordsIn and enumWordsIn drop the words a
 * page's enum does not have. The number and word tables come from ippnames, which the checks on a
 * job's options use too, so the words offered here can be given back in a request. Other functions
 * give a queue's id, tell whether it is stopped and simplify its state reasons.
 */
#include "printerattributes.h"

#include "ippnames.h"

#include <QCryptographicHash>

namespace ostrivan {

namespace {

// The printer-state-reasons a page's enum has (WebPrinterStateReason).
const QStringList &knownStateReasons()
{
    // Built once, on the first call, and returned by reference afterwards. The names carry no
    // severity suffix and are matched exactly, so printerStateReasonsFrom removes the suffix
    // before it looks here.
    static const QStringList known {
        QStringLiteral("none"),
        QStringLiteral("other"),
        QStringLiteral("connecting-to-device"),
        QStringLiteral("cover-open"),
        QStringLiteral("developer-empty"),
        QStringLiteral("developer-low"),
        QStringLiteral("door-open"),
        QStringLiteral("fuser-over-temp"),
        QStringLiteral("fuser-under-temp"),
        QStringLiteral("input-tray-missing"),
        QStringLiteral("interlock-open"),
        QStringLiteral("interpreter-resource-unavailable"),
        QStringLiteral("marker-supply-empty"),
        QStringLiteral("marker-supply-low"),
        QStringLiteral("marker-waste-almost-full"),
        QStringLiteral("marker-waste-full"),
        QStringLiteral("media-empty"),
        QStringLiteral("media-jam"),
        QStringLiteral("media-low"),
        QStringLiteral("media-needed"),
        QStringLiteral("moving-to-paused"),
        QStringLiteral("opc-life-over"),
        QStringLiteral("opc-near-eol"),
        QStringLiteral("output-area-almost-full"),
        QStringLiteral("output-area-full"),
        QStringLiteral("output-tray-missing"),
        QStringLiteral("paused"),
        QStringLiteral("shutdown"),
        QStringLiteral("spool-area-full"),
        QStringLiteral("stopped-partly"),
        QStringLiteral("stopping"),
        QStringLiteral("timed-out"),
        QStringLiteral("toner-empty"),
        QStringLiteral("toner-low"),
        QStringLiteral("cups-pki-expired"),
    };
    return known;
}

// A dimension of a media size: a length, or the range a custom size may take.
QVariant dimensionFrom(const QVariant &value)
{
    // The type tells the two apart: a map with lower and upper is a range and becomes from and to,
    // while another value is read as a length in hundredths of a millimetre. A page thus has to
    // expect either a number or an object for a dimension.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap range = value.toMap();
        return QVariantMap {{QStringLiteral("from"), range.value(QStringLiteral("lower"))},
            {QStringLiteral("to"), range.value(QStringLiteral("upper"))}};
    }
    return value.toInt();
}

// Serves the default media and each entry of the database. The name and the size are independent,
// and either can be missing from the result.
QVariantMap mediaCollectionFrom(const IppAttributes &collection)
{
    QVariantMap media;
    const QVariant name = ipp::first(collection, QStringLiteral("media-size-name"));
    if (name.isValid())
        media.insert(QStringLiteral("mediaSizeName"), name.toString());
    const IppAttributes size = ipp::first(collection, QStringLiteral("media-size")).toMap();
    // A size is given only with both of its dimensions, since dimensionFrom would turn a missing
    // one into a length of 0.
    if (ipp::has(size, QStringLiteral("x-dimension")) && ipp::has(size, QStringLiteral("y-dimension"))) {
        media.insert(QStringLiteral("mediaSize"),
            QVariantMap {
                {QStringLiteral("xDimension"), dimensionFrom(ipp::first(size, QStringLiteral("x-dimension")))},
                {QStringLiteral("yDimension"), dimensionFrom(ipp::first(size, QStringLiteral("y-dimension")))},
            });
    }
    return media;
}

// The reverse of the mapping that a job request's resolution goes through: x is the cross-feed
// direction and y the feed direction. Units other than "dpcm" come out as dots-per-inch, so x 600,
// y 300 and "dpi" give 600 by 300 dots-per-inch.
QVariantMap resolutionFrom(const QVariant &value)
{
    const QVariantMap resolution = value.toMap();
    return {
        {QStringLiteral("crossFeedDirectionResolution"), resolution.value(QStringLiteral("x")).toInt()},
        {QStringLiteral("feedDirectionResolution"), resolution.value(QStringLiteral("y")).toInt()},
        {QStringLiteral("units"),
            resolution.value(QStringLiteral("units")).toString() == u"dpcm" ? QStringLiteral("dots-per-centimeter")
                                                                            : QStringLiteral("dots-per-inch")},
    };
}

// The keywords of an attribute that the page's enum has, in the server's order.
QStringList keywordsIn(const IppAttributes &printer, const QString &name, const QStringList &known)
{
    // Also used on the single-valued -default attributes, where an empty result means that the
    // queue has no default or has one the page has no word for.
    QStringList found;
    for (const QVariant &value : ipp::values(printer, name)) {
        const QString keyword = value.toString();
        if (known.contains(keyword) && !found.contains(keyword))
            found.append(keyword);
    }
    return found;
}

// The words for an IPP enum's values that the page's enum has.
QStringList enumWordsIn(const IppAttributes &printer, const QString &name, QString (*word)(int))
{
    QStringList found;
    for (const QVariant &value : ipp::values(printer, name)) {
        // word gives an empty string for a number it does not know, which drops the value.
        // Orientations 3, 4 and 7 become "portrait" and "landscape", as 7 has no row in the table.
        const QString known = word(value.toInt());
        if (!known.isEmpty() && !found.contains(known))
            found.append(known);
    }
    return found;
}

} // namespace

// Has the attributes that webPrinterAttributes reads and those that jobRequestFor checks, so a new
// one read by either belongs here as well. page-ranges-supported is listed for the check on a job,
// though webPrinterAttributes does not pass it on.
QStringList printerAttributeNames()
{
    return {
        QStringLiteral("printer-name"),
        QStringLiteral("printer-state"),
        QStringLiteral("printer-state-message"),
        QStringLiteral("printer-state-reasons"),
        QStringLiteral("printer-is-accepting-jobs"),
        QStringLiteral("copies-default"),
        QStringLiteral("copies-supported"),
        QStringLiteral("document-format-supported"),
        QStringLiteral("media-col-default"),
        QStringLiteral("media-col-database"),
        QStringLiteral("media-source-default"),
        QStringLiteral("media-source-supported"),
        QStringLiteral("multiple-document-handling-default"),
        QStringLiteral("multiple-document-handling-supported"),
        QStringLiteral("orientation-requested-default"),
        QStringLiteral("orientation-requested-supported"),
        QStringLiteral("page-ranges-supported"),
        QStringLiteral("printer-resolution-default"),
        QStringLiteral("printer-resolution-supported"),
        QStringLiteral("print-color-mode-default"),
        QStringLiteral("print-color-mode-supported"),
        QStringLiteral("print-quality-default"),
        QStringLiteral("print-quality-supported"),
        QStringLiteral("sides-default"),
        QStringLiteral("sides-supported"),
    };
}

// The id is the SHA-256 of the queue's name in UTF-8, as 64 hexadecimal digits. It depends on
// nothing but the name, so it needs no storage to stay the same between runs, and a renamed queue
// gets a new id.
QString printerIdOf(const QString &queue)
{
    return QString::fromLatin1(QCryptographicHash::hash(queue.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isStopped(const IppAttributes &printer)
{
    // A state that is not a number converts to 0, which is none of the printer states, so such a
    // queue does not count as stopped.
    return ipp::first(printer, QStringLiteral("printer-state")).toInt() == ippnames::kPrinterStopped;
}

// Reduces the server's reasons to the ones a page knows. "toner-low-warning" and
// "toner-low-report" both become a single "toner-low", and however many reasons are unknown, they
// share one "other". An empty list stays empty; "none" is not added.
QStringList printerStateReasonsFrom(const QVariantList &reasons)
{
    QStringList found;
    for (const QVariant &value : reasons) {
        QString reason = value.toString();
        for (const QLatin1StringView suffix :
            {QLatin1StringView("-error"), QLatin1StringView("-warning"), QLatin1StringView("-report")}) {
            // At most one suffix is removed. It must go before the lookup below, or a reason such
            // as "media-jam-error" would be taken for an unknown one.
            if (reason.endsWith(suffix)) {
                reason.chop(suffix.size());
                break;
            }
        }
        // Replacing the unknown ones before the test for duplicates is what keeps "other" from
        // being repeated.
        if (!knownStateReasons().contains(reason))
            reason = QStringLiteral("other");
        if (!found.contains(reason))
            found.append(reason);
    }
    // "none" only when there is nothing else to say.
    if (found.size() > 1)
        found.removeAll(QStringLiteral("none"));
    return found;
}

QVariantMap webPrinterAttributes(const IppAttributes &printer)
{
    QVariantMap web;
    // Skips only invalid values. A 0 or an empty string is a valid QVariant and goes into the map.
    const auto set = [&web](const QString &name, const QVariant &value) {
        if (value.isValid())
            web.insert(name, value);
    };
    // An empty list is left out, so a page sees a missing member where the queue offers nothing.
    // setWords does the same for strings.
    const auto setList = [&web](const QString &name, const QVariantList &values) {
        if (!values.isEmpty())
            web.insert(name, values);
    };
    const auto setWords = [&web](const QString &name, const QStringList &words) {
        if (!words.isEmpty())
            web.insert(name, words);
    };

    // Validity is tested before the conversion, because toInt() makes a valid 0 out of a missing
    // value and set would then let it through.
    if (const QVariant copies = ipp::first(printer, QStringLiteral("copies-default")); copies.isValid())
        set(QStringLiteral("copiesDefault"), copies.toInt());
    // Tested first for the same reason: a missing range would otherwise show as from 0 to 0. A
    // lower of 1 and an upper of 99 become from 1 and to 99.
    if (const QVariant copies = ipp::first(printer, QStringLiteral("copies-supported")); copies.isValid()) {
        const QVariantMap range = copies.toMap();
        set(QStringLiteral("copiesSupported"),
            QVariantMap {{QStringLiteral("from"), range.value(QStringLiteral("lower")).toInt()},
                {QStringLiteral("to"), range.value(QStringLiteral("upper")).toInt()}});
    }

    // Kept in a variable because the default source below may have to come from it.
    const IppAttributes mediaDefault = ipp::first(printer, QStringLiteral("media-col-default")).toMap();
    if (!mediaDefault.isEmpty())
        set(QStringLiteral("mediaColDefault"), mediaCollectionFrom(mediaDefault));
    QVariantList database;
    for (const QVariant &entry : ipp::values(printer, QStringLiteral("media-col-database")))
        database.append(mediaCollectionFrom(entry.toMap()));
    setList(QStringLiteral("mediaColDatabase"), database);
    // The queue's own media-source-default wins. Without it, the source named within
    // media-col-default is used, and if that is missing too, mediaSourceDefault is left out.
    QVariant source = ipp::first(printer, QStringLiteral("media-source-default"));
    if (!source.isValid())
        source = ipp::first(mediaDefault, QStringLiteral("media-source"));
    if (source.isValid())
        set(QStringLiteral("mediaSourceDefault"), source.toString());
    // Sources are not filtered by a list of known words, as they are the queue's own names. A
    // job's mediaSource is looked up in this same attribute.
    QStringList sources;
    for (const QVariant &value : ipp::values(printer, QStringLiteral("media-source-supported")))
        sources.append(value.toString());
    setWords(QStringLiteral("mediaSourceSupported"), sources);

    // Other formats the queue takes are dropped, so a page learns only of PDF and raw bytes.
    const QStringList formats = keywordsIn(printer, QStringLiteral("document-format-supported"),
        {QString::fromLatin1(ippnames::kPdf), QString::fromLatin1(ippnames::kRaw)});
    setWords(QStringLiteral("documentFormatSupported"), formats);
    // The page's only document format; CUPS's own default is "whatever it is".
    if (formats.contains(QString::fromLatin1(ippnames::kPdf)))
        set(QStringLiteral("documentFormatDefault"), QString::fromLatin1(ippnames::kPdf));

    const QStringList handling = ippnames::multipleDocumentHandlings();
    // constFirst() needs a list that is not empty, hence the test after each of these default
    // lookups. The default and the supported list go through the same filter, so neither can show
    // a word outside the page's enum.
    const QStringList handlingDefault
        = keywordsIn(printer, QStringLiteral("multiple-document-handling-default"), handling);
    if (!handlingDefault.isEmpty())
        set(QStringLiteral("multipleDocumentHandlingDefault"), handlingDefault.constFirst());
    setWords(QStringLiteral("multipleDocumentHandlingSupported"),
        keywordsIn(printer, QStringLiteral("multiple-document-handling-supported"), handling));

    // The server gives numbers here, so a default of 4 becomes "landscape".
    const QStringList orientationDefault
        = enumWordsIn(printer, QStringLiteral("orientation-requested-default"), ippnames::orientationWord);
    if (!orientationDefault.isEmpty())
        set(QStringLiteral("orientationRequestedDefault"), orientationDefault.constFirst());
    setWords(QStringLiteral("orientationRequestedSupported"),
        enumWordsIn(printer, QStringLiteral("orientation-requested-supported"), ippnames::orientationWord));

    // resolutionFrom would make 0 by 0 dots-per-inch out of a missing value, so validity is tested
    // before it is called.
    if (const QVariant resolution = ipp::first(printer, QStringLiteral("printer-resolution-default"));
        resolution.isValid())
        set(QStringLiteral("printerResolutionDefault"), resolutionFrom(resolution));
    QVariantList resolutions;
    for (const QVariant &value : ipp::values(printer, QStringLiteral("printer-resolution-supported")))
        resolutions.append(resolutionFrom(value));
    setList(QStringLiteral("printerResolutionSupported"), resolutions);

    const QStringList colourModes = ippnames::printColorModes();
    const QStringList colourDefault = keywordsIn(printer, QStringLiteral("print-color-mode-default"), colourModes);
    if (!colourDefault.isEmpty())
        set(QStringLiteral("printColorModeDefault"), colourDefault.constFirst());
    setWords(QStringLiteral("printColorModeSupported"),
        keywordsIn(printer, QStringLiteral("print-color-mode-supported"), colourModes));

    // States other than 3, 4 and 5 have no word, and printerState is then left out.
    const QString state = ippnames::printerStateWord(ipp::first(printer, QStringLiteral("printer-state")).toInt());
    if (!state.isEmpty())
        set(QStringLiteral("printerState"), state);
    if (const QVariant message = ipp::first(printer, QStringLiteral("printer-state-message")); message.isValid())
        set(QStringLiteral("printerStateMessage"), message.toString());
    // A queue that sends no reasons gets no printerStateReasons at all, unlike a job, whose
    // reasons fall back to "none".
    setWords(QStringLiteral("printerStateReasons"),
        printerStateReasonsFrom(ipp::values(printer, QStringLiteral("printer-state-reasons"))));

    const QStringList qualityDefault
        = enumWordsIn(printer, QStringLiteral("print-quality-default"), ippnames::printQualityWord);
    if (!qualityDefault.isEmpty())
        set(QStringLiteral("printQualityDefault"), qualityDefault.constFirst());
    // The supported qualities keep the server's order, not that of the table, because enumWordsIn
    // walks the server's values.
    setWords(QStringLiteral("printQualitySupported"),
        enumWordsIn(printer, QStringLiteral("print-quality-supported"), ippnames::printQualityWord));

    const QStringList sides = ippnames::sides();
    // Here IPP's keywords are also the page's words, so they are filtered and not translated.
    const QStringList sidesDefault = keywordsIn(printer, QStringLiteral("sides-default"), sides);
    if (!sidesDefault.isEmpty())
        set(QStringLiteral("sidesDefault"), sidesDefault.constFirst());
    setWords(QStringLiteral("sidesSupported"), keywordsIn(printer, QStringLiteral("sides-supported"), sides));
    return web;
}

} // namespace ostrivan
