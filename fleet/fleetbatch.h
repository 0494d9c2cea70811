#pragma once

#include "fleet/devicejob.h"
#include "fleet/fleetrunner.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>

// The device jobs of one action (status, backup, restore, clock sync, upload) run together
// through a runner, and their results as a report gives them: each job's result with what the
// action added to it, and a failure of the action's own (a backup file it could not write).
// lumoractl and the window's fleet view run their actions through it.
class FleetBatch : public QObject
{
    Q_OBJECT
public:
    FleetBatch(int maxJobs, QObject *parent = nullptr);

    void add(DeviceJob *job) { runner->add(job); } // owned
    void start() { runner->start(); }
    void interrupt() { runner->interrupt(); }
    void abandon() { runner->abandon(); }
    const QList<DeviceJob *> &jobs() const { return runner->jobs(); }
    int finishedCount() const { return runner->finishedCount(); }

    void addToResult(DeviceJob *job, const QString &key, const QString &value);
    void failAfter(DeviceJob *job, const QString &why) { writeErrors.insert(job, why); }
    bool succeeded(DeviceJob *job) const;
    QString error(DeviceJob *job) const { return writeErrors.value(job, job->error()); }
    // Writes a finished backup job's document to path, noting the file or the failure. With
    // keepOlder, a backup already there is kept beside it (keepOlderBackup()), noted as "kept".
    void saveBackupOf(DeviceJob *job, const QString &path, bool keepOlder = false);
    // Every job's result, in the order the jobs were added.
    QList<QJsonObject> results() const;

signals:
    void jobFinished(DeviceJob *job);
    void finished();

private:
    FleetRunner *runner;
    QMap<DeviceJob *, QJsonObject> extra;
    QMap<DeviceJob *, QString> writeErrors;
};
