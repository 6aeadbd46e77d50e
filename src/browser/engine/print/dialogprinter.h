#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QPrintDialog;
class QPrinter;
class QWebEngineView;
class QWidget;

namespace ostrivan {

// Prints a view's page through the print dialog, as a browser does: one
// dialog and one print at a time; a window closed during a print closes
// once the print is done.
class DialogPrinter final : public QObject
{
    Q_OBJECT

public:
    // The view must outlive this printer.
    DialogPrinter(QWebEngineView *view, QObject *parent);
    ~DialogPrinter() override;
    Q_DISABLE_COPY_MOVE(DialogPrinter)

    // Opens the dialog, or brings forward the one that is open; does
    // nothing while a print is under way.
    void print();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDialog();
    void onPrintFinished();

    QWebEngineView *m_view = nullptr;
    QPointer<QPrintDialog> m_dialog;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printing = false;
    bool m_closeAfterPrinting = false;
    QPointer<QWidget> m_printingWindow;
};

} // namespace ostrivan
