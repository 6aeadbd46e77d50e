#include "cupsqueue.h"

#include <QCoreApplication>

#include <cups/cups.h>
#include <memory>

namespace ostrivan::cupsqueue {

namespace {

// What IPP calls a stopped printer (printer-state).
constexpr char kStopped[] = "5";

QString tr(const char *text)
{
    return QCoreApplication::translate("ostrivan::cupsqueue", text);
}

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

struct DestDeleter
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};

} // namespace

Handed submitPdf(const QString &printer, const QString &title, const QByteArray &pdf,
    const QList<std::pair<QByteArray, QByteArray>> &options)
{
    Handed handed;
    // "queue/instance" names an instance with defaults of its own.
    const QByteArray name = printer.section(u'/', 0, 0).toUtf8();
    const QByteArray instance = printer.section(u'/', 1).toUtf8();
    const std::unique_ptr<cups_dest_t, DestDeleter> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT,
        name.isEmpty() ? nullptr : name.constData(), instance.isEmpty() ? nullptr : instance.constData()));
    if (!dest) {
        handed.printer = printer;
        handed.error = printer.isEmpty() ? tr("This computer has no default printer.")
                                         : tr("The printer “%1” is not set up on this computer.").arg(printer);
        return handed;
    }
    handed.printer = QString::fromUtf8(dest->name);
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    handed.held = state && qstrcmp(state, kStopped) == 0;
    if (const char *message = cupsGetOption("printer-state-message", dest->num_options, dest->options))
        handed.stateMessage = QString::fromUtf8(message);

    // The queue's own defaults (lpoptions), then the print's.
    int count = 0;
    cups_option_t *all = nullptr;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &all);
    for (const auto &[option, value] : options)
        count = cupsAddOption(option.constData(), value.constData(), count, &all);
    const QByteArray jobTitle = title.toUtf8();
    handed.job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, jobTitle.constData(), count, all);
    cupsFreeOptions(count, all);
    if (handed.job == 0) {
        handed.error = lastError();
        return handed;
    }
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, handed.job, jobTitle.constData(), CUPS_FORMAT_PDF, 1)
        == HTTP_STATUS_CONTINUE;
    sent = sent && cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    if (!sent || cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) != IPP_STATUS_OK) {
        handed.error = lastError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, handed.job, 0);
        handed.job = 0;
    }
    return handed;
}

QList<int> waitingAtStopped(const QString &printer, const QList<int> &jobs)
{
    const QByteArray name = printer.section(u'/', 0, 0).toUtf8();
    const std::unique_ptr<cups_dest_t, DestDeleter> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.isEmpty() ? nullptr : name.constData(), nullptr));
    const char *state = dest ? cupsGetOption("printer-state", dest->num_options, dest->options) : nullptr;
    if (!state || qstrcmp(state, kStopped) != 0)
        return {};
    cups_job_t *active = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &active, dest->name, 0, CUPS_WHICHJOBS_ACTIVE);
    QList<int> waiting;
    for (int i = 0; i < count; ++i) {
        if (jobs.contains(active[i].id) && active[i].state <= IPP_JSTATE_HELD)
            waiting.append(active[i].id);
    }
    cupsFreeJobs(count, active);
    return waiting;
}

} // namespace ostrivan::cupsqueue
