#include "directprinter.h"

#include "logging.h"
#include "navigation/trustedorigins.h"
#include "pdfpages.h"
#include "printspooler.h"
#include "shownpdf.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWebEngineScript>

#include <algorithm>
#include <chrono>
#include <utility>

namespace ostrivan {

namespace {

// The engine drops a step's answer when the page's renderer goes or the
// page is replaced: a print still not on its way after this is given up, so
// that the receipts after it are not held up.
constexpr auto kLongestPrint = std::chrono::seconds(30);

// The page's @page margins in millimetres (top, right, bottom, left), read
// from its style sheets; those of other origins cannot be read. A side that
// no rule sets gets Chrome's default of 1 cm, as a page made for Chrome's
// kiosk printing expects: printed edge to edge, a printer's unprintable
// border would crop it. Lengths are measured by the page's own layout.
constexpr char kPageMarginsScript[] = R"((() => {
    const margins = [10, 10, 10, 10];
    const sides = ['marginTop', 'marginRight', 'marginBottom', 'marginLeft'];
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;height:0';
    document.documentElement.appendChild(probe);
    const rules = (list) => {
        for (const rule of list) {
            if (rule instanceof CSSPageRule && !rule.selectorText) {
                sides.forEach((side, i) => {
                    const value = rule.style[side];
                    if (value && !value.endsWith('%')) {
                        probe.style.width = value;
                        margins[i] = probe.getBoundingClientRect().width * 25.4 / 96;
                    }
                });
            } else if (rule.cssRules) {
                rules(rule.cssRules);
            }
        }
    };
    for (const sheet of document.styleSheets) {
        try { rules(sheet.cssRules); } catch (e) { }
    }
    probe.remove();
    return margins;
})())";

} // namespace

DirectPrinter::DirectPrinter(const TrustedOrigins *trusted, QString printer, PrintSpooler *spooler, QObject *parent)
    : QObject(parent)
    , m_trusted(trusted)
    , m_printer(std::move(printer))
    , m_spooler(spooler)
{
    m_stalled.setSingleShot(true);
    m_stalled.setInterval(kLongestPrint);
    connect(&m_stalled, &QTimer::timeout, this, [this] {
        fail(tr("The page did not get ready for printing."));
        ++m_current;
        startNext();
    });
}

DirectPrinter::~DirectPrinter() = default;

bool DirectPrinter::mayPrint(const QUrl &url) const
{
    return m_trusted->hasPowers(url);
}

void DirectPrinter::print(const PrintRequest &request)
{
    m_waiting.push_back(request);
    // The engine makes one PDF at a time; the next starts when this one is
    // on its way to the printer, which keeps them in order.
    if (!m_busy)
        startNext();
}

void DirectPrinter::startNext()
{
    m_busy = false;
    m_stalled.stop();
    disconnect(m_viewGone);
    // A print whose PDF never came is not waited for at the program's end.
    if (const quint64 spooled = std::exchange(m_spooled, 0))
        m_spooler->drop(spooled);
    // A request that cannot print is reported and the next one tried at
    // once: one request at a time is ever under way.
    QPrinterInfo info;
    for (;;) {
        while (!m_waiting.empty() && !m_waiting.front().view)
            m_waiting.pop_front();
        if (m_waiting.empty())
            return;
        m_request = m_waiting.front();
        m_waiting.pop_front();
        info = m_printer.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(m_printer);
        // A stopped printer (out of paper, switched off) is the print
        // server's business: it holds the print until it starts again.
        if (!info.isNull())
            break;
        fail(m_printer.isEmpty() ? tr("This computer has no default printer.")
                                 : tr("The printer “%1” is not set up on this computer.").arg(m_printer));
    }

    m_busy = true;
    m_title = m_request.view->page()->title();
    if (m_title.isEmpty())
        m_title = tr("Receipt");
    m_spooled = m_spooler->expect(m_title);
    m_stalled.start();
    const quint64 id = ++m_current;
    // A page that goes before its PDF is made never calls back.
    m_viewGone = connect(m_request.view, &QObject::destroyed, this, [this, id] {
        if (id == m_current && m_busy) {
            ++m_current;
            startNext();
        }
    });
    // The page is laid out on the paper its CSS asks for (@page size), or on
    // the printer's own for a page that names none (a receipt roll's width
    // on a receipt printer; A4 for a queue with no driver). The engine takes
    // the margins from the program, not from the page: they are read from
    // the page's @page rules first.
    const QPageSize defaultSize = info.defaultPageSize();
    const QPageSize paperSize = defaultSize.isValid() ? defaultSize : QPageSize(QPageSize::A4);
    qCDebug(lcPrint, "Printing %ls on %ls", qUtf16Printable(m_request.url.toDisplayString()),
        qUtf16Printable(info.printerName()));
    // A PDF in the engine's viewer is printed as it is, on its own paper.
    readShownPdf(m_request.view->page(),
        [self = QPointer(this), id, paperSize, printerName = info.printerName()](const ShownPdf &shown) {
            if (!self || id != self->m_current || !self->m_busy || !self->m_request.view)
                return;
            if (!shown.shown) {
                self->printPage(id, paperSize, printerName);
                return;
            }
            if (shown.pdf.isEmpty())
                self->fail(tr("The PDF could not be read again for printing."));
            else
                self->handOver(shown.pdf, printerName);
            self->startNext();
        });
}

void DirectPrinter::printPage(quint64 id, const QPageSize &paperSize, const QString &printerName)
{
    m_request.view->page()->runJavaScript(QString::fromLatin1(kPageMarginsScript), QWebEngineScript::ApplicationWorld,
        [self = QPointer(this), id, paperSize, printerName](const QVariant &result) {
            if (!self || id != self->m_current || !self->m_busy || !self->m_request.view)
                return;
            const QVariantList margins = result.toList();
            const auto margin = [&margins](int index) {
                return margins.size() == 4 ? std::max(0.0, margins.at(index).toDouble()) : 0.0;
            };
            QPageLayout layout(paperSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
            layout.setMargins(QMarginsF(margin(3), margin(0), margin(1), margin(2)));
            qCDebug(lcPrint, "Margins %ls mm", qUtf16Printable(result.toStringList().join(u' ')));
            self->m_request.view->page()->printToPdf(
                [self, id, printerName](const QByteArray &pdf) {
                    if (!self || id != self->m_current || !self->m_busy)
                        return;
                    if (pdf.isEmpty())
                        self->fail(tr("The page could not be made ready for printing."));
                    else
                        self->handOver(pdf, printerName);
                    self->startNext();
                },
                layout);
        });
}

void DirectPrinter::handOver(const QByteArray &pdf, const QString &printerName)
{
    PrintSpooler::Job job {
        .printer = printerName,
        .title = m_title,
        .pdf = pdf,
        // On the paper the document is laid out on: a receipt's roll width.
        .choices = {.paper = PdfPages::outline(pdf).firstPage},
        .file = {},
    };
    m_spooler->hand(std::exchange(m_spooled, 0), std::move(job));
}

void DirectPrinter::fail(const QString &message)
{
    qCWarning(lcPrint, "Could not print: %ls", qUtf16Printable(message));
    Q_EMIT failed(message);
}

} // namespace ostrivan
