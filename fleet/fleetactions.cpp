/*
 * Makes one job per chosen host, sets its timeout and gathers the jobs in a batch that is returned
 * unstarted, so the caller can connect to its signals before calling start(). The actions differ
 * only in the job they make, except that backing up also saves each document as its job finishes.
 */
#include "fleet/fleetactions.h"

#include "fleet/backupfile.h"
#include "fleet/calendarapply.h"
#include "fleet/cli.h"
#include "fleet/openfiles.h"

#include <QDir>

#include <functional>

namespace
{

// makeJob is called only before this returns, so callers may pass lambdas that capture their
// arguments by reference.
FleetBatch *batchOf(const QList<FleetHost> &hosts,
                    const std::function<DeviceJob *(const FleetHost &)> &makeJob, QObject *parent)
{
    const CliOptions defaults;
    auto *batch =
        new FleetBatch(jobsWithinOpenFiles(CliOptions::defaultJobs, openFileLimit()), parent);
    for (const FleetHost &h : hosts) {
        DeviceJob *job = makeJob(h);
        job->setTimeout(defaults.timeoutMs());
        batch->add(job);
    }
    return batch;
}

} // namespace

FleetBatch *syncClocks(const QList<FleetHost> &hosts, QObject *parent)
{
    return batchOf(
        hosts, [](const FleetHost &h) { return new ClockJob(h); }, parent);
}

FleetBatch *backUpInto(const QList<FleetHost> &hosts, const QString &folder, QObject *parent)
{
    FleetBatch *batch = batchOf(
        hosts, [](const FleetHost &h) { return new BackupJob(h); }, parent);
    // This handler outlives the call, so folder is captured by value. It is connected before the
    // caller gets the batch, so a caller's own directly connected jobFinished slot finds the file
    // written or the failure noted.
    QObject::connect(batch, &FleetBatch::jobFinished, batch, [batch, folder](DeviceJob *job) {
        // An earlier backup of the device is never lost: it stays beside the new one, dated.
        batch->saveBackupOf(job, QDir(folder).filePath(backupFileName(job->host())), true);
    });
    return batch;
}

FleetBatch *restoreOnto(const QList<FleetHost> &hosts, const QJsonObject &backup,
                        const RestoreOptions &options, bool dryRun, QObject *parent)
{
    return batchOf(
        hosts, [&](const FleetHost &h) { return new RestoreJob(h, backup, options, dryRun); },
        parent);
}

FleetBatch *calendarOnto(const QList<FleetHost> &hosts, const SchoolCalendar &calendar, bool dryRun,
                         QObject *parent)
{
    return batchOf(
        hosts, [&](const FleetHost &h) { return new CalendarJob(h, calendar, dryRun); }, parent);
}
