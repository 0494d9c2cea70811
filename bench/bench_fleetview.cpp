// The fleet view over 500 simulated devices, each answering every request 200 ms late: a full
// refresh against a refresh of one of them (one device: the mean of three; all: of ten, back
// to back), and how late a 10 ms timer fires on the window's thread meanwhile (bench_stall's
// measure). One simulator serves 127.0.1.1 to 127.0.2.244 (see fleetsim.h for its priority).
//
// Then, at a large site seen from off its network: 2,000 listed hosts, the same 500 served and
// 1,500 with no route to them, in a network namespace of the bench's own (it runs itself there
// with --at-scale): how long the view takes to open and read every row, the stalls of the
// window's thread meanwhile and over refreshes, and the process's peak memory.
//
// First, a fleet.txt of 100,000 hand-kept lines: how long the list takes to read, and to add
// and remove a host (each reads the file again and writes it).
#include "app/mainwindow.h"
#include "fleet/fleetlist.h"
#include "fleet/fleetmonitor.h"
#include "fleet/openfiles.h"
#include "fleetsim.h"
#include "fleetview/fleetwindow.h"
#include "stallprobe.h"
#include "support/workdir.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <sys/resource.h>

namespace
{

constexpr int devices = 500;
constexpr int measuredRefreshes = 10; // ticks enough that the 99th percentile is no lone tick
const QString range = QStringLiteral("127.0.1.1-127.0.2.244");

// The simulator counts its range as numbers: 127.0.1.255 is followed by 127.0.2.0.
QString addressOf(int i)
{
    return QHostAddress(QHostAddress(range.section('-', 0, 0)).toIPv4Address() + quint32(i))
        .toString();
}

// Reads the listed devices once: milliseconds until every row was read.
double refreshAll(FleetMonitor *monitor)
{
    QEventLoop loop;
    QObject::connect(monitor, &FleetMonitor::readingsFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    monitor->refresh();
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

// The simulator for the served devices, and the window's own device the first of them.
std::unique_ptr<SimFleetProcess> startFleet(const QApplication &app, QTextStream &out)
{
    auto sim = std::make_unique<SimFleetProcess>(range, QStringList{"--delay-ms", "200"},
                                                 fleetSimPriority(app.arguments()));
    if (!sim->started()) {
        out << "the simulator did not start: " << sim->output() << "\n";
        return nullptr;
    }
    QSettings("ip_sv.ini", QSettings::IniFormat).setValue("Settings/IPV4", addressOf(0));
    return sim;
}

void showWindow(MainWindow &window, QTextStream &out)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        out << "the window was not shown\n";
}

FleetWindow *openFleetView(MainWindow &window)
{
    window.findChild<QAbstractButton *>("pushButton_fleetview")->click();
    return window.findChild<FleetWindow *>();
}

double peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// 2,000 hosts, 1,500 of them in 10.8.0.0/16, which has no route in the namespace.
int atScale(QApplication &app, QTextStream &out)
{
    constexpr int listed = 2000;
    constexpr int served = 500;
    WorkDir dir;
    const SimFleetProcess::Priority priority = fleetSimPriority(app.arguments());
    const std::unique_ptr<SimFleetProcess> sim = startFleet(app, out);
    if (!sim)
        return 1;
    QFile list("fleet.txt");
    list.open(QIODevice::WriteOnly);
    for (int i = 0; i < listed; ++i)
        list.write((i < served
                        ? addressOf(i)
                        : QString("10.8.%1.%2").arg((i - served) / 250).arg((i - served) % 250 + 1))
                       .toUtf8() +
                   '\n');
    list.close();

    MainWindow window;
    showWindow(window, out);
    StallProbe opening;
    opening.start();
    QElapsedTimer clock;
    clock.start();
    FleetMonitor *monitor = openFleetView(window)->monitor();
    monitor->refreshEvery(0);
    QEventLoop firstRead;
    QObject::connect(monitor, &FleetMonitor::readingsFinished, &firstRead, &QEventLoop::quit);
    firstRead.exec(); // the reading the view starts once it is shown
    const double openMs = clock.nsecsElapsed() / 1e6;
    opening.stop();

    StallProbe probe;
    probe.start();
    double all = 0;
    for (int i = 0; i < measuredRefreshes; ++i)
        all += refreshAll(monitor) / measuredRefreshes;
    probe.stop();
    int online = 0;
    int unreachable = 0;
    for (const FleetRow &r : monitor->rows()) {
        online += r.state == FleetRow::Online;
        unreachable += r.failure == FailureReason::NetworkUnreachable;
    }
    out << fleetSimPriorityText(priority) << "; " << listed << " listed, " << listed - served
        << " without a route: view open and every row read in " << openMs << " ms (10 ms timer "
        << "lateness meanwhile: p99 " << opening.lateMs(990) << " ms, max " << opening.worstMs()
        << " ms); refresh of all " << all << " ms, lateness over " << measuredRefreshes
        << " refreshes: p99 " << probe.lateMs(990) << " ms, max " << probe.worstMs() << " ms; "
        << online << " online, " << unreachable << " network unreachable; peak memory "
        << peakMemoryMb() << " MB\n";
    return online == served && unreachable == listed - served ? 0 : 1;
}

// Runs this bench again with --at-scale in a network namespace of its own.
int atScaleInANamespace(QTextStream &out)
{
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args = QCoreApplication::arguments().mid(1);
    args << "--at-scale";
    copy.start("unshare", QStringList{"-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"",
                                      QCoreApplication::applicationFilePath()} +
                              args);
    if (!copy.waitForFinished(-1) || copy.exitStatus() != QProcess::NormalExit) {
        out << "the run at scale needs unshare -n and ip (root) for a network namespace\n";
        return 1;
    }
    return copy.exitCode();
}

} // namespace

bool bigListFigures(QTextStream &out)
{
    constexpr int lines = 100000;
    WorkDir dir;
    QFile file("fleet.txt");
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i)
        file.write(QStringLiteral("10.%1.%2.%3 # room %4\n")
                       .arg(i / 62500)
                       .arg(i / 250 % 250)
                       .arg(i % 250 + 1)
                       .arg(i)
                       .toUtf8());
    file.close();
    FleetList list(file.fileName());
    QString why;
    QElapsedTimer t;
    t.start();
    const bool read = list.load(&why);
    const qint64 loadMs = t.restart();
    const bool added = list.add("192.168.7.7", &why);
    const qint64 addMs = t.restart();
    const bool removed = list.remove({list.hosts().first()}, &why);
    const qint64 removeMs = t.elapsed();
    out << lines << "-line fleet.txt: read " << loadMs << " ms, add " << addMs << " ms, remove "
        << removeMs << " ms (goal: each <= 1000)\n";
    return read && added && removed && list.hosts().size() == lines &&
           qMax(loadMs, qMax(addMs, removeMs)) <= 1000;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    raiseOpenFileLimit(); // as the program does at start
    QTextStream out(stdout);
    if (app.arguments().contains("--at-scale")) {
        Prompts::Recorder quiet;
        Prompts::install(&quiet);
        return atScale(app, out);
    }
    Prompts::Recorder quiet;
    Prompts::install(&quiet);
    const bool bigListMet = bigListFigures(out);
    WorkDir dir;
    const SimFleetProcess::Priority priority = fleetSimPriority(app.arguments());
    const std::unique_ptr<SimFleetProcess> sim = startFleet(app, out);
    if (!sim)
        return 1;
    QFile list("fleet.txt");
    list.open(QIODevice::WriteOnly);
    list.write(addressOf(0).toUtf8() + '\n');
    list.close();

