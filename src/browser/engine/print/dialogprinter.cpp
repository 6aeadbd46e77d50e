#include "dialogprinter.h"

#include "logging.h"
#include "pdfpages.h"
#include "printdialogsetup.h"
#include "printspooler.h"
#include "shownpdf.h"

#include <QEvent>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <utility>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// What a window closed while its print is being made waits for at most:
// the page's PDF comes within a second or two; a renderer that hangs must
// not keep the window.
constexpr auto kCloseWaitsAtMost = 5s;

#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
// Where Qt's print dialog keeps the further options chosen for CUPS (pages
// per sheet, banners, priority): name, value, name, value (Qt's
// QCUPSSupport, PPK_CupsOptions).
const auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);
#endif

PrintChoices choicesOf(QPrinter &printer)
{
    PrintChoices choices;
    choices.copies = printer.copyCount();
    choices.collate = printer.collateCopies();
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        choices.sides = PrintChoices::Sides::OneSided;
        break;
    case QPrinter::DuplexLongSide:
        choices.sides = PrintChoices::Sides::LongEdge;
        break;
    case QPrinter::DuplexShortSide:
        choices.sides = PrintChoices::Sides::ShortEdge;
        break;
    case QPrinter::DuplexAuto:
        break;
    }
    choices.colour
        = printer.colorMode() == QPrinter::Color ? PrintChoices::Colour::Colour : PrintChoices::Colour::Greyscale;
    choices.paper = printer.pageLayout().pageSize();
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
    const QStringList options = printer.printEngine()->property(kCupsOptionsProperty).toStringList();
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        choices.dialogOptions.append({options.at(i).toUtf8(), options.at(i + 1).toUtf8()});
#endif
    return choices;
}

// The pages chosen in the dialog; none: all of them.
QPageRanges pagesOf(const QPrinter &printer)
{
    QPageRanges ranges = printer.pageRanges();
    if (ranges.isEmpty() && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        ranges.addRange(printer.fromPage(), std::max(printer.fromPage(), printer.toPage()));
    return ranges;
}

} // namespace

DialogPrinter::DialogPrinter(QWebEngineView *view, PrintSpooler *spooler, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_spooler(spooler)
{
    m_closeBound.setSingleShot(true);
    m_closeBound.setInterval(kCloseWaitsAtMost);
    connect(&m_closeBound, &QTimer::timeout, this, [this] {
        qCWarning(lcPrint, "A print was not ready when its window closed");
        finishPrinting();
    });
}

DialogPrinter::~DialogPrinter()
{
    delete m_dialog;
    if (const quint64 spooled = std::exchange(m_spooled, 0))
        m_spooler->drop(spooled);
}

void DialogPrinter::print()
{
    // One print dialog at a time; a request while one is open or a print
    // is being made only brings it forward.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    if (m_spooled || m_preparing)
        return;
    m_preparing = true;
    // The document first, on the printer's own paper, as Chrome makes its
    // preview: the dialog then knows how many pages there are to choose
    // from, and a print on that paper needs nothing more.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (const QString title = m_view->page()->title(); !title.isEmpty())
        m_printer->setDocName(title);
    useSystemMeasures(m_printer.get());
    m_madeOn = m_printer->pageLayout();
    readShownPdf(m_view->page(), [self = QPointer(this)](const ShownPdf &shown) {
        if (!self)
            return;
        if (shown.shown) {
            self->m_shownPdf = shown;
            self->showDialog(PdfPages::outline(shown.pdf).pages);
            return;
        }
        self->m_view->page()->printToPdf(
            [self](const QByteArray &pdf) {
                if (!self)
                    return;
                self->m_made = pdf;
                self->showDialog(PdfPages::outline(pdf).pages);
            },
            self->m_madeOn);
    });
}

void DialogPrinter::showDialog(int pages)
{
    m_preparing = false;
    qCDebug(lcPrint, "The document has %d page(s) for the print dialog", pages);
    auto *dialog = new QPrintDialog(m_printer.get(), m_view->window());
    setUpPrintDialog(dialog, *m_printer);
    dialog->setMinMax(1, std::max(pages, 1));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QPrintDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted) {
            printChosen();
        } else {
            m_printer.reset();
            m_made.clear();
            m_shownPdf = {};
        }
    });
    m_dialog = dialog;
    dialog->open();
}

void DialogPrinter::printChosen()
{
    m_spooled = m_spooler->expect(m_printer->docName());
    // Closing the window now would lose the print; the window closes once
    // it is on its way.
    m_printingWindow = m_view->window();
    m_printingWindow->installEventFilter(this);
    // A PDF in the engine's viewer is printed as it is: printing the page
    // would print the viewer.
    if (m_shownPdf.shown) {
        if (m_shownPdf.pdf.isEmpty())
            fail(tr("The PDF could not be read again for printing."));
        else
            handOver(m_shownPdf.pdf, true);
        return;
    }
    // Made again only for other paper or some of its pages.
    const QPageRanges pages = pagesOf(*m_printer);
    if (!m_made.isEmpty() && pages.isEmpty() && m_printer->pageLayout() == m_madeOn) {
        handOver(m_made, false);
        return;
    }
    m_view->page()->printToPdf(
        [self = QPointer(this)](const QByteArray &pdf) {
            if (!self || !self->m_spooled || !self->m_printer)
                return;
            if (!pdf.isEmpty())
                self->handOver(pdf, false);
            else if (!pagesOf(*self->m_printer).isEmpty())
                self->fail(tr("The pages chosen are not all in the document."));
            else
                self->fail(tr("The page could not be made ready for printing."));
        },
        m_printer->pageLayout(), pages);
}

void DialogPrinter::handOver(const QByteArray &pdf, bool ownPages)
{
    PrintChoices choices = choicesOf(*m_printer);
    if (ownPages) {
        // Its pages keep their own sizes, each scaled to the paper chosen;
        // the pages chosen are left out by the server.
        choices.fitToPaper = true;
        choices.pageRanges = pagesOf(*m_printer).toString();
    }
    const bool toFile = !m_printer->outputFileName().isEmpty();
    PrintSpooler::Job job {
        .printer = m_printer->printerName(),
        .title = m_printer->docName(),
        .pdf = pdf,
        .choices = std::move(choices),
        .file = toFile ? m_printer->outputFileName() : QString(),
    };
    m_spooler->hand(std::exchange(m_spooled, 0), std::move(job));
    m_made.clear();
    m_shownPdf = {};
    finishPrinting();
}

void DialogPrinter::fail(const QString &message)
{
    qCWarning(lcPrint, "Could not print: %ls", qUtf16Printable(message));
    // Not modal: this is the engine's answer to a script.
    auto *problem = new QMessageBox(QMessageBox::Warning, tr("Print"), message, QMessageBox::Ok, m_view->window());
    problem->setAttribute(Qt::WA_DeleteOnClose);
    problem->open();
    m_spooler->drop(std::exchange(m_spooled, 0));
    finishPrinting();
}

bool DialogPrinter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_printingWindow && event->type() == QEvent::Close && m_spooled) {
        m_closeAfterPrinting = true;
        m_closeBound.start();
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DialogPrinter::finishPrinting()
{
    m_closeBound.stop();
    if (const quint64 spooled = std::exchange(m_spooled, 0))
        m_spooler->drop(spooled);
    m_printer.reset();
    if (m_printingWindow) {
        m_printingWindow->removeEventFilter(this);
        if (std::exchange(m_closeAfterPrinting, false))
            QTimer::singleShot(0, m_printingWindow.data(), &QWidget::close);
    }
    m_closeAfterPrinting = false;
}

} // namespace ostrivan
