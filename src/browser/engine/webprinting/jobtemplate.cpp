/*
 * Checks a page's print options against what a queue offers and writes them as CUPS options.
 * jobRequestFor makes one Request and hands it to a step for each attribute; a step does nothing
 * if the page did not name its attribute, and otherwise either sets an option or refuses. The
 * steps share the Request, which keeps the first refusal and lets the later steps run on. take()
 * comes last and drops the options of a refused job, so a caller gets either a full set of options
 * or a reason, not a part of each.
 */
#include "jobtemplate.h"

#include "ippnames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ostrivan {

namespace {

// How far a size the page asks for may be from one of the queue's, in
// hundredths of a millimetre: CUPS reads A4 from a PPD's points as
// 209.9 x 297.04 mm, which is still A4.
constexpr int kMediaTolerance = 100;

// A whole number from the page, which the channel carries as a double.
std::optional<int> wholeNumber(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool || number < 0
        || number > std::numeric_limits<qint32>::max() || std::floor(number) != number)
        return std::nullopt;
    return int(number);
}

QStringList keywordsOf(const IppAttributes &printer, const QString &name)
{
    QStringList keywords;
    for (const QVariant &value : ipp::values(printer, name))
        keywords.append(value.toString());
    return keywords;
}

// Whether length fits a dimension of one of the queue's media sizes: the
// length itself, or the range of a custom size.
bool fits(const QVariant &dimension, int length)
{
    // A map is a custom size's range, with lower and upper; other values are read as one length.
    // The tolerance widens both: a queue's 20990 takes a page's 21000, as they are 10 apart, but
    // not 21100, which is 110 away.
    if (dimension.typeId() == QMetaType::QVariantMap) {
        const QVariantMap range = dimension.toMap();
        return length >= range.value(QStringLiteral("lower")).toInt() - kMediaTolerance
            && length <= range.value(QStringLiteral("upper")).toInt() + kMediaTolerance;
    }
    return std::abs(dimension.toInt() - length) <= kMediaTolerance;
}

// Both dimensions must fit the same database entry, so the width of one size and the height of
// another do not add up to a match. They are not swapped either: 29700 x 21000 does not match an
// entry of 21000 x 29700.
bool hasMediaSize(const IppAttributes &printer, int x, int y)
{
    for (const QVariant &entry : ipp::values(printer, QStringLiteral("media-col-database"))) {
        const IppAttributes size = ipp::first(entry.toMap(), QStringLiteral("media-size")).toMap();
        if (fits(ipp::first(size, QStringLiteral("x-dimension")), x)
            && fits(ipp::first(size, QStringLiteral("y-dimension")), y))
            return true;
    }
    return false;
}

QString millimetres(int hundredths)
{
    // The 'g' format drops trailing zeros, so 21000 reads as "210" and 20990 as "209.9".
    return QString::number(hundredths / 100.0, 'g', 8);
}

// Gathers the outcome of one job request. It keeps references to the page's attributes and the
// printer's, so both must outlive it.
class Request
{
public:
    Request(const QVariantMap &attributes, const IppAttributes &printer)
        : m_attributes(attributes)
        , m_printer(printer)
    {
    }

    bool asks(const char *name) const { return m_attributes.contains(QLatin1StringView(name)); }
    QVariant asked(const char *name) const { return m_attributes.value(QLatin1StringView(name)); }
    const IppAttributes &printer() const { return m_printer; }

    void set(const QByteArray &name, const QByteArray &value) { m_request.options.append({name, value}); }

    void refuse(const QString &why)
    {
        // Only the first reason is kept, so the order of the steps in jobRequestFor decides which
        // one the developer reads.
        if (m_request.refused.isEmpty())
            m_request.refused = why;
    }
    void unsupported(const QString &name, const QString &value)
    {
        // Both texts go in through one arg() call, which replaces in a single pass, so a "%1"
        // within the page's own value stays as it was written.
        refuse(QStringLiteral("The printer does not support %1 %2.").arg(name, value));
    }
    bool refused() const { return !m_request.refused.isEmpty(); }

    // A keyword the page chose among the queue's ...-supported values.
    void keyword(const char *name, const char *ippName, const QStringList &known)
    {
        if (!asks(name))
            return;
        const QString value = asked(name).toString();
        const QString supported = QString::fromLatin1(ippName) + QStringLiteral("-supported");
        // The value must be among the page's words and also in the queue's list. A keyword the
        // queue offers but the page's enum lacks is refused as well.
        if (!known.contains(value) || !keywordsOf(m_printer, supported).contains(value)) {
            unsupported(QLatin1StringView(name), value);
            return;
        }
        set(ippName, value.toUtf8());
    }

