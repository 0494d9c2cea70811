#pragma once

#include "fleet/fleetbatch.h"
#include "fleet/hosts.h"
#include "fleet/restoreplan.h"

#include <QJsonObject>
#include <QList>

// The fleet view's actions on chosen devices, with lumoractl's default timeout and number of
// devices at once. Each is a batch, not started, whose results report per device as the
// command's do.
FleetBatch *syncClocks(const QList<FleetHost> &hosts, QObject *parent);
// One backup file per device in folder, named as lumoractl names them.
FleetBatch *backUpInto(const QList<FleetHost> &hosts, const QString &folder, QObject *parent);
FleetBatch *restoreOnto(const QList<FleetHost> &hosts, const QJsonObject &backup,
                        const RestoreOptions &options, bool dryRun, QObject *parent);
