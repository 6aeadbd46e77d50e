// Sanitized builds only. Mesa unloads its graphics driver (swrast_dri.so
// and the like) when the X display closes, at the end of every program that
// drew with OpenGL. What the driver keeps for good in its own globals then
// counts as leaked, in a library LeakSanitizer can no longer name, so no
// suppression can apply to it. Kept loaded until the process ends, the
// driver's memory stays reachable, as it is in every program that exits
// with its display open.

#include <QCoreApplication>

#include <dlfcn.h>
#include <link.h>
#include <string_view>

namespace {

void keepGraphicsDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Post routines run as the application goes, before it closes the display.
void atTheEnd()
{
    qAddPostRoutine(keepGraphicsDriversLoaded);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(atTheEnd)
