#include "scriptheap.h"

namespace ostrivan {

QByteArray withScriptHeapLimit(const QByteArray &flags, int mebibytes)
{
    if (flags.contains("js-flags"))
        return flags;
    QByteArray limited = flags.trimmed();
    if (!limited.isEmpty())
        limited.append(' ');
    return limited.append("--js-flags=--max-old-space-size=").append(QByteArray::number(mebibytes));
}

void limitScriptHeap()
{
    constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    qputenv(kFlags, withScriptHeapLimit(qgetenv(kFlags), kScriptHeapLimitMiB));
}

} // namespace ostrivan
