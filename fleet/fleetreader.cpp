#include "fleet/fleetreader.h"

#include "fleet/devicejob.h"
#include "fleet/deviceslots.h"

#include <QElapsedTimer>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{

constexpr int startsPerTurn = 8;
constexpr int batchMs = 50;

// The row a finished status job makes: its figures, or offline with the job's error.
FleetRow rowFrom(const DeviceJob &job, int readMs)
{
    FleetRow row;
    row.host = job.host();
    row.readMs = readMs;
    row.updated = QDateTime::currentDateTime();
    row.record = job.result();
    if (!job.succeeded()) {
        row.state = FleetRow::Offline;
        row.reason = job.error();
        row.failure = job.failureReason();
        return row;
    }
    const QJsonObject r = job.result();
    row.state = FleetRow::Online;
    row.vsCode = r.value("vs_code").toString();
    row.sn = r.value("sn").toString();
    if (r.contains("clockOffsetSeconds"))
        row.clockOffset = r.value("clockOffsetSeconds").toDouble();
    row.plans = r.value("plans").toInt();
    row.tasks = r.value("tasks").toInt();
    row.files = r.value("files").toInt();
    return row;
}

} // namespace

FleetReader::FleetReader(int maxJobs, QObject *parent)
    : QObject(parent), maxJobs(qMax(1, maxJobs)), handOn(this)
{
    qRegisterMetaType<QList<FleetRow>>();
    connect(&DeviceSlots::shared(), &DeviceSlots::freed, this, &FleetReader::launchSoon,
            Qt::QueuedConnection);
    handOn.setSingleShot(true);
    handOn.setInterval(batchMs);
    connect(&handOn, &QTimer::timeout, this, [this] {
        emit rowsRead(done);
        done.clear();
    });
}

FleetReader::~FleetReader()
{
    for (; running > 0; --running)
        DeviceSlots::shared().give();
}

void FleetReader::giveWay()
{
#ifdef Q_OS_LINUX
    // A thread's nice value is its own here; Qt's priorities do not reach ordinary threads.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

void FleetReader::read(const QList<FleetHost> &hosts, int timeoutMs)
{
    for (const FleetHost &h : hosts)
        waiting << Waiting{h, timeoutMs};
    launchMore();
}

// From the event loop: a job that fails inside its own start (no route, no descriptor) would
// otherwise start the next one inside it, one stack level per unreachable device.
void FleetReader::launchSoon()
{
    if (launchQueued)
        return;
    launchQueued = true;
    QTimer::singleShot(0, this, [this] {
        launchQueued = false;
        launchMore();
    });
}

void FleetReader::launchMore()
{
    // A few a turn of the event loop: the first devices' requests are out (and their replies
    // on the way) while the later ones are still being made.
    for (int started = 0; running < maxJobs && !waiting.isEmpty(); ++started) {
        if (started == startsPerTurn) {
            launchSoon();
            return;
        }
        if (!DeviceSlots::shared().take(DeviceSlots::Reading))
            return; // again when one is given back
        const Waiting next = waiting.takeFirst();
        auto *job = new StatusJob(next.host, this);
        job->setTimeout(next.timeoutMs);
        QElapsedTimer took;
        took.start();
        connect(job, &DeviceJob::finished, this, [this, job, took] {
            job->deleteLater();
            --running;
            DeviceSlots::shared().give();
            take(job, int(took.elapsed()));
            launchSoon();
        });
        ++running;
        job->start();
    }
}

void FleetReader::take(const DeviceJob *job, int readMs)
{
    done << rowFrom(*job, readMs);
    // The last of a round goes at once; otherwise rows gather for a batch.
    if (running == 0 && waiting.isEmpty())
        handOn.start(0);
    else if (!handOn.isActive())
        handOn.start(batchMs);
}
