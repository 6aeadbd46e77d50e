#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan {

// What the till is doing, for its IT to read where the program runs as a
// watched service (`systemctl --user status ostrivan`). The engine module
// tells it whenever it changes; plain data, as the module and the program
// share no classes.
struct TillState
{
    // The origin of the page the till shows; empty before the first.
    QString origin = {};
    // The shop's site did not answer the page's load, and the till tries
    // it again by itself (the notice above the page counts down).
    bool siteFailing = false;
    // The HTTP status the site answered with; 0: it could not be reached.
    int siteHttpStatus = 0;
    // The page has not answered for 15 s (the notice offers to reload it).
    bool pageHung = false;
    // The printers that are stopped, by name: a print waits at each.
    QStringList stoppedPrinters = {};

    bool operator==(const TillState &) const = default;
};

} // namespace ostrivan
