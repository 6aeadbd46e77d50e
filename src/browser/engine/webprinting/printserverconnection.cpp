/*
 * Speaks IPP to CUPS through libcups. A query builds a request, sends it over the one connection
 * kept in m_http, and has attributesOf and valueOf turn the answer into Qt maps and lists. A job
 * goes out in steps instead: create it, stream its one document, finish it, and cancel it if a
 * step after the first fails. Success is judged by libcups's last error, which belongs to the
 * calling thread, so a call and the reading of its error must share a thread.
 */
#include "printserverconnection.h"

#include "logging.h"

#include <chrono>
#include <cups/cups.h>
#include <vector>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How long connecting may take, and how long the server may be silent
// within an answer, before it counts as gone: a local server answers in
// milliseconds, one on the shop's network in well under a second.
constexpr auto kConnectWithin = 3s;
constexpr auto kAnswerWithin = 5s;

// libcups calls this when the server has been silent for the time given to httpSetTimeout.
// Returning 0 ends the wait and lets the request fail; 1 would wait for the same time again.
int giveUp(http_t *, void *)
{
    return 0;
}

// Percent-encodes the queue's name as UTF-8, so "Büro" ends in /printers/B%C3%BCro. The host is
// only part of the name: the request goes to the server that the connection reaches.
QString printerUri(const QString &queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0, "/printers/%s",
        queue.toUtf8().constData());
    return QString::fromUtf8(uri);
}

QString jobUri(int job)
{
    return QStringLiteral("ipp://localhost/jobs/%1").arg(job);
}

// Declared ahead because it and valueOf call each other: a collection's members are attributes
// again.
IppAttributes attributesOf(ipp_t *message, ipp_tag_t group);

// Converts one value by the attribute's value tag; the index must be below ippGetCount. An invalid
// QVariant means a tag with no form here, such as IPP's no-value, and attributesOf leaves it out.
QVariant valueOf(ipp_attribute_t *attribute, int index)
{
    switch (ippGetValueTag(attribute)) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM:
        return ippGetInteger(attribute, index);
    case IPP_TAG_BOOLEAN:
        return bool(ippGetBoolean(attribute, index));
    case IPP_TAG_RANGE: {
        int upper = 0;
        // The lower bound is returned, the upper one written through the pointer: 1-99 becomes
        // lower 1, upper 99.
        const int lower = ippGetRange(attribute, index, &upper);
        return QVariantMap {{QStringLiteral("lower"), lower}, {QStringLiteral("upper"), upper}};
    }
    case IPP_TAG_RESOLUTION: {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(attribute, index, &y, &units);
        return QVariantMap {{QStringLiteral("x"), x}, {QStringLiteral("y"), y},
            {QStringLiteral("units"), units == IPP_RES_PER_CM ? QStringLiteral("dpcm") : QStringLiteral("dpi")}};
    }
    case IPP_TAG_BEGIN_COLLECTION:
        // The collection still belongs to the attribute, so it is not deleted here. IPP_TAG_ZERO
        // switches off the group filter for its members.
        return attributesOf(ippGetCollection(attribute, index), IPP_TAG_ZERO);
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
    case IPP_TAG_KEYWORD:
    case IPP_TAG_URI:
    case IPP_TAG_URISCHEME:
    case IPP_TAG_CHARSET:
    case IPP_TAG_LANGUAGE:
    case IPP_TAG_MIMETYPE:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG:
        return QString::fromUtf8(ippGetString(attribute, index, nullptr));
    default:
        return {};
    }
}

