// lumoractl watch over 2,000 simulated devices, each answering every request 200 ms late (one
// simulator process on 127.0.40.1 to 127.0.47.250), read every 30 s and scraped every second
// for 10 minutes (--seconds N for a shorter run). Figures, and the goals that fail the run:
//   /metrics answered at p99 within 20 ms (from the connection to the last byte);
//   a round of readings within 5x the same service's round of one device (both at the
//   watch's default --jobs, 768 within the open files);
//   resident memory at most 100 MB at its peak (mid-round) and flat between rounds (the last
//   third of the samples no higher than the first third's highest plus 5 MB);
//   the service's CPU time, reported.
#include "fleetsim.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace
{

const char *fleetAddresses = "127.0.40.1-127.0.47.250";
const QString serviceAddress = "127.0.39.1";

QTextStream out(stdout);

QStringList addressesOf(int thirdFrom, int thirdTo, int last)
{
    QStringList a;
    for (int third = thirdFrom; third <= thirdTo; ++third)
        for (int fourth = 1; fourth <= last; ++fourth)
            a << QStringLiteral("127.0.%1.%2").arg(third).arg(fourth);
    return a;
}

struct Usage {
    double cpuSeconds = 0;
    double rssMb = 0;
    double peakRssMb = 0; // the most ever resident, mid-round too
};

Usage usageOf(qint64 pid)
{
    Usage u;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> f = stat.readAll().split(')').value(1).split(' ');
        // after the name: state is 1, utime 12, stime 13 (fields 14 and 15 of the file)
        u.cpuSeconds = (f.value(12).toDouble() + f.value(13).toDouble()) / sysconf(_SC_CLK_TCK);
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return u;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const double mb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        if (line.startsWith("VmRSS:"))
            u.rssMb = mb;
        else if (line.startsWith("VmHWM:"))
            u.peakRssMb = mb;
    }
    return u;
}

class Service
{
public:
    Service(const QString &hostsFile, const QString &address) : address(address)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(LV_LUMORACTL,
                      {"watch", "--hosts", hostsFile, "--listen", address + ":12081"});
        process.waitForStarted();
    }
    ~Service()
    {
        process.terminate();
        process.waitForFinished(15000);
    }
    // The body of /metrics and the time from the connection to its last byte.
    QByteArray scrape(double *ms) const
    {
        QElapsedTimer t;
        t.start();
        httplib::Client c(address.toStdString(), 12081);
        c.set_read_timeout(10, 0);
        const auto r = c.Get("/metrics");
        *ms = t.nsecsElapsed() / 1e6;
        return r && r->status == 200 ? QByteArray::fromStdString(r->body) : QByteArray();
    }
    // A family's one sample, or -1.
    static double metric(const QByteArray &text, const QByteArray &name)
    {
        const int at = text.indexOf('\n' + name + ' ');
        return at < 0 ? -1 : text.mid(at + name.size() + 2, 32).split('\n').value(0).toDouble();
    }
    // Waits until a whole round ended with at least that many readings in all; its duration
    // (s), or -1.
    double nextRound(double afterReadings, int waitSecs) const
    {
        for (int i = 0; i < waitSecs * 10; ++i) {
            double ms = 0;
            const QByteArray text = scrape(&ms);
            const double round = metric(text, "lumora_fleet_round_duration_seconds");
            const double readings = metric(text, "lumora_readings_total");
            if (round > 0 && readings >= afterReadings)
                return round;
            QThread::msleep(100);
        }
        return -1;
    }
    qint64 pid() const { return process.processId(); }

