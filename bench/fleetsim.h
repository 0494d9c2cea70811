#pragma once

#include "support/simprocess.h"

#include <QStringList>

// The fleet benchmarks run the simulator at idle priority: it stands for devices that do
// their work on machines of their own, and on the same cores it would take turns from the
// program measured. --sim-shares-cpu runs it as an equal instead, for comparison.
inline SimFleetProcess::Priority fleetSimPriority(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--sim-shares-cpu"))
               ? SimFleetProcess::Priority::Normal
               : SimFleetProcess::Priority::Idle;
}

inline const char *fleetSimPriorityText(SimFleetProcess::Priority priority)
{
    return priority == SimFleetProcess::Priority::Idle
               ? "simulator at idle priority"
               : "simulator sharing the processor as an equal";
}