// A media size's PWG name ("iso_a4_210x297mm"), which CUPS's collections
// leave out: pages choose paper by it.
void nameMediaSize(IppAttributes &collection)
{
    const IppAttributes size = ipp::first(collection, QStringLiteral("media-size")).toMap();
    const QVariant x = ipp::first(size, QStringLiteral("x-dimension"));
    const QVariant y = ipp::first(size, QStringLiteral("y-dimension"));
    // A custom size gives its dimensions as ranges, which valueOf makes into maps, not ints: there
    // is no single size to name. A name the printer sent itself is kept.
    if (ipp::has(collection, QStringLiteral("media-size-name")) || x.typeId() != QMetaType::Int
        || y.typeId() != QMetaType::Int)
        return;
    // Both sides count hundredths of a millimetre, so 21000 by 29700 finds iso_a4_210x297mm.
    if (const pwg_media_t *media = pwgMediaForSize(x.toInt(), y.toInt()); media && media->pwg)
        collection.insert(QStringLiteral("media-size-name"), QVariantList {QString::fromUtf8(media->pwg)});
}

// Collects the attributes of one group, or of all groups for IPP_TAG_ZERO. Each name gets a list,
// even for a single value; if a name comes again, the later list replaces the earlier. The
// position of the walk is kept in the message, so no second walk of the same message may start
// inside this one.
IppAttributes attributesOf(ipp_t *message, ipp_tag_t group)
{
    IppAttributes attributes;
    for (ipp_attribute_t *attribute = ippFirstAttribute(message); attribute; attribute = ippNextAttribute(message)) {
        const char *name = ippGetName(attribute);
        if (!name || (group != IPP_TAG_ZERO && ippGetGroupTag(attribute) != group))
            continue;
        QVariantList values;
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            QVariant value = valueOf(attribute, i);
            // The tag is the attribute's, not the value's, so if one value has no form none has:
            // the list stays empty and the name is left out below.
            if (!value.isValid())
                break;
            if (ippGetValueTag(attribute) == IPP_TAG_BEGIN_COLLECTION) {
                IppAttributes collection = value.toMap();
                nameMediaSize(collection);
                value = collection;
            }
            values.append(value);
        }
        if (!values.isEmpty())
            attributes.insert(QString::fromUtf8(name), values);
    }
    return attributes;
}

// Owns the answer of cupsDoRequest, which frees the request itself. ippDelete accepts the null of
// a failed request.
struct Response
{
    ipp_t *message = nullptr;
    ~Response() { ippDelete(message); }
};

} // namespace

PrintServerConnection::PrintServerConnection() = default;

PrintServerConnection::~PrintServerConnection()
{
    httpClose(m_http);
}

// Connects on first use and keeps the connection for later calls. A failed attempt leaves m_http
// null, so the next call tries again.
http_t *PrintServerConnection::connection()
{
    if (!m_http) {
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
            int(std::chrono::milliseconds(kConnectWithin).count()), nullptr);
        if (m_http)
            httpSetTimeout(m_http, std::chrono::duration<double>(kAnswerWithin).count(), giveUp, nullptr);
        else
            qCDebug(lcPrint, "The print server %s could not be reached: %s", cupsServer(), cupsLastErrorString());
    }
    return m_http;
}

// libcups overwrites this text with the next request: read it right after the call that failed.
QString PrintServerConnection::lastError() const
{
    return QString::fromUtf8(cupsLastErrorString());
}

