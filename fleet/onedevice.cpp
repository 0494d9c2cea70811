/*
 * Stops a batch from handling one device twice and turns serial numbers shared between results
 * into notes.
 */
#include "fleet/onedevice.h"

#include <QMap>

void refuseSecondJobs(const QList<DeviceJob *> &jobs, const QList<ResolvedHost> &resolved)
{
    const QList<int> earlier = earlierSameDevice(resolved);
    // An entry of earlier is the index of the job that already has the device, and a negative one
    // means there is none.
    for (int i = 0; i < jobs.size() && i < earlier.size(); ++i)
        if (earlier[i] >= 0)
            jobs[i]->refuse(QStringLiteral("the same device as %1 (%2): not handled twice")
                                .arg(jobs[earlier[i]]->host().display(), resolved[i].canonical()));
}

QStringList sharedSerialNotes(const QList<QJsonObject> &results)
{
    // The map is sorted by serial, so the notes come out in that order however the results
    // arrived.
    QMap<QString, QStringList> hostsOf;
    for (const QJsonObject &r : results) {
        const QString sn = r.value("sn").toString();
        if (!sn.isEmpty())
            hostsOf[sn] << r.value("host").toString();
    }
    QStringList notes;
    for (auto it = hostsOf.cbegin(); it != hostsOf.cend(); ++it)
        if (it.value().size() > 1)
            notes << QStringLiteral("%1 report one serial number, %2: cloned units or one device "
                                    "at several addresses")
                         .arg(it.value().join(", "), it.key());
    return notes;
}
