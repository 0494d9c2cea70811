/*
 * Runs one command's device jobs to their end and turns the outcome into printed output and an
 * exit status. Jobs are added to the batch first, the optional check for duplicate devices comes
 * next, and exec() then starts the work and enters the application's event loop, which report()
 * leaves once the batch has finished. Stop signals cross from the handler into that loop as bytes
 * in a pipe, are counted in stops, and pass on to the batch as an interruption and then an
 * abandonment. Progress goes to stderr and the report to stdout, so piped output holds the report
 * alone.
 */
#include "fleet/commandrun.h"

#include "fleet/hostresolver.h"
#include "fleet/onedevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// SIGINT, SIGTERM and SIGHUP reach the event loop through a pipe: the handler only writes.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The signal can land between a failed call and the check of errno in the code it interrupts,
    // so the value is put back after write().
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchStopSignals()
{
    if (::pipe(signalPipe) != 0)
        return false;
    // Non-blocking on both ends: a full pipe cannot hang the handler, and the read loop in
    // stopped() ends when the pipe is empty instead of waiting for the next signal.
    for (int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

} // namespace

CommandRun::CommandRun(QCoreApplication &application, const CliOptions &options,
                       const QList<FleetHost> &devices)
    : app(application), o(options), hosts(devices), batch(new FleetBatch(options.jobs, &app)),
      onTerminal(::isatty(STDERR_FILENO)), out(stdout), err(stderr)
{
    QObject::connect(batch, &FleetBatch::jobFinished, &app,
                     [this](DeviceJob *job) { jobFinished(job); });
    QObject::connect(batch, &FleetBatch::finished, &app, [this] { report(); });
}

void CommandRun::addJobs(const std::function<DeviceJob *(const FleetHost &)> &makeJob)
{
    for (const FleetHost &h : qAsConst(hosts)) {
        DeviceJob *job = makeJob(h);
        job->setTimeout(o.timeoutMs());
        batch->add(job);
        if (onTerminal) {
            QObject::connect(job, &DeviceJob::progress, &app, [this, job](const QString &t) {
                err << job->host().display() << ": " << t << '\n';
                err.flush();
            });
        }
    }
}

void CommandRun::oneJobPerDevice()
{
    // A name server that does not answer holds each name for seconds.
    catchStops();
    HostResolver resolver;
    QEventLoop loop;
    QObject::connect(&resolver, &HostResolver::done, &loop, &QEventLoop::quit);
    resolver.resolve(hosts);
    lookingUp = &loop;
    if (stops == 0)
        loop.exec();
    lookingUp = nullptr;
    // After a stop the lookup may be incomplete; the check then works with the results there are.
    refuseSecondJobs(batch->jobs(), resolver.results());
}

void CommandRun::jobFinished(DeviceJob *job)
{
    if (finishedHook)
        finishedHook(job);
    if (!onTerminal)
        return;
    err << '[' << batch->finishedCount() << '/' << batch->jobs().size() << "] "
        << job->host().display() << ' '
        << (batch->succeeded(job) ? QStringLiteral("ok")
                                  : QStringLiteral("FAILED: ") + batch->error(job))
        << '\n';
    err.flush();
}

void CommandRun::report()
{
    const QList<QJsonObject> results = batch->results();
    int status = 0;
    // One failed device is enough for exit status 1.
    for (const QJsonObject &r : results)
        if (!r.value("ok").toBool())
            status = 1;
    // A reading only reads; where devices are changed, one serial at two addresses is noted.
    const QStringList notes = o.verb == "status" ? QStringList() : sharedSerialNotes(results);
    if (o.json) {
        QJsonObject report = jsonReport(o.verb, results);
        if (!notes.isEmpty())
            report.insert("notes", QJsonArray::fromStringList(notes));
        out << QJsonDocument(report).toJson(QJsonDocument::Indented);
    } else {
        out << textReport(o.verb, results);
        for (const QString &n : notes)
            out << "note: " << n << '\n';
    }
    out.flush();
    QCoreApplication::exit(status);
}

void CommandRun::catchStops()
{
    if (catching || !catchStopSignals())
        return;
    catching = true;
    auto *stopRequested = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(stopRequested, &QSocketNotifier::activated, &app, [this] { stopped(); });
}

// The first stop lets the requests in flight end; a second ends the run at once.
void CommandRun::stopped()
{
    char bytes[16];
    const int before = stops;
    // One byte is one signal, so signals that pile up before the loop gets here are all counted.
    // With two waiting, before is 0 and stops becomes 2: both blocks below run, the interruption
    // first and then the abandonment. A third signal finds before at 2 and triggers neither.
    for (ssize_t n; (n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0;)
        stops += int(n);
    if (lookingUp)
        lookingUp->quit(); // every job is stopped below before it starts
    if (before == 0) {
        if (onTerminal) {
            err << "interrupted: finishing the requests in flight (again to stop now)\n";
            err.flush();
        }
        if (interrupted)
            interrupted();
        batch->interrupt();
    }
    if (before < 2 && stops >= 2) {
        if (onTerminal) {
            err << "stopped: the requests in flight are given up\n";
            err.flush();
        }
        batch->abandon();
    }
}

int CommandRun::exec(const std::function<void()> &start, const std::function<void()> &onInterrupt)
{
    interrupted = onInterrupt;
    catchStops();
    if (start && stops == 0)
        start();
    else // stopped already: every job ends at once, interrupted
        batch->start();
    return app.exec();
}