    // An IPP enum the page names by its word.
    void enumeration(const char *name, const char *ippName, int (*valueOf)(const QString &))
    {
        if (!asks(name))
            return;
        const QString word = asked(name).toString();
        const int value = valueOf(word);
        const QString supported = QString::fromLatin1(ippName) + QStringLiteral("-supported");
        bool offered = false;
        for (const QVariant &each : ipp::values(m_printer, supported))
            offered = offered || each.toInt() == value;
        // An unknown word comes back from valueOf as 0, and a queue value that does not convert to
        // a number also reads as 0, so the match alone could accept it. "landscape" becomes 4 and
        // passes only if the queue lists 4.
        if (value == 0 || !offered) {
            unsupported(QLatin1StringView(name), word);
            return;
        }
        set(ippName, QByteArray::number(value));
    }

    JobRequest take()
    {
        // Steps that passed have already set their options by the time another refuses, so those
        // are cleared here. The result is moved out, which makes this the last call on a Request.
        if (refused())
            m_request.options.clear();
        return std::move(m_request);
    }

private:
    const QVariantMap &m_attributes;
    const IppAttributes &m_printer;
    JobRequest m_request;
};

void copies(Request &request)
{
    if (!request.asks("copies"))
        return;
    const std::optional<int> copies = wholeNumber(request.asked("copies"));
    if (!copies || *copies < 1) {
        request.refuse(QStringLiteral("copies must be a whole number of at least 1."));
        return;
    }
    const QVariantMap range = ipp::first(request.printer(), QStringLiteral("copies-supported")).toMap();
    // A queue that gives no range is taken to print one copy: asking for 1 passes and asking for 2
    // is refused. With a range of 1 to 99, both ends are allowed.
    const bool offered = range.isEmpty() ? *copies == 1
                                         : *copies >= range.value(QStringLiteral("lower")).toInt()
            && *copies <= range.value(QStringLiteral("upper")).toInt();
    if (!offered) {
        request.unsupported(QStringLiteral("copies"), QString::number(*copies));
        return;
    }
    request.set("copies", QByteArray::number(*copies));
}

// mediaCol's size and mediaSource go in one collection, as IPP has them.
void media(Request &request)
{
    // Collects the parts of media-col, so that a size and a source asked for together end up in
    // one option. A refusal returns before anything is set.
    QByteArrayList members;
    if (request.asks("mediaCol")) {
        const QVariantMap size = request.asked("mediaCol").toMap().value(QStringLiteral("mediaSize")).toMap();
        const std::optional<int> x = wholeNumber(size.value(QStringLiteral("xDimension")));
        const std::optional<int> y = wholeNumber(size.value(QStringLiteral("yDimension")));
        // A missing or malformed mediaCol gives empty maps, whose values fail wholeNumber, so it
        // is refused here too. Zero passes wholeNumber and has to be tested separately.
        if (!x || !y || *x == 0 || *y == 0) {
            request.refuse(
                QStringLiteral("mediaCol needs a mediaSize with xDimension and yDimension, in hundredths of a "
                               "millimetre."));
            return;
        }
        if (!hasMediaSize(request.printer(), *x, *y)) {
            request.unsupported(
                QStringLiteral("mediaCol"), QStringLiteral("%1 x %2 mm").arg(millimetres(*x), millimetres(*y)));
            return;
        }
        // The page's own numbers are sent, not those of the entry they matched within the
        // tolerance.
        members.append(
            "media-size={x-dimension=" + QByteArray::number(*x) + " y-dimension=" + QByteArray::number(*y) + '}');
    }
    if (request.asks("mediaSource")) {
        const QString source = request.asked("mediaSource").toString();
        // A keyword of the queue's own: it goes in the collection as it is.
        const bool plain = !source.isEmpty() && std::all_of(source.cbegin(), source.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.';
        });
        if (!plain || !keywordsOf(request.printer(), QStringLiteral("media-source-supported")).contains(source)) {
            request.unsupported(QStringLiteral("mediaSource"), source);
            return;
        }
        members.append("media-source=" + source.toUtf8());
    }
    // A4 from a source named tray-1 gives {media-size={x-dimension=21000 y-dimension=29700}
    // media-source=tray-1}.
    if (!members.isEmpty())
        request.set("media-col", '{' + members.join(' ') + '}');
}

