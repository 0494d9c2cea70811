/*
 * Fits the number of devices handled at once to the process's limit on open files. A limit of -1
 * means unknown or unlimited, and jobsWithinOpenFiles() then grants the number wanted.
 */
#include "fleet/openfiles.h"

#include <QtGlobal>

#include <climits>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace
{

constexpr long reservedFiles = 64;

} // namespace

#ifdef Q_OS_UNIX
long raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    // Read afresh, so the result is the limit in force even if raising it failed.
    return openFileLimit();
}

long openFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return long(qMin<rlim_t>(limit.rlim_cur, LONG_MAX));
}

int jobsWithinOpenFiles(int wanted, long openFileLimit)
{
    if (openFileLimit < 0)
        return wanted;
    // A limit of 1024 leaves 960 to share among devices. A limit of 64 leaves none, and the lower
    // bound still allows one job.
    const long allowed = (openFileLimit - reservedFiles) / connectionsPerDevice;
    return int(qBound<long>(1, allowed, wanted));
}
#else
// Elsewhere sockets are not counted against a limit of this kind.
long raiseOpenFileLimit()
{
    return -1;
}

long openFileLimit()
{
    return -1;
}
#endif
