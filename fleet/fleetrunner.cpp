#include "fleet/fleetrunner.h"

#include "fleet/deviceslots.h"

namespace
{

constexpr int startsPerTurn = 8;

} // namespace

FleetRunner::FleetRunner(int jobs, QObject *parent) : QObject(parent), maxJobs(qMax(1, jobs))
{
    connect(&DeviceSlots::shared(), &DeviceSlots::freed, this, &FleetRunner::launchSoon,
            Qt::QueuedConnection);
}

FleetRunner::~FleetRunner()
{
    for (; running > 0; --running)
        DeviceSlots::shared().give();
}

void FleetRunner::add(DeviceJob *job)
{
    job->setParent(this);
    all << job;
    connect(job, &DeviceJob::finished, this, [this, job] {
        ++finished;
        if (job->isStarted()) {
            --running;
            DeviceSlots::shared().give();
        }
        emit jobFinished(job);
        // Started from the event loop: a job that ends inside start() does not nest.
        launchSoon();
    });
}

void FleetRunner::start()
{
    launchSoon();
}

void FleetRunner::interrupt()
{
    for (DeviceJob *job : qAsConst(all))
        job->interrupt();
}

void FleetRunner::abandon()
{
    for (DeviceJob *job : qAsConst(all))
        job->abandon();
    launchSoon();
}

void FleetRunner::launchMore()
{
    // A few jobs a turn of the event loop: the first devices' requests are out (and their
    // replies on the way) while the later ones are still being made.
    for (int started = 0; running < maxJobs && next < all.size(); ++started) {
        if (started == startsPerTurn) {
            launchSoon();
            return;
        }
        if (all[next]->isFinished()) { // abandoned before it started
            ++next;
            continue;
        }
        if (!DeviceSlots::shared().take(DeviceSlots::Action))
            return; // again when one is given back
        ++running;
        all[next++]->start();
    }
    if (running == 0 && next == all.size()) {
        next = all.size() + 1; // once
        emit allFinished();
    }
}

bool FleetRunner::allSucceeded() const
{
    for (const DeviceJob *j : all)
        if (!j->succeeded())
            return false;
    return true;
}
