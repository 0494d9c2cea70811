#pragma once

#include "fleet/fleetrow.h"

#include <QList>
#include <QObject>
#include <QTimer>

class DeviceJob;

// Reads devices as `lumoractl status` does, a bounded number at once, on the thread it lives
// on: the requests, their replies and their timeouts never wait for the window's thread, nor
// it for them. What was read is handed on in batches.
class FleetReader : public QObject
{
    Q_OBJECT
public:
    explicit FleetReader(int maxJobs, QObject *parent = nullptr);
    ~FleetReader() override; // the slots of readings still running go back
    // Called on the reader's thread: it gives way to the window's thread when both want the
    // processor, so the table and the pointer stay smooth while hundreds of replies come in.
    void giveWay();
    // Queues a reading of each; a device that leaves a request unanswered for timeoutMs
    // counts as offline.
    void read(const QList<FleetHost> &hosts, int timeoutMs);

signals:
    // The rows read since the last batch, at most one batch every batchMs.
    void rowsRead(const QList<FleetRow> &rows);

private:
    struct Waiting {
        FleetHost host;
        int timeoutMs;
    };
    void launchSoon();
    void launchMore();
    void take(const DeviceJob *job, int readMs);

    int maxJobs;
    int running = 0;
    bool launchQueued = false;
    QList<Waiting> waiting;
    QList<FleetRow> done;
    QTimer handOn;
};