private:
    QProcess process;
    QString address;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds =
        args.contains("--seconds") ? args.value(args.indexOf("--seconds") + 1).toInt() : 600;
    const SimFleetProcess::Priority priority = fleetSimPriority(args);
    SimFleetProcess sim(fleetAddresses, {"--delay-ms", "200"}, priority);
    if (!sim.started()) {
        out << "the simulator did not start: " << sim.output() << '\n';
        return 2;
    }
    QTemporaryDir dir;
    const QStringList fleet = addressesOf(40, 47, 250);
    QFile all(dir.filePath("fleet.txt"));
    all.open(QIODevice::WriteOnly);
    all.write(fleet.join('\n').toUtf8() + '\n');
    all.close();
    QFile one(dir.filePath("one.txt"));
    one.open(QIODevice::WriteOnly);
    one.write(fleet.first().toUtf8() + '\n');
    one.close();
    out << fleet.size() << " devices answering 200 ms late, " << fleetSimPriorityText(priority)
        << "; read every 30 s, scraped every second for " << seconds
        << " s; watch's default --jobs 768 "
        << "within the open files (limit here " << QString::number(sysconf(_SC_OPEN_MAX)) << ")\n";
    out.flush();

    double oneDevice = -1;
    {
        Service single(one.fileName(), "127.0.39.2");
        oneDevice = single.nextRound(1, 30);
    }

    Service watch(all.fileName(), serviceAddress);
    const double firstRound = watch.nextRound(fleet.size(), 60);
    std::vector<double> scrapes;
    std::vector<double> rounds{firstRound};
    std::vector<Usage> usage;
    const Usage atStart = usageOf(watch.pid());
    QElapsedTimer t;
    t.start();
    double lastReadings = fleet.size(); // the first round's
    while (t.elapsed() < qint64(seconds) * 1000) {
        const qint64 due = (t.elapsed() / 1000 + 1) * 1000;
        QThread::msleep(ulong(std::max<qint64>(0, due - t.elapsed())));
        double ms = 0;
        const QByteArray text = watch.scrape(&ms);
        scrapes.push_back(text.isEmpty() ? 1e9 : ms);
        const double readings = Service::metric(text, "lumora_readings_total");
        const double round = Service::metric(text, "lumora_fleet_round_duration_seconds");
        if (readings >= lastReadings + fleet.size() && round > 0) { // a round more ended
            rounds.push_back(round);
            lastReadings = readings;
        }
        if (scrapes.size() % 10 == 0)
            usage.push_back(usageOf(watch.pid()));
    }
    const Usage atEnd = usageOf(watch.pid());

    const double p99 = percentile(scrapes, 0.99);
    const double roundMedian = percentile(rounds, 0.5);
    double rssMax = atStart.rssMb;
    double firstThirdMax = atStart.rssMb;
    double lastThirdMax = 0;
    for (size_t i = 0; i < usage.size(); ++i) {
        rssMax = std::max(rssMax, usage[i].rssMb);
        if (i < usage.size() / 3)
            firstThirdMax = std::max(firstThirdMax, usage[i].rssMb);
        if (i >= usage.size() * 2 / 3)
            lastThirdMax = std::max(lastThirdMax, usage[i].rssMb);
    }
    const double ratio = oneDevice > 0 ? roundMedian / oneDevice : -1;
    out << QString::asprintf("/metrics: %zu scrapes, p50 %.2f ms, p99 %.2f ms, max %.2f ms "
                             "(goal: p99 <= 20 ms)\n",
                             scrapes.size(), percentile(scrapes, 0.5), p99,
                             percentile(scrapes, 1.0));
    out << QString::asprintf("round of %lld devices: median %.2f s over %zu rounds (first %.2f s); "
                             "one device %.2f s: %.1fx (goal: <= 5x)\n",
                             qlonglong(fleet.size()), roundMedian, rounds.size(), firstRound,
                             oneDevice, ratio);
    out << QString::asprintf("resident memory: %.1f MB after the first round, %.1f MB at the end, "
                             "%.1f MB at most of the samples (every 10 s), %.1f MB at its peak "
                             "(mid-round); first third at most %.1f MB, last third %.1f MB "
                             "(goals: <= 100 MB, flat)\n",
                             atStart.rssMb, atEnd.rssMb, rssMax, atEnd.peakRssMb, firstThirdMax,
                             lastThirdMax);
    out << QString::asprintf("service CPU time: %.1f s over %d s (%.1f %% of one core), %.2f s a "
                             "round\n",
                             atEnd.cpuSeconds - atStart.cpuSeconds, seconds,
                             100 * (atEnd.cpuSeconds - atStart.cpuSeconds) / seconds,
                             (atEnd.cpuSeconds - atStart.cpuSeconds) /
                                 std::max<size_t>(1, rounds.size() - 1));
    QStringList missed;
    if (!(p99 <= 20))
        missed << "p99";
    if (!(ratio > 0 && ratio <= 5))
        missed << "round";
    if (!(atEnd.peakRssMb <= 100) || lastThirdMax > firstThirdMax + 5)
        missed << "memory";
    out << (missed.isEmpty() ? "PASS\n" : "FAIL: " + missed.join(", ") + '\n');
    return missed.isEmpty() ? 0 : 1;
}
