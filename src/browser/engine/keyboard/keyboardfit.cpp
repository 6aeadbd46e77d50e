#include "keyboardfit.h"

#include <algorithm>

namespace ostrivan {

int keyboardCover(const QRect &frame, const QRect &keyboard)
{
    if (keyboard.isEmpty() || frame.isEmpty() || keyboard.right() < frame.left() || keyboard.left() > frame.right()
        || keyboard.bottom() < frame.top())
        return 0;
    return std::clamp(frame.bottom() + 1 - keyboard.top(), 0, frame.height());
}

Qt::InputMethodHints withInputMode(Qt::InputMethodHints engine, const QString &inputMode)
{
    // Hints by which the engine already chose the keys.
    constexpr Qt::InputMethodHints kKeysChosen = Qt::ImhHiddenText | Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly
        | Qt::ImhDialableCharactersOnly | Qt::ImhEmailCharactersOnly | Qt::ImhUrlCharactersOnly | Qt::ImhDate
        | Qt::ImhTime;
    if (engine & kKeysChosen)
        return engine;
    const QString mode = inputMode.trimmed().toLower();
    if (mode == u"numeric")
        return engine | Qt::ImhDigitsOnly;
    if (mode == u"decimal")
        return engine | Qt::ImhFormattedNumbersOnly;
    if (mode == u"tel")
        return engine | Qt::ImhDialableCharactersOnly;
    if (mode == u"email")
        return engine | Qt::ImhEmailCharactersOnly;
    if (mode == u"url")
        return engine | Qt::ImhUrlCharactersOnly;
    return engine;
}

} // namespace ostrivan
