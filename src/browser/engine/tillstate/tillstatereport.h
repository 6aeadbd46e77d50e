#pragma once

#include "../../tillstate.h"

#include <QObject>

#include <functional>

class QWebEnginePage;

namespace ostrivan {

class PageFrame;
class PrintSpooler;

// Gathers what the till shows and what stands in its way, from what the
// engine module already knows and tells staff: the main page's origin, its
// notices (the site not answering and tried again, the page not
// responding) and the print spooler's word that a printer is stopped. Tells
// each change, for the service manager's status line; nothing of it reaches
// a page.
class TillStateReport final : public QObject
{
    Q_OBJECT

public:
    using Tell = std::function<void(const TillState &)>;

    // Watches page in frame, and the prints of spooler; all must outlive it.
    TillStateReport(
        QWebEnginePage *page, PageFrame *frame, PrintSpooler *spooler, Tell tell, QObject *parent = nullptr);
    ~TillStateReport() override;
    Q_DISABLE_COPY_MOVE(TillStateReport)

private:
    template<typename Change>
    void change(Change &&apply);

    Tell m_tell;
    TillState m_state;
};

} // namespace ostrivan
