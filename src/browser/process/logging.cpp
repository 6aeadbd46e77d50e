/*
 * Defines the logging categories that the rest of the program writes to.
 */
#include "logging.h"

namespace ostrivan {

// The last argument is the lowest severity on by default, so qCInfo on these stays silent until a
// rule or filter enables it; lcChromium starts one step higher, at critical.
Q_LOGGING_CATEGORY(lcStartup, "ostrivan.startup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "ostrivan.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPage, "ostrivan.page", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPageConsole, "ostrivan.page.console", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "ostrivan.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSerial, "ostrivan.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCertificates, "ostrivan.certificates", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDevices, "ostrivan.devices", QtWarningMsg)
Q_LOGGING_CATEGORY(lcService, "ostrivan.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChromium, "ostrivan.chromium", QtCriticalMsg)

} // namespace ostrivan
