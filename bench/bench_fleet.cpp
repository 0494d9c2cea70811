// Fleets of 500 simulated devices, each answering every request 200 ms late, all served by
// one simulator process on 127.0.1.1 to 127.0.2.244. Each section measures one way of asking
// the whole fleet against asking one device, and fails the run when it misses its goal:
//   lumoractl status at default settings: within 3x one device, peak resident memory
//   64 MB at most.
// The window's fleet view over the same fleet is measured by bench_fleetview.
#include "fleetsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace
{

constexpr int delayMs = 200;
constexpr int runs = 3;
const char *fleetAddresses = "127.0.1.1-127.0.2.244";
constexpr int fleetSize = 500;

// What every section is given: the running fleet and a hosts file naming all of it.
struct Fleet {
    QStringList addresses;
    QString hostsFile;
};

struct Figure {
    double ms = 0;
    long maxRssKb = 0;
    int exitCode = -1;
};

// One run of lumoractl, its output dropped; wall time and the child's peak resident set.
Figure runCommand(const QStringList &args)
{
    std::vector<QByteArray> bytes{QByteArray(LV_LUMORACTL)};
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    Figure f;
    if (posix_spawn(&pid, LV_LUMORACTL, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        f.ms = t.nsecsElapsed() / 1e6;
        f.maxRssKb = usage.ru_maxrss;
        f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

// The median run by time; the highest peak memory and the worst exit status of all runs.
Figure median(const QStringList &args)
{
    std::vector<Figure> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(runCommand(args));
    std::sort(all.begin(), all.end(), [](const Figure &a, const Figure &b) { return a.ms < b.ms; });
    Figure m = all[runs / 2];
    for (const Figure &f : all) {
        m.maxRssKb = std::max(m.maxRssKb, f.maxRssKb);
        m.exitCode = std::max(m.exitCode, f.exitCode);
    }
    return m;
}

bool commandStatus(const Fleet &fleet, QTextStream &out)
{
    constexpr double maxRatio = 3;
    constexpr long maxRssKb = 64 * 1024;
    // Once unmeasured: the simulator starts its worker threads as the first burst needs them.
    runCommand({"--hosts", fleet.hostsFile, "status"});
    const Figure one = median({"status", fleet.addresses.first()});
    const Figure all = median({"--hosts", fleet.hostsFile, "status"});
    const double ratio = all.ms / one.ms;
    auto line = [&](const QString &what, const Figure &f) {
        out << QString::asprintf("  %-34s %8.0f ms  peak RSS %6ld kB  exit %d\n", qPrintable(what),
                                 f.ms, f.maxRssKb, f.exitCode);
    };
    line("1 device", one);
    line(QStringLiteral("%1 devices").arg(fleet.addresses.size()), all);
    out << QString::asprintf("  ratio %.2f (goal: %.0f at most), peak RSS %.1f MB (goal: %ld MB "
                             "at most)\n",
                             ratio, maxRatio, all.maxRssKb / 1024.0, maxRssKb / 1024);
    return one.exitCode == 0 && all.exitCode == 0 && ratio <= maxRatio && all.maxRssKb <= maxRssKb;
}

struct Section {
    const char *title;
    std::function<bool(const Fleet &, QTextStream &)> run;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const SimFleetProcess::Priority priority = fleetSimPriority(app.arguments());
    SimFleetProcess sim(fleetAddresses, {"--delay-ms", QString::number(delayMs)}, priority);
    if (!sim.started()) {
        out << "the simulator did not start: " << sim.output() << '\n';
        return 1;
    }
    QTemporaryDir work;
    Fleet fleet;
    fleet.hostsFile = work.filePath("hosts.txt");
    QFile hosts(fleet.hostsFile);
    if (!hosts.open(QIODevice::WriteOnly))
        return 1;
    const quint32 first = QHostAddress(QString(fleetAddresses).section('-', 0, 0)).toIPv4Address();
    for (int i = 0; i < fleetSize; ++i) {
        fleet.addresses << QHostAddress(first + quint32(i)).toString();
        hosts.write(fleet.addresses.last().toLatin1() + '\n');
    }
    hosts.close();

    const QList<Section> sections = {
        {"lumoractl status, default settings", commandStatus},
    };
    out << fleetSize << " simulated devices (" << fleetAddresses << "), each reply " << delayMs
        << " ms late, " << fleetSimPriorityText(priority) << "; median of " << runs << " runs\n";
    bool met = true;
    for (const Section &s : sections) {
        out << s.title << ":\n";
        out.flush();
        const bool ok = s.run(fleet, out);
        out << "  " << (ok ? "goal met" : "GOAL MISSED") << '\n';
        out.flush();
        met = met && ok;
    }
    return met ? 0 : 1;
}
