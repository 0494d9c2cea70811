#pragma once

#include "fleet/fleetrow.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QVector>

// The label of the failure counters for a failed reading: the reason's stable identifier.
QString failureLabel(FailureReason reason);

// One listed device as the watch service tells of it: its last reading and its counts.
struct WatchDevice {
    FleetRow row;
    QDateTime lastSuccess; // invalid until a reading succeeds
    quint64 readings = 0;
    QMap<QString, quint64> failures; // by failureLabel()
};

// What the watch service serves, as of one moment of its readings. Built on the readings'
// side and never changed once handed to the HTTP front, which reads it from its own thread.
struct WatchSnapshot {
    QVector<WatchDevice> devices; // in the hosts file's order
    bool hostsReadable = true;    // false: the file could not be read (the last list is kept)
    QStringList badLines;         // of the hosts file: the last good list is kept meanwhile
    QDateTime lastSuccess;        // of any device
    double roundSeconds = -1;     // the last whole round of readings; -1 before one ended
    quint64 readings = 0;
    QMap<QString, quint64> failures; // by failureLabel()
    int everySeconds = 30;
    qint64 startedSecs = 0; // when the service started, Unix time

    // Filled by finish(): what /metrics (but for the process figures) and /api/fleet serve.
    QByteArray metrics;
    QByteArray fleetJson;
    void finish();
};

// A label value in the Prometheus text format: backslash, double quote and line feed escaped.
QString metricLabelValue(const QString &text);
// The devices' and the fleet's families in the Prometheus text format.
QByteArray metricsText(const WatchSnapshot &s);
// This process's figures (CPU time, resident memory, start time) at the moment of asking.
QByteArray processMetrics(qint64 startedSecs);
// {verb, ok, devices}: the records `lumoractl --json status` prints, from the last readings,
// each with "readAt" (when its reading ended); a device not read yet is left out.
QByteArray fleetJson(const WatchSnapshot &s);
