// lumoractl status over 50 simulated devices, each answering every request 200 ms late,
// against the same command over one of them in the same run; with the command's peak
// resident memory. The simulators are 50 processes on 127.0.0.111 to 127.0.0.160.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace
{

constexpr int devices = 50;
constexpr int delayMs = 200;
constexpr int runs = 3;

struct Figure {
    double ms = 0;
    long maxRssKb = 0;
    int exitCode = -1;
};

// One run of the command, its output dropped; wall time and the child's peak resident set.
Figure run(const QStringList &args)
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
    if (posix_spawn(&pid, LV_LUMORACTL, &actions, nullptr, argv.data(), environ) != 0)
        return f;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.ms = t.nsecsElapsed() / 1e6;
    f.maxRssKb = usage.ru_maxrss;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

Figure median(const QStringList &args)
{
    std::vector<Figure> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(run(args));
    std::sort(all.begin(), all.end(), [](const Figure &a, const Figure &b) { return a.ms < b.ms; });
    return all[runs / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList hosts;
    for (int i = 0; i < devices; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg(111 + i);
        auto p = std::make_unique<QProcess>();
        p->start(LV_DEVICESIM, {"--address", address, "--delay-ms", QString::number(delayMs)});
        sims.push_back(std::move(p));
        hosts << address;
    }
    for (auto &p : sims) {
        QByteArray said;
        while (!said.contains("ready") && p->waitForReadyRead(10000))
            said += p->readAllStandardOutput();
        if (!said.contains("ready")) {
            out << "a simulator did not start\n";
            return 1;
        }
    }
    out << devices << " simulated devices, each reply " << delayMs << " ms late; median of " << runs
        << " runs\n";
    const Figure one = median({"status", hosts.first()});
    const Figure all = median(QStringList{"--jobs", QString::number(devices), "status"} + hosts);
    const Figure byDefault = median(QStringList{"status"} + hosts);
    auto line = [&](const char *what, const Figure &f) {
        out << QString::asprintf("%-36s %8.0f ms  %6.2fx  peak RSS %6ld kB  exit %d\n", what, f.ms,
                                 f.ms / one.ms, f.maxRssKb, f.exitCode);
    };
    line("status, 1 device", one);
    line("status, 50 devices, --jobs 50", all);
    line("status, 50 devices, default --jobs 16", byDefault);
    out << "goal: 50 devices within 3x one device\n";
    for (auto &p : sims) {
        p->terminate();
        p->waitForFinished(3000);
    }
    return 0;
}
