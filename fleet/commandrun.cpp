#include "fleet/commandrun.h"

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
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchStopSignals()
{
    if (::pipe(signalPipe) != 0)
        return false;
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
    : app(application), o(options), hosts(devices), runner(new FleetRunner(options.jobs, &app)),
      onTerminal(::isatty(STDERR_FILENO)), out(stdout), err(stderr)
{
    QObject::connect(runner, &FleetRunner::jobFinished, &app,
                     [this](DeviceJob *job) { jobFinished(job); });
    QObject::connect(runner, &FleetRunner::allFinished, &app, [this] { report(); });
}

void CommandRun::addJobs(const std::function<DeviceJob *(const FleetHost &)> &makeJob)
{
    for (const FleetHost &h : qAsConst(hosts)) {
        DeviceJob *job = makeJob(h);
        job->setTimeout(o.timeoutMs());
        runner->add(job);
        if (onTerminal) {
            QObject::connect(job, &DeviceJob::progress, &app, [this, job](const QString &t) {
                err << job->host().display() << ": " << t << '\n';
                err.flush();
            });
        }
    }
}

void CommandRun::addToResult(DeviceJob *job, const QString &key, const QString &value)
{
    extra[job].insert(key, value);
}

void CommandRun::jobFinished(DeviceJob *job)
{
    if (finishedHook)
        finishedHook(job);
    if (!onTerminal)
        return;
    const bool ok = job->succeeded() && !writeErrors.contains(job);
    err << '[' << runner->finishedCount() << '/' << runner->jobs().size() << "] "
        << job->host().display() << ' '
        << (ok ? QStringLiteral("ok")
               : QStringLiteral("FAILED: ") + writeErrors.value(job, job->error()))
        << '\n';
    err.flush();
}

void CommandRun::report()
{
    int status = 0;
    QList<QJsonObject> results;
    for (DeviceJob *job : runner->jobs()) {
        QJsonObject r = job->result();
        const QJsonObject more = extra.value(job);
        for (auto it = more.begin(); it != more.end(); ++it)
            r.insert(it.key(), it.value());
        if (writeErrors.contains(job)) {
            r.insert("ok", false);
            r.insert("error", writeErrors.value(job));
        }
        if (!r.value("ok").toBool())
            status = 1;
        results << r;
    }
    if (o.json)
        out << QJsonDocument(jsonReport(o.verb, results)).toJson(QJsonDocument::Indented);
    else
        out << textReport(o.verb, results);
    out.flush();
    QCoreApplication::exit(status);
}

int CommandRun::exec(const std::function<void()> &start, const std::function<void()> &interrupted)
{
    if (catchStopSignals()) {
        auto *stopRequested = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(stopRequested, &QSocketNotifier::activated, &app, [this, interrupted] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            if (onTerminal) {
                err << "interrupted: finishing the requests in flight\n";
                err.flush();
            }
            if (interrupted)
                interrupted();
            runner->interrupt();
        });
    }
    if (start)
        start();
    else
        runner->start();
    return app.exec();
}
