#pragma once

#include <QByteArray>

namespace ostrivan {

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS' form) with the script
// engine's collector callable (V8's --expose-gc), added to any script
// engine flags already set: Chromium keeps only the last --js-flags.
QByteArray withGarbageCollectionExposed(const QByteArray &flags);

// Qt 6.8's engine collects what the documents a till has left behind hold
// (their DOM above all, not their scripts) only near its script heap limit,
// about 2 GiB on an ordinary machine: measured, its renderer grew to 1.9 GiB
// within 50 reloads of a page of 3,000 rows, with 60 MB of script heap. A
// lower limit made it collect sooner, but crash-looped pages that keep a
// large catalogue. So the page may keep what Chrome lets it keep, and the
// engine module calls the collector itself, apart from the page's scripts,
// when a page leaves a document or a view. Must run before the engine
// starts.
void exposeGarbageCollection();

} // namespace ostrivan