std::optional<QStringList> PrintServerConnection::queues()
{
    http_t *http = connection();
    if (!http)
        return std::nullopt;
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    const char *names[] = {"printer-name", "printer-is-temporary"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, names);
    const Response response {cupsDoRequest(http, request, "/")};
    // A server with no queues says that it found none.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return QStringList();
    // IPP_STATUS_OK_EVENTS_COMPLETE is the highest of the success codes, so anything above it is a
    // failure.
    if (!response.message || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    QStringList queues;
    const char *queue = nullptr;
    bool temporary = false;
    // One group of attributes per queue, each ended by a separator.
    for (ipp_attribute_t *attribute = ippFirstAttribute(response.message);;
         attribute = ippNextAttribute(response.message)) {
        // The last group has no separator after it, so the end of the answer closes it too. The
        // operation attributes at the front have no printer-name and add nothing.
        if (!attribute || !ippGetName(attribute)) {
            // A queue CUPS made for a moment (a printer found on the
            // network, while something prints to it) is no queue of the till's.
            if (queue && !temporary)
                queues.append(QString::fromUtf8(queue));
            // Without the reset, a queue that does not send printer-is-temporary would take the
            // value of the one before.
            queue = nullptr;
            temporary = false;
            if (!attribute)
                break;
            continue;
        }
        if (!qstrcmp(ippGetName(attribute), "printer-name"))
            queue = ippGetString(attribute, 0, nullptr);
        else if (!qstrcmp(ippGetName(attribute), "printer-is-temporary"))
            temporary = ippGetBoolean(attribute, 0);
    }
    return queues;
}

std::optional<IppAttributes> PrintServerConnection::printerAttributes(const QString &queue, const QStringList &names)
{
    http_t *http = connection();
    if (!http)
        return std::nullopt;
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const QByteArray uri = printerUri(queue).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    QList<QByteArray> wanted;
    for (const QString &name : names)
        wanted.append(name.toLatin1());
    // Bare pointers into the byte arrays of wanted, which must stay unchanged until ippAddStrings
    // has copied the names.
    std::vector<const char *> pointers;
    for (const QByteArray &name : std::as_const(wanted))
        pointers.push_back(name.constData());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(pointers.size()), nullptr,
        pointers.data());
    const Response response {cupsDoRequest(http, request, "/")};
    if (!response.message || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    return attributesOf(response.message, IPP_TAG_PRINTER);
}

PrintServerConnection::Submitted PrintServerConnection::submit(const QString &queue, const QString &title,
    const QByteArray &format, const QByteArray &data, const QList<std::pair<QByteArray, QByteArray>> &options)
{
    Submitted submitted;
    http_t *http = connection();
    if (!http) {
        submitted.error = lastError();
        return submitted;
    }
    int count = 0;
    cups_option_t *all = nullptr;
    // cupsAddOption may move the array and returns the new count, so both are carried along. A
    // name given twice keeps its last value.
    for (const auto &[option, value] : options)
        count = cupsAddOption(option.constData(), value.constData(), count, &all);
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    submitted.job = cupsCreateJob(http, name.constData(), jobTitle.constData(), count, all);
    cupsFreeOptions(count, all);
    if (submitted.job == 0) {
        submitted.error = lastError();
        return submitted;
    }
    // The final 1 marks the document as the job's last, so the server need not wait for another.
    bool sent = cupsStartDocument(http, name.constData(), submitted.job, jobTitle.constData(), format.constData(), 1)
        == HTTP_STATUS_CONTINUE;
    sent = sent && cupsWriteRequestData(http, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
    if (!sent || cupsFinishDocument(http, name.constData()) != IPP_STATUS_OK) {
        // Read before cancel, whose own request would overwrite the error.
        submitted.error = lastError();
        cancel(submitted.job);
        submitted.job = 0;
    }
    return submitted;
}

std::optional<IppAttributes> PrintServerConnection::jobAttributes(int job)
{
    http_t *http = connection();
    if (!http)
        return std::nullopt;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = jobUri(job).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    const char *names[] = {"job-state", "job-state-reasons", "job-impressions-completed"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, names);
    const Response response {cupsDoRequest(http, request, "/")};
    // An empty map, unlike nothing, says that the server answered and does not know the job;
    // polling drops the job on it.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return IppAttributes();
    if (!response.message || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    return attributesOf(response.message, IPP_TAG_JOB);
}

// Asks under the user name that cupsCreateJob submits with, since the server may let only a job's
// owner cancel it. The server refuses for a job already finished, which gives false.
bool PrintServerConnection::cancel(int job)
{
    http_t *http = connection();
    if (!http)
        return false;
    ipp_t *request = ippNewRequest(IPP_OP_CANCEL_JOB);
    const QByteArray uri = jobUri(job).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(http, request, "/"));
    return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

} // namespace ostrivan
