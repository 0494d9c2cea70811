#include "fleet/openfiles.h"

#include <QtGlobal>

#include <climits>
#include <sys/resource.h>

namespace
{

constexpr long reservedFiles = 64;

} // namespace

long raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(qMin<rlim_t>(limit.rlim_cur, LONG_MAX));
}

int jobsWithinOpenFiles(int wanted, long openFileLimit)
{
    if (openFileLimit < 0)
        return wanted;
    const long allowed = (openFileLimit - reservedFiles) / connectionsPerDevice;
    return int(qBound<long>(1, allowed, wanted));
}
