#pragma once

#include <QRect>
#include <QString>
#include <Qt>

namespace ostrivan {

// How much of a page's frame, from its bottom up, an on-screen keyboard
// covers: what the frame leaves empty so that the page shows above it.
// Both on the screen; an empty keyboard covers nothing.
int keyboardCover(const QRect &frame, const QRect &keyboard);

// The input method hints for a page's field: the engine's, which name its
// type (number, tel, password...), with what the field's inputmode asks for
// where the type says nothing of the keys (a text field with
// inputmode="numeric" gets the number pad). The engine itself does not read
// inputmode.
Qt::InputMethodHints withInputMode(Qt::InputMethodHints engine, const QString &inputMode);

} // namespace ostrivan
