#include "dialogprinter.h"

#include "pdfpages.h"
#include "shownpdf.h"

#include <QEvent>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>

namespace ostrivan {

DialogPrinter::DialogPrinter(QWebEngineView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    connect(view, &QWebEngineView::printFinished, this, &DialogPrinter::onPrintFinished);
}

DialogPrinter::~DialogPrinter()
{
    delete m_dialog;
    if (m_printing) {
        // The engine is still writing into the printer on a thread of its
        // own and cannot be stopped: the printer must outlive this object.
        (void)m_printer.release();
    }
}

void DialogPrinter::print()
{
    // One print dialog at a time; a request while one is open or a print
    // is under way only brings it forward.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    if (m_printing)
        return;
    // Never open a dialog inside the engine's own signal.
    QTimer::singleShot(0, this, &DialogPrinter::showDialog);
}

void DialogPrinter::showDialog()
{
    if (m_dialog || m_printing)
        return;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (const QString title = m_view->page()->title(); !title.isEmpty())
        m_printer->setDocName(title);
    auto *dialog = new QPrintDialog(m_printer.get(), m_view->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QPrintDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted) {
            m_printing = true;
            // Closing the window now would end the print half-way; the
            // window closes once the print is done.
            m_printingWindow = m_view->window();
            m_printingWindow->installEventFilter(this);
            // A PDF in the engine's viewer is printed as it is: printing the
            // page would print the viewer.
            readShownPdf(m_view->page(), [self = QPointer(this)](const ShownPdf &shown) {
                if (!self || !self->m_printing || !self->m_printer)
                    return;
                if (!shown.shown) {
                    self->m_view->print(self->m_printer.get());
                    return;
                }
                if (shown.pdf.isEmpty()
                    || PdfPages::print(shown.pdf, *self->m_printer, PdfPages::Paper::Chosen)
                        != PdfPages::Result::Printed) {
                    // Not modal: this is the engine's answer to a script.
                    auto *problem = new QMessageBox(QMessageBox::Warning, tr("Print"),
                        tr("The PDF could not be printed."), QMessageBox::Ok, self->m_view->window());
                    problem->setAttribute(Qt::WA_DeleteOnClose);
                    problem->open();
                }
                self->onPrintFinished();
            });
        } else {
            m_printer.reset();
        }
    });
    m_dialog = dialog;
    dialog->open();
}

bool DialogPrinter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_printingWindow && event->type() == QEvent::Close && m_printing) {
        m_closeAfterPrinting = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DialogPrinter::onPrintFinished()
{
    m_printing = false;
    m_printer.reset();
    if (m_printingWindow) {
        m_printingWindow->removeEventFilter(this);
        if (m_closeAfterPrinting)
            QTimer::singleShot(0, m_printingWindow.data(), &QWidget::close);
    }
    m_closeAfterPrinting = false;
}

} // namespace ostrivan
