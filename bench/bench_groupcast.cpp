// A broadcast to 10 simulated devices (127.0.0.220-229) from the PulseAudio source
// "tone.monitor" at real time, for 10 minutes unless --seconds says otherwise. Prints the bytes
// a second each device received from minute 1 to the end (16,000 is 128 kbit/s), the
// program's resident memory each minute, and how far apart the blocks leave for the links
// (first write to last, sender side).
//   --stall        the first device stops reading after a minute
//   --cpu SECONDS  instead: CPU time of a one-link and a ten-link broadcast, alternating
//                  phases of that length, three of each
//   --lag          instead: one link to a device reading 14,000 B/s with a small receive
//                  buffer (127.0.0.230), fed at the stream's rate: the lag shown against the
//                  real lag each second until the link is reset, then the bytes that reached
//                  the device after the reset (goal 0)
// Needs the PulseAudio test source (not for --lag); no display.
#include "broadcast/castlink.h"
#include "broadcast/groupcast.h"
#include "broadcast/lumora_fucking.h"
#include "broadcast/streamframing.h"
#include "support/memory.h"
#include "support/simprocess.h"
#include "support/slowreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>

namespace
{

constexpr int Devices = 10;

double receivedBytes(const QString &address)
{
    const QJsonObject counts = SimControl(address).stream(true);
    return counts.contains("bytes") ? counts.value("bytes").toDouble() : -1;
}

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitUntilLive(GroupCast &cast)
{
    QEventLoop loop;
    QObject::connect(&cast, &GroupCast::live, &loop, &QEventLoop::quit);
    loop.exec();
}

// One broadcast to these devices; returns the CPU seconds it took once it was live.
double cpuOfBroadcast(const QStringList &hosts, int seconds)
{
    GroupCast cast;
    cast.start(hosts, "tone.monitor", lumora_fucking::STREAM_PORT);
    waitUntilLive(cast);
    runFor(2000); // the capture's start-up is not part of the figure
    const double start = cpuSeconds();
    runFor(seconds * 1000);
    const double used = cpuSeconds() - start;
    cast.stop();
    return used;
}

QString ms(qint64 ns)
{
    return QString::number(ns / 1e6, 'f', 3) + " ms";
}

int lagShownAgainstReal(QTextStream &out)
{
    constexpr int ReaderRate = 14000;
    SlowReader device("127.0.0.230", 0);
    if (!device.isListening()) {
        out << "the slow reader cannot listen\n";
        return 1;
    }
    device.setRate(ReaderRate);
    CastLink link("127.0.0.230", device.port());
    QTimer blocks; // the stream's rate: a block every 90 ms
    QObject::connect(&blocks, &QTimer::timeout, &link,
                     [&link] { link.send(QByteArray(BlockCutter::BlockSize, 'x'), 0); });
    qint64 arrived = -1; // on the device when the link was reset
    QEventLoop dropped;
    QObject::connect(&link, &CastLink::stateChanged, [&](const LinkHealth &h) {
        if (h.state == LinkState::Connected) {
            blocks.start(90);
        } else if (h.state == LinkState::Failed && arrived < 0) {
            arrived = device.readNow() + device.waiting();
            blocks.stop();
            dropped.quit();
        }
    });
    QElapsedTimer streaming;
    streaming.start();
    QTimer sampler;
    double worst = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!link.isUp())
            return;
        const double shown = link.health().lagMs();
        const double real = (link.handed() - device.readNow()) * 1000.0 / StreamBytesPerSecond;
        worst = qMax(worst, qAbs(real - shown));
        out << "  " << qRound(streaming.elapsed() / 1000.0) << " s: lag shown " << shown
            << " ms, real " << real << " ms\n";
        out.flush();
    });
    sampler.start(1000);
    out << "one link to a device reading " << ReaderRate << " B/s of a " << StreamBytesPerSecond
        << " B/s stream\n";
    link.open();
    QTimer::singleShot(120000, &dropped, &QEventLoop::quit);
    dropped.exec();
    sampler.stop();
    if (arrived < 0) {
        out << "the link was not reset within 120 s\n";
        return 1;
    }
    out << "reset after " << streaming.elapsed() / 1000.0 << " s (" << link.health().stateText()
        << "); shown and real lag differed by at most " << worst
        << " ms (the device's receive buffer)\n";
    device.setRate(10000000); // the device reads everything there is
    link.close();
    runFor(2000);
    // Bytes that had arrived may still be dropped by the device's side of the reset.
    out << "bytes that reached the device after the reset: "
        << qMax<qint64>(0, device.perConnection().value(0) - arrived) << " (goal 0)\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, int otherwise) {
        return args.contains(name) ? args.value(args.indexOf(name) + 1).toInt() : otherwise;
    };
    const int seconds = option("--seconds", 600);
    const int cpuPhase = option("--cpu", 0);
    const bool stall = args.contains("--stall");
    QTextStream out(stdout);
    if (args.contains("--lag"))
        return lagShownAgainstReal(out);

    std::vector<std::unique_ptr<SimProcess>> sims;
    QStringList hosts;
    for (int i = 0; i < Devices; ++i) {
        sims.push_back(std::make_unique<SimProcess>(QString("127.0.0.%1").arg(220 + i)));
        if (!sims.back()->started()) {
            out << "simulator " << i << " did not start\n";
            return 1;
        }
        hosts << sims.back()->address();
    }

    if (cpuPhase > 0) {
        double one = 0, ten = 0;
        for (int round = 0; round < 3; ++round) {
            one += cpuOfBroadcast(hosts.mid(0, 1), cpuPhase);
            ten += cpuOfBroadcast(hosts, cpuPhase);
            out << "  round " << round + 1 << ": one link " << one << " s, ten links " << ten
                << " s CPU so far\n";
            out.flush();
        }
        out << "CPU over 3 x " << cpuPhase << " s each: one link " << one << " s, ten links " << ten
            << " s; ratio " << ten / one << " (goal <= 1.15)\n";
        return 0;
    }

    GroupCast cast;
    QList<qint64> spreads;
    QObject::connect(&cast, &GroupCast::fannedOut, [&spreads](qint64 ns) { spreads << ns; });
    cast.start(hosts, "tone.monitor", lumora_fucking::STREAM_PORT);
    waitUntilLive(cast);
    QElapsedTimer streaming;
    streaming.start();
    out << "streaming to " << Devices << " devices for " << seconds << " s"
        << (stall ? ", the first stops reading after 60 s" : "") << "\n";
    out.flush();

    QList<double> atMinute;
    double minuteTime = 0;
    int nextMark = 60;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double t = streaming.elapsed() / 1000.0;
        const bool end = t >= seconds;
        if (t < nextMark && !end)
            return;
        QList<double> bytes;
        for (const QString &h : qAsConst(hosts))
            bytes << receivedBytes(h);
        if (nextMark == 60) {
            atMinute = bytes;
            minuteTime = t;
            if (stall)
                SimControl(hosts.first()).configureStream({{"stopReading", true}});
        }
        nextMark += 60;
        out << "  at " << t << " s: resident " << statusKb("VmRSS") << " kB;";
        for (const LinkHealth &h : cast.health())
            out << " " << h.host.section('.', 3) << ":" << h.stateText() << "/" << h.reconnects;
        out << "\n";
        if (end && !atMinute.isEmpty()) {
            out << "bytes/s from minute 1 to the end (goal 16000 +- 0.5%, 15920..16080):\n";
            for (int i = stall ? 1 : 0; i < hosts.size(); ++i)
                out << "  " << hosts[i] << ": " << (bytes[i] - atMinute[i]) / (t - minuteTime)
                    << "\n";
        }
        out.flush();
        if (end)
            app.quit();
    });
    sampler.start(1000);
    app.exec();
    cast.stop();

    std::sort(spreads.begin(), spreads.end());
    if (!spreads.isEmpty())
        out << spreads.size() << " blocks; first to last link: median "
            << ms(spreads.value(spreads.size() / 2)) << ", p99 "
            << ms(spreads.value(spreads.size() * 99 / 100)) << ", max " << ms(spreads.last())
            << " (goal: within 5 ms)\n";
    return 0;
}
