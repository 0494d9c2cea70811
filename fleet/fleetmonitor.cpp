#include "fleet/fleetmonitor.h"

#include "fleet/cli.h"
#include "fleet/devicejob.h"
#include "fleet/openfiles.h"

#include <cmath>

namespace
{

constexpr int startsPerTurn = 8;

} // namespace

bool rowStandsOut(const FleetRow &row)
{
    return row.state == FleetRow::Offline ||
           (row.clockOffset.has_value() && std::abs(*row.clockOffset) > 5);
}

FleetMonitor::FleetMonitor(const QString &listFile, QObject *parent)
    : QObject(parent), list(listFile), timeoutMs(CliOptions().timeoutMs()),
      // as many at once as lumoractl reads by default, within this process's open files
      maxJobs(jobsWithinOpenFiles(CliOptions::defaultJobs, openFileLimit()))
{
    connect(&timer, &QTimer::timeout, this, [this] { refresh(); });
}

bool FleetMonitor::load(QString *error)
{
    const bool ok = list.load(error);
    rebuild();
    return ok;
}

int FleetMonitor::indexOf(const FleetHost &host) const
{
    for (int i = 0; i < table.size(); ++i)
        if (table[i].host == host)
            return i;
    return -1;
}

bool FleetMonitor::add(const QString &text, QString *error)
{
    if (!list.add(text, error))
        return false;
    rebuild();
    refresh({list.hosts().last()});
    return true;
}

bool FleetMonitor::remove(const QList<FleetHost> &hosts, QString *error)
{
    if (!list.remove(hosts, error))
        return false;
    rebuild();
    return true;
}

bool FleetMonitor::import(const QString &path, int *added, QString *error)
{
    if (!list.import(path, added, error))
        return false;
    rebuild();
    refresh();
    return true;
}

// Rows keep what was read of a device that stays listed.
void FleetMonitor::rebuild()
{
    QList<FleetRow> rows;
    for (const FleetHost &h : list.hosts()) {
        const int old = indexOf(h);
        FleetRow row = old >= 0 ? table[old] : FleetRow();
        row.host = h;
        rows << row;
    }
    table = rows;
    emit listChanged();
}

void FleetMonitor::refresh(const QList<FleetHost> &only)
{
    for (const FleetHost &h : only.isEmpty() ? list.hosts() : only) {
        if (reading.contains(h.display()))
            continue;
        reading.insert(h.display());
        waiting << h;
    }
    launchMore();
}

void FleetMonitor::launchMore()
{
    // A few a turn of the event loop: the window stays responsive while hundreds start.
    for (int started = 0; running < maxJobs && !waiting.isEmpty(); ++started) {
        if (started == startsPerTurn) {
            QTimer::singleShot(0, this, &FleetMonitor::launchMore);
            return;
        }
        auto *job = new StatusJob(waiting.takeFirst(), this);
        job->setTimeout(timeoutMs);
        connect(job, &DeviceJob::finished, this, [this, job] {
            job->deleteLater();
            --running;
            take(job);
            launchMore();
            if (running == 0 && waiting.isEmpty())
                emit readingsFinished();
        });
        ++running;
        job->start();
    }
}

void FleetMonitor::refreshEvery(int intervalMs)
{
    if (intervalMs > 0)
        timer.start(intervalMs);
    else
        timer.stop();
}

void FleetMonitor::take(DeviceJob *job)
{
    reading.remove(job->host().display());
    const int index = indexOf(job->host());
    if (index < 0)
        return; // removed meanwhile
    const QJsonObject r = job->result();
    FleetRow &row = table[index];
    row.updated = QDateTime::currentDateTime();
    if (!job->succeeded()) {
        row.state = FleetRow::Offline;
        row.reason = job->error();
    } else {
        row.state = FleetRow::Online;
        row.reason.clear();
        row.vsCode = r.value("vs_code").toString();
        row.sn = r.value("sn").toString();
        row.clockOffset = r.contains("clockOffsetSeconds")
                              ? std::optional<double>(r.value("clockOffsetSeconds").toDouble())
                              : std::nullopt;
        row.plans = r.value("plans").toInt();
        row.tasks = r.value("tasks").toInt();
        row.files = r.value("files").toInt();
    }
    emit rowUpdated(index);
}
