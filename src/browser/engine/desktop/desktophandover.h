#pragma once

#include <QUrl>

#include <functional>

class QObject;

namespace ostrivan {

// Hands an address or a file to the desktop (its browser, its mail or phone
// program, the program for a file's type), outside the engine's signal that
// asked for it. Where the desktop's launcher is xdg-open (Linux), it runs
// with no terminal input and without the till's output: what it and the
// program it starts write is theirs, not the till's log. failed is called,
// while context lives, when the desktop could not open it: no program for
// it, no launcher, or one that gave up at once.
void openOnDesktop(const QUrl &url, QObject *context = nullptr, std::function<void()> failed = {});

} // namespace ostrivan
