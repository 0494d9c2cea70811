/*
 * Counts slots under a mutex; take() refuses at once instead of waiting, and each success needs
 * one give().
 */
#include "fleet/deviceslots.h"

#include "fleet/openfiles.h"

#include <QMutexLocker>

#include <climits>

DeviceSlots &DeviceSlots::shared()
{
    static DeviceSlots budget(jobsWithinOpenFiles(INT_MAX, openFileLimit()));
    return budget;
}

DeviceSlots::DeviceSlots(int total, QObject *parent) : QObject(parent), all(qMax(1, total)) {}

int DeviceSlots::inUse() const
{
    const QMutexLocker locked(&lock);
    return taken;
}

bool DeviceSlots::take(Use use)
{
    const QMutexLocker locked(&lock);
    // With 10 slots readings stop once 8 are taken, by either use; below 4 nothing is held back.
    const int forUse = use == Reading ? all - all / 4 : all;
    if (taken >= forUse)
        return false;
    ++taken;
    return true;
}

void DeviceSlots::give()
{
    {
        const QMutexLocker locked(&lock);
        taken = qMax(0, taken - 1);
    }
    // Emitted unlocked, so a directly connected handler can call take() without deadlock.
    emit freed();
}
