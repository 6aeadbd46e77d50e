/*
 * Gathers signals from the page, its notice bars and the print spooler into one TillState and
 * hands it to a callback. Each handler passes change() a small edit, which is applied to a copy
 * and told only if the result differs. Nothing is told at construction, so the callback first runs
 * on the first real change.
 */
#include "tillstatereport.h"

#include "navigation/trustedorigins.h"
#include "page/pageframe.h"
#include "print/printspooler.h"
#include "recovery/hungpagebar.h"
#include "recovery/loadretrybar.h"

#include <QWebEnginePage>

#include <utility>

namespace ostrivan {

TillStateReport::TillStateReport(
    QWebEnginePage *page, PageFrame *frame, PrintSpooler *spooler, Tell tell, QObject *parent)
    : QObject(parent)
    , m_tell(std::move(tell))
{
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        // Moving between pages of one origin leaves the state equal, so it is not told. The edit
        // may capture url by reference because change() runs it before returning.
        change([&url](TillState &state) { state.origin = url.isEmpty() ? QString() : TrustedOrigins::originOf(url); });
    });
    // The frame's own notices, which say the same to staff.
    if (auto *retry = frame->findChild<LoadRetryBar *>()) {
        // The bars are looked up once, here; a frame without one simply never changes these
        // fields.
        connect(retry, &LoadRetryBar::retrying, this, [this](int httpStatus) {
            change([httpStatus](TillState &state) {
                state.siteFailing = true;
                state.siteHttpStatus = httpStatus;
            });
        });
        connect(retry, &LoadRetryBar::retryEnded, this, [this] {
            change([](TillState &state) {
                state.siteFailing = false;
                state.siteHttpStatus = 0;
            });
        });
    }
    if (auto *hung = frame->findChild<HungPageBar *>()) {
        connect(hung, &HungPageBar::hungChanged, this,
            [this](bool hungNow) { change([hungNow](TillState &state) { state.pageHung = hungNow; }); });
    }
    // A printer counts as stopped from a print held there until one it
    // takes while running.
    connect(spooler, &PrintSpooler::handedOver, this, [this](const QString &printer, bool held) {
        // Removing first keeps a printer from being listed twice: with A stopped and another print
        // held there, the list is A again and nothing is told.
        change([&printer, held](TillState &state) {
            state.stoppedPrinters.removeAll(printer);
            if (held)
                state.stoppedPrinters.append(printer);
        });
    });
}

TillStateReport::~TillStateReport() = default;

template<typename Change>
void TillStateReport::change(Change &&apply)
{
    TillState next = m_state;
    apply(next);
    if (next == m_state)
        return;
    // The new state is stored before the callback runs, so a change made from inside it starts
    // from the current state.
    m_state = std::move(next);
    m_tell(m_state);
}

} // namespace ostrivan