    MainWindow window;
    showWindow(window, out);
    FleetMonitor *monitor = openFleetView(window)->monitor();
    monitor->refreshEvery(0); // the bench decides when to read
    QTest::qWait(1000);       // the first reading on show

    double one = 0;
    for (int i = 0; i < 3; ++i)
        one += refreshAll(monitor) / 3;

    list.open(QIODevice::WriteOnly);
    for (int i = 0; i < devices; ++i)
        list.write(addressOf(i).toUtf8() + '\n');
    list.close();
    QString why;
    monitor->load(&why);
    // The first reading builds the rows and pages in the code that paints them; the view then
    // refreshes the same rows every 10 s, which is what is measured, without the pause between.
    const double first = refreshAll(monitor);
    StallProbe probe;
    probe.start();
    double all = 0;
    for (int i = 0; i < measuredRefreshes; ++i)
        all += refreshAll(monitor) / measuredRefreshes;
    probe.stop();
    int offline = 0;
    QMap<QString, int> reasons;
    for (const FleetRow &r : monitor->rows()) {
        offline += r.state != FleetRow::Online;
        if (r.state != FleetRow::Online)
            ++reasons[r.reason];
    }
    for (auto it = reasons.begin(); it != reasons.end(); ++it)
        out << it.value() << " offline: " << it.key() << "\n";

    const double p99 = probe.lateMs(990);
    const double ratio = all / one;
    out << fleetSimPriorityText(priority) << "; fleet view refresh: 1 device " << one << " ms, "
        << devices << " devices " << all << " ms (the first, building the rows: " << first
        << " ms), ratio " << ratio << " (goal <= 3); " << offline << " not online; 10 ms timer "
        << "lateness meanwhile: p99 " << p99 << " ms, max " << probe.worstMs()
        << " ms (goal: p99 <= 5)\n";
    const bool met = ratio <= 3 && p99 <= 5 && offline == 0;
    out.flush();
    return atScaleInANamespace(out) == 0 && met && bigListMet ? 0 : 1;
}
