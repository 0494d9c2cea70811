#pragma once

#include "fleet/cli.h"
#include "fleet/devicejob.h"
#include "fleet/fleetbatch.h"
#include "fleet/hosts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QTextStream>

#include <functional>

// One run of lumoractl over its devices: a job per device through the runner, progress on a
// terminal, then the report (text or --json) and the exit status. A stop signal (SIGINT,
// SIGTERM, SIGHUP) sends no new request: those in flight end or time out, and the report still
// comes, with every device that did not finish failed. A second stop signal ends the run at
// once, still with its report: the requests in flight are given up, reported as "not known
// whether done".
class CommandRun
{
public:
    CommandRun(QCoreApplication &app, const CliOptions &options, const QList<FleetHost> &hosts);

    const CliOptions &options() const { return o; }
    int deviceCount() const { return hosts.size(); }
    // One job per device, each with the command's timeout.
    void addJobs(const std::function<DeviceJob *(const FleetHost &)> &makeJob);
    const QList<DeviceJob *> &jobs() const { return batch->jobs(); }
    // For verbs that change a device: a job on a device already in the run (one address
    // written two ways) is refused. Resolves the names first.
    void oneJobPerDevice();
    // Called for each job as it ends, before its progress line: what the command does with
    // the job's outcome (writing a backup file).
    void onJobFinished(const std::function<void(DeviceJob *)> &hook) { finishedHook = hook; }
    // What the command adds to a job's result, and failures of its own.
    FleetBatch &results() { return *batch; }
    bool terminal() const { return onTerminal; }
    QTextStream &progressStream() { return err; }

    // Runs until the report is out: start() begins the work (by default the runner), and
    // interrupted() is told of a stop signal before the runner is. Returns the exit status.
    int exec(const std::function<void()> &start = nullptr,
             const std::function<void()> &interrupted = nullptr);
    void startJobs() { batch->start(); }

private:
    // From the first wait on: a stop while names are still being looked up ends that wait.
    void catchStops();
    void stopped();
    void jobFinished(DeviceJob *job);
    void report();

    QCoreApplication &app;
    CliOptions o;
    QList<FleetHost> hosts;
    FleetBatch *batch;
    bool onTerminal;
    QTextStream out;
    QTextStream err;
    std::function<void(DeviceJob *)> finishedHook;
    int stops = 0; // stop signals so far
    bool catching = false;
    QEventLoop *lookingUp = nullptr;   // while names are looked up
    std::function<void()> interrupted; // exec()'s
};
