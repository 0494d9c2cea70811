#pragma once

#include "fleet/devicejob.h"
#include "fleet/hostresolver.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

// One device is one address and port, however its hosts are written ("127.0.0.1:12999" and
// "localhost:12999"): a job on a device that an earlier job of the same batch already has is
// refused before it starts, naming that one. jobs and resolved are in the same order.
void refuseSecondJobs(const QList<DeviceJob *> &jobs, const QList<ResolvedHost> &resolved);

// Devices that report one serial number at different addresses: cloned units and lone
// simulators do, so they are not refused, only pointed out, one line per serial.
QStringList sharedSerialNotes(const QList<QJsonObject> &results);
