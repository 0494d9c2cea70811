#include "fleet/fleetwatch.h"

#include "deviceapi/logging.h"
#include "fleet/hosts.h"

#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{

constexpr int fileCheckMs = 1000;
constexpr qint64 hostsFileMaxBytes = qint64(4) << 20; // some 200,000 hosts
// Rows come in batches while a round lasts: the snapshot is made again at most this often.
constexpr int publishMs = 250;

} // namespace

FleetWatch::FleetWatch(const QString &file, int every, int timeoutMs, int maxJobs, QObject *parent)
    : QObject(parent), hostsFile(file), everySeconds(every), monitor(file, nullptr, maxJobs),
      startedSecs(QDateTime::currentSecsSinceEpoch()), current(new WatchSnapshot)
{
    monitor.setTimeout(timeoutMs);
    connect(&monitor, &FleetMonitor::rowUpdated, this, &FleetWatch::take);
    connect(&monitor, &FleetMonitor::readingsFinished, this, [this] {
        if (round.isValid()) {
            roundSeconds = round.elapsed() / 1000.0;
            round.invalidate();
        }
        publish();
#ifdef __GLIBC__
        // A round's thousands of connections, their buffers and replies are gone: their memory
        // goes back to the system instead of staying with the allocator, scattered over the
        // threads' arenas, where each round would leave a little more of it.
        malloc_trim(0);
#endif
    });
    fileTimer.setInterval(fileCheckMs);
    connect(&fileTimer, &QTimer::timeout, this, &FleetWatch::followFile);
    roundTimer.setInterval(everySeconds * 1000);
    connect(&roundTimer, &QTimer::timeout, this, &FleetWatch::startRound);
    publishTimer.setSingleShot(true);
    publishTimer.setInterval(publishMs);
    connect(&publishTimer, &QTimer::timeout, this, &FleetWatch::publish);
}

void FleetWatch::start()
{
    followFile();
    fileTimer.start();
    roundTimer.start();
    startRound();
}

std::shared_ptr<const WatchSnapshot> FleetWatch::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

void FleetWatch::followFile()
{
    QFile file(hostsFile);
    const bool opened = file.open(QIODevice::ReadOnly);
    // Read at most a little more than the largest list taken: a file far larger (a log named by
    // mistake, /dev/zero) would hold the readings' thread and its memory every second.
    const QByteArray bytes = opened ? file.read(hostsFileMaxBytes + 1) : QByteArray();
    const bool tooLarge = bytes.size() > hostsFileMaxBytes;
    if (!opened || tooLarge) {
        if (hostsReadable)
            qCWarning(lcApp).noquote()
                << "watch: cannot read" << hostsFile << "-"
                << (tooLarge ? QStringLiteral("larger than %1 MiB").arg(hostsFileMaxBytes >> 20)
                             : file.errorString())
                << "- the last list is kept";
        hostsReadable = false;
        publishSoon();
        return;
    }
    const bool wasReadable = hostsReadable;
    hostsReadable = true;
    if (fileSeen && bytes == fileBytes) {
        if (!wasReadable)
            publishSoon();
        return;
    }
    const bool first = !fileSeen;
    fileSeen = true;
    fileBytes = bytes;
    const HostsFile read = HostsFile::parse(bytes);
    const bool whole = read.badLines().isEmpty();
    badLines.clear();
    for (const HostsFile::BadLine &bad : read.badLines())
        badLines << bad.message();
    if (!whole)
        qCWarning(lcApp).noquote() << "watch:" << hostsFile << "-" << badLines.join("; ")
                                   << (first ? "" : "- the last list is kept");
    QString error;
    if (whole || first) {
        if (!monitor.load(&error))
            qCWarning(lcApp).noquote() << "watch:" << error;
        // A removed host's series go (only listed hosts are published), but its counts stay:
        // listed again, its counters go on instead of starting again from nought.
        readAll(); // new hosts are read at once, not at the next round
    }
    publishSoon();
}

void FleetWatch::startRound()
{
    round.start();
    readAll();
}

// The hosts are named: the monitor would otherwise take the file as it is now, bad lines and
// all, and this watch keeps the last good list while there are any.
void FleetWatch::readAll()
{
    QList<FleetHost> hosts;
    for (const FleetRow &row : monitor.rows())
        hosts << row.host;
    if (!hosts.isEmpty())
        monitor.refresh(hosts);
}

void FleetWatch::take(int index)
{
    const FleetRow &row = monitor.rows().at(index);
    Counts &c = counts[row.host.display()];
    ++c.readings;
    ++readings;
    if (row.state == FleetRow::Online) {
        c.lastSuccess = row.updated;
        lastSuccess = row.updated;
    } else {
        const QString reason = failureLabel(row.failure);
        ++c.failures[reason];
        ++failures[reason];
    }
    publishSoon();
}

void FleetWatch::publishSoon()
{
    if (!publishTimer.isActive())
        publishTimer.start();
}

void FleetWatch::publish()
{
    publishTimer.stop();
    auto s = std::make_shared<WatchSnapshot>();
    s->devices.reserve(monitor.rows().size());
    for (const FleetRow &row : monitor.rows()) {
        const Counts c = counts.value(row.host.display());
        s->devices << WatchDevice{row, c.lastSuccess, c.readings, c.failures};
    }
    s->hostsReadable = hostsReadable;
    s->badLines = badLines;
    s->lastSuccess = lastSuccess;
    s->roundSeconds = roundSeconds;
    s->readings = readings;
    s->failures = failures;
    s->everySeconds = everySeconds;
    s->startedSecs = startedSecs;
    s->finish();
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = std::move(s);
    }
}
