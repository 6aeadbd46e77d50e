#pragma once

#include <QLoggingCategory>

// Every logging category of the program, each at one default: warnings and
// above, so that a normal run writes only failures. Qt's logging rules turn
// the rest on, for example QT_LOGGING_RULES="ostrivan.print.debug=true".
// The engine's own log is off but for its fatal messages.
namespace ostrivan {

// How long each step of the engine's start took, and on which thread.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
// Which engine the till runs: Qt WebEngine's version, and the Chromium and
// security-patch level it carries, at info level when the engine starts.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
// What happens to a page: a page out of memory; at debug level, each try
// again of a page that did not load.
Q_DECLARE_LOGGING_CATEGORY(lcPage)
// The page's console messages, all at debug level: the page's own errors
// are not the program's.
Q_DECLARE_LOGGING_CATEGORY(lcPageConsole)
// Prints straight to the printer: failures, and each print's steps.
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
// Web Serial: failures, and each port opened.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
// Client certificates: at info level, which one went to which site, or none.
Q_DECLARE_LOGGING_CATEGORY(lcCertificates)
// The shop's network devices: which certificate each presented.
Q_DECLARE_LOGGING_CATEGORY(lcDevices)
// The service manager that runs the program as a watched service: a
// message it could not be sent; at debug level, each one sent.
Q_DECLARE_LOGGING_CATEGORY(lcService)
// Not written to: its rules choose how much of the engine's own log
// (Chromium's lines) a run writes. Off: fatal messages only; warnings: the
// engine's errors; information: everything it logs.
Q_DECLARE_LOGGING_CATEGORY(lcChromium)

} // namespace ostrivan
