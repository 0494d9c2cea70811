#pragma once

#include "fleet/devicejob.h"
#include "fleet/queuedonce.h"

#include <QList>
#include <QObject>

// Runs device jobs, up to maxJobs at once, each to its own end: one device that fails or
// hangs holds up no other. The runner owns the jobs it is given.
class FleetRunner : public QObject
{
    Q_OBJECT
public:
    explicit FleetRunner(int maxJobs, QObject *parent = nullptr);
    ~FleetRunner() override; // the slots of jobs still running go back
    void add(DeviceJob *job);
    void start();
    // Every job stops sending: those running end with the request in flight, those waiting
    // fail without a request.
    void interrupt();
    // Every job ends now (see DeviceJob::abandon()); allFinished() follows.
    void abandon();
    const QList<DeviceJob *> &jobs() const { return all; }
    int finishedCount() const { return finished; }
    bool allSucceeded() const;

signals:
    void jobFinished(DeviceJob *job);
    void allFinished();

private:
    void launchSoon() { soon.ask(); }
    void launchMore();

    int maxJobs;
    QList<DeviceJob *> all;
    int next = 0;
    int running = 0;
    int finished = 0;
    QueuedOnce soon{this, [this] { launchMore(); }};
};