void pageRanges(Request &request)
{
    if (!request.asks("pageRanges"))
        return;
    if (!ipp::first(request.printer(), QStringLiteral("page-ranges-supported")).toBool()) {
        request.refuse(QStringLiteral("The printer does not support pageRanges."));
        return;
    }
    QByteArrayList ranges;
    // The last page taken so far. Starting from 0 lets the first range begin at page 1. After 1-3,
    // a range from 4 is accepted and one from 3 is refused; 1-3 and 5-5 together are written as
    // "1-3,5-5".
    int last = 0;
    for (const QVariant &each : request.asked("pageRanges").toList()) {
        const QVariantMap range = each.toMap();
        const std::optional<int> from = wholeNumber(range.value(QStringLiteral("from")));
        const std::optional<int> to = wholeNumber(range.value(QStringLiteral("to")));
        // In order, not overlapping, as IPP has them.
        if (!from || !to || *from < 1 || *from > *to || *from <= last) {
            request.refuse(QStringLiteral("pageRanges must be ranges of pages from 1, in order, each from a page "
                                          "to a later or the same one."));
            return;
        }
        last = *to;
        ranges.append(QByteArray::number(*from) + '-' + QByteArray::number(*to));
    }
    // An empty list is refused rather than skipped, since a job without page-ranges would not be
    // limited to any pages.
    if (ranges.isEmpty()) {
        request.refuse(QStringLiteral("pageRanges names no pages."));
        return;
    }
    request.set("page-ranges", ranges.join(','));
}

void resolution(Request &request)
{
    if (!request.asks("printerResolution"))
        return;
    const QVariantMap asked = request.asked("printerResolution").toMap();
    const std::optional<int> x = wholeNumber(asked.value(QStringLiteral("crossFeedDirectionResolution")));
    const std::optional<int> y = wholeNumber(asked.value(QStringLiteral("feedDirectionResolution")));
    // Units left out mean dots-per-inch. Units that are given but unknown leave ippUnits empty,
    // which is refused below.
    const QString units = asked.value(QStringLiteral("units"), QStringLiteral("dots-per-inch")).toString();
    const QString ippUnits = units == u"dots-per-inch" ? QStringLiteral("dpi")
        : units == u"dots-per-centimeter"              ? QStringLiteral("dpcm")
                                                       : QString();
    if (!x || !y || *x == 0 || *y == 0 || ippUnits.isEmpty()) {
        request.refuse(QStringLiteral("printerResolution needs crossFeedDirectionResolution and "
                                      "feedDirectionResolution, and units dots-per-inch or dots-per-centimeter."));
        return;
    }
    bool offered = false;
    // Resolutions must match exactly in both directions and in units, with no tolerance as for
    // media: a queue's 600 x 600 dpi does not cover 600 x 300 dpi.
    for (const QVariant &each : ipp::values(request.printer(), QStringLiteral("printer-resolution-supported"))) {
        const QVariantMap supported = each.toMap();
        offered = offered
            || (supported.value(QStringLiteral("x")).toInt() == *x && supported.value(QStringLiteral("y")).toInt() == *y
                && supported.value(QStringLiteral("units")).toString() == ippUnits);
    }
    // The same text serves as the option and in the refusal, for example "600x600dpi", with the
    // cross-feed value first.
    const QString written = QStringLiteral("%1x%2%3").arg(*x).arg(*y).arg(ippUnits);
    if (!offered) {
        request.unsupported(QStringLiteral("printerResolution"), written);
        return;
    }
    request.set("printer-resolution", written.toLatin1());
}

} // namespace

// "Application/vnd.cups-raw; x=1" is cut at the semicolon, trimmed and lowered, and so still
// chooses Raw. An empty type gives Pdf.
DocumentFormat documentFormatOf(const QString &blobType)
{
    // A type's parameters and case do not change it.
    const QString type = blobType.section(u';', 0, 0).trimmed().toLower();
    return type == QLatin1StringView(ippnames::kRaw) ? DocumentFormat::Raw : DocumentFormat::Pdf;
}

QByteArray mimeTypeOf(DocumentFormat format)
{
    return format == DocumentFormat::Raw ? ippnames::kRaw : ippnames::kPdf;
}

JobRequest jobRequestFor(const QVariantMap &attributes, DocumentFormat format, const IppAttributes &printer)
{
    Request request(attributes, printer);
    const QString mimeType = QString::fromLatin1(mimeTypeOf(format));
    // Tested first, so that a format the queue does not take is the reason reported, whatever else
    // is wrong with the request. There is no early return: the steps still run, and take()
    // discards what they set.
    if (!keywordsOf(printer, QStringLiteral("document-format-supported")).contains(mimeType))
        request.refuse(QStringLiteral("The printer does not take %1 documents.").arg(mimeType));
    copies(request);
    media(request);
    request.keyword("multipleDocumentHandling", "multiple-document-handling", ippnames::multipleDocumentHandlings());
    request.enumeration("orientationRequested", "orientation-requested", ippnames::orientationValue);
    pageRanges(request);
    resolution(request);
    request.keyword("printColorMode", "print-color-mode", ippnames::printColorModes());
    request.enumeration("printQuality", "print-quality", ippnames::printQualityValue);
    request.keyword("sides", "sides", ippnames::sides());
    return request.take();
}

} // namespace ostrivan
