#include "rendererprocess.h"

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace ostrivan {

void endRendererProcess(qint64 pid)
{
    if (pid <= 0)
        return;
#if defined(Q_OS_WIN)
    if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
#else
    ::kill(pid_t(pid), SIGKILL);
#endif
}

} // namespace ostrivan
