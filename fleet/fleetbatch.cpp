/*
 * Relays the runner's signals as its own and keeps what an action adds in two maps keyed by job,
 * leaving the jobs' own results unaltered. results() merges them on every call, and a job that
 * worked but has a write error counts as failed.
 */
#include "fleet/fleetbatch.h"

#include "fleet/backupfile.h"

FleetBatch::FleetBatch(int maxJobs, QObject *parent)
    : QObject(parent), runner(new FleetRunner(maxJobs, this))
{
    connect(runner, &FleetRunner::jobFinished, this, &FleetBatch::jobFinished);
    connect(runner, &FleetRunner::allFinished, this, &FleetBatch::finished);
}

void FleetBatch::addToResult(DeviceJob *job, const QString &key, const QString &value)
{
    extra[job].insert(key, value);
}

bool FleetBatch::succeeded(DeviceJob *job) const
{
    return job->succeeded() && !writeErrors.contains(job);
}

// job must be a finished BackupJob, as the cast below is unchecked. A failed one leaves path
// untouched.
void FleetBatch::saveBackupOf(DeviceJob *job, const QString &path, bool keepOlder)
{
    if (!job->succeeded())
        return;
    QString why;
    QString keptAs;
    // The older backup is put aside before anything is written: if that fails, path is not written
    // at all.
    if (keepOlder && !keepOlderBackup(path, &keptAs, &why))
        return failAfter(job, why);
    if (!keptAs.isEmpty())
        addToResult(job, "kept", keptAs);
    if (saveBackup(path, static_cast<BackupJob *>(job)->document(), &why))
        addToResult(job, "file", path);
    else
        failAfter(job, QStringLiteral("cannot write %1: %2").arg(path, why));
}

QList<QJsonObject> FleetBatch::results() const
{
    QList<QJsonObject> out;
    for (DeviceJob *job : runner->jobs()) {
        QJsonObject r = job->result();
        const QJsonObject more = extra.value(job);
        for (auto it = more.begin(); it != more.end(); ++it)
            r.insert(it.key(), it.value());
        if (writeErrors.contains(job)) {
            // Comes last, so that it wins over both the job's own entries and the added ones.
            r.insert("ok", false);
            r.insert("error", writeErrors.value(job));
        }
        out << r;
    }
    return out;
}
