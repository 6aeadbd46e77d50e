#pragma once

#include "shownpdf.h"

#include <QByteArray>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QTimer>

#include <memory>

class QPrintDialog;
class QPrinter;
class QWebEngineView;
class QWidget;

namespace ostrivan {

class PrintSpooler;

// Prints a view's page through the print dialog, as a browser does: the
// page's own PDF, laid out on the paper chosen, goes to the printer chosen
// with the copies, pages, sides and colour chosen; "Print to File" writes
// that PDF. One dialog and one print at a time; a window closed while its
// print is being made closes once the print is on its way.
class DialogPrinter final : public QObject
{
    Q_OBJECT

public:
    // The view and the spooler must outlive this printer.
    DialogPrinter(QWebEngineView *view, PrintSpooler *spooler, QObject *parent);
    ~DialogPrinter() override;
    Q_DISABLE_COPY_MOVE(DialogPrinter)

    // Opens the dialog, or brings forward the one that is open; does
    // nothing while a print is being made.
    void print();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDialog(int pages);
    void printChosen();
    void handOver(const QByteArray &pdf, bool ownPages);
    void fail(const QString &message);
    void finishPrinting();

    QWebEngineView *m_view = nullptr;
    PrintSpooler *m_spooler = nullptr;
    QPointer<QPrintDialog> m_dialog;
    std::unique_ptr<QPrinter> m_printer;
    // The document is being made for the dialog.
    bool m_preparing = false;
    // The page's PDF as the dialog opened, on the paper it was made on.
    QByteArray m_made;
    QPageLayout m_madeOn;
    // The PDF the page shows in the engine's viewer, if it shows one.
    ShownPdf m_shownPdf;
    // The spooler's number for the print being made; 0 when none is.
    quint64 m_spooled = 0;
    // A closed window waits this long at most for its print.
    QTimer m_closeBound;
    bool m_closeAfterPrinting = false;
    QPointer<QWidget> m_printingWindow;
};

} // namespace ostrivan
