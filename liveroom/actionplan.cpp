#include "liveroom/actionplan.h"

#include <algorithm>

namespace
{

qint64 nonNegative(qint64 v)
{
    return std::max<qint64>(v, 0);
}

} // namespace

ActionPlan ActionPlan::longClose(qint64 giftCount, int bindingCount)
{
    ActionPlan p;
    // Both factors fit in 32 bits, so their product fits in 64.
    const qint64 asked = nonNegative(giftCount) * nonNegative(bindingCount);
    p.cut = asked > MaxActionMs;
    p.holdMs = int(std::min(asked, MaxActionMs));
    return p;
}

ActionPlan ActionPlan::shortClose(qint64 giftCount, int bindingCount, int cishu, int jiange)
{
    ActionPlan p;
    p.closureMs = int(std::min(nonNegative(bindingCount), MaxActionMs));
    p.pauseMs = int(std::min(nonNegative(jiange), MaxActionMs));
    // At least one closure is made, even for no gifts.
    const qint64 asked = std::max<qint64>(nonNegative(cishu) * nonNegative(giftCount), 1);
    // n closures take n x closure + (n - 1) x pause; a step of no time still counts 1 ms, so
    // a degenerate binding cannot flood the event loop either.
    const qint64 step = std::max<qint64>(qint64(p.closureMs) + p.pauseMs, 1);
    const qint64 fitting = std::max<qint64>((MaxActionMs + p.pauseMs) / step, 1);
    p.cut = asked > fitting;
    p.pulses = int(std::min(asked, fitting));
    return p;
}

qint64 ActionPlan::totalMs() const
{
    if (pulses == 0)
        return holdMs;
    return qint64(pulses) * closureMs + qint64(pulses - 1) * pauseMs;
}
