#pragma once

namespace ostrivan {

// Makes SIGTERM, SIGINT and SIGHUP end the application as closing its window
// does (the event loop quits and the browser releases its profile, which
// writes out what the page stored) instead of killing the process. The
// engine resets these signals to their defaults when it starts, so this is
// called once it has started. Does nothing where there are no such signals.
void quitOnTerminationSignals();

} // namespace ostrivan
