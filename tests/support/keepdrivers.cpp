// Linked into the tests of the sanitizer build only. Mesa unloads its GL driver when Qt closes
// the X display, before LeakSanitizer scans the heap; the driver's own leaks then carry no
// module name and cannot meet the suppression written for it. Keeping the loaded drivers
// resident from the application's end onwards lets the report name them.
#include <QCoreApplication>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace
{

int keepIfDriver(dl_phdr_info *info, size_t, void *)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void keepDrivers()
{
    dl_iterate_phdr(keepIfDriver, nullptr);
}

void keepDriversAtEnd()
{
    qAddPostRoutine(keepDrivers);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepDriversAtEnd)
