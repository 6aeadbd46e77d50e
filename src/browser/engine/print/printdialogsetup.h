#pragma once

class QPrintDialog;
class QPrinter;

namespace ostrivan {

// Qt's print dialog in the shop's locale, the system's, rather than the one
// the program formats its own numbers and dates in (US English): the
// paper's measures in millimetres where the system measures so, and numbers
// written its way. Called for the printer before its dialog is made: the
// dialog's page setup takes its units from the printer then.
void useSystemMeasures(QPrinter *printer);

// The same for the dialog once made; and its "Print to File" offers a file
// named after the document, which Qt offers under X only (not on Wayland).
void setUpPrintDialog(QPrintDialog *dialog, const QPrinter &printer);

} // namespace ostrivan
