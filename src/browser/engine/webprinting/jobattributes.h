#pragma once

#include "ippattributes.h"

#include <QString>
#include <QVariantMap>

namespace ostrivan {

// What the print server says of a job (its job-state, job-state-reasons
// and pages printed), in the names a page reads them by
// (WebPrintJobAttributes: jobState, jobStateReasons, jobPagesCompleted).
// IPP's held and stopped states are the page's pending and processing,
// their reasons telling why. printerStopped: the job's queue is stopped,
// which a job waiting in it says as printer-stopped, as IPP has it.
QVariantMap webJobAttributes(const IppAttributes &job, bool printerStopped);

// Whether no state comes after this one: completed, canceled or aborted.
bool isFinalJobState(const QString &jobState);

} // namespace ostrivan
