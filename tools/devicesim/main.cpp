// The bundled device simulator: a timer player on a loopback address, for the program's
// default run, for training without hardware, and for the tests; or a fleet of them, one
// independent device on each of many loopback addresses, served by one process.
#include "addresslist.h"
#include "demostate.h"
#include "eventfront.h"
#include "simdevice.h"
#include "workerpool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <unistd.h>
#include <vector>

namespace
{

int signalPipe[2];

void onSignal(int)
{
    (void)!::write(signalPipe[1], "x", 1);
}

// Each address listens twice and takes a connection per request in flight: hundreds of
// addresses need more descriptors than a shell's usual soft limit.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A serial of its own for each device of a fleet, told by its address: 127.0.1.1 is
// LV-SIM-000101. A lone device keeps the factory serial whatever its address.
QString fleetSerial(const QString &address)
{
    const quint32 low = QHostAddress(address).toIPv4Address() & 0xffffffu;
    return QStringLiteral("LV-SIM-%1").arg(low, 6, 16, QLatin1Char('0')).toUpper();
}

// The demo's audio files, encoded once for the first device, for each of the others.
void copyDemoFiles(const QJsonObject &demo, const QString &from, const QString &to)
{
    for (const QJsonValue &f : demo.value("files").toArray()) {
        const QString name = f.toObject().value("base64name").toString();
        QFile::copy(from + '/' + name, to + '/' + name);
    }
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that dies takes its simulator with it
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lumora-devicesim");

    QCommandLineParser cli;
    cli.setApplicationDescription("Simulated timer player device");
    cli.addHelpOption();
    cli.addOption({"address", "Loopback address to serve on.", "address", "127.0.0.1"});
    cli.addOption({"addresses",
                   "Serve a fleet: an independent device on each of these loopback addresses "
                   "(comma-separated; FIRST-LAST for an inclusive range, e.g. "
                   "127.0.1.1-127.0.2.244), each with a serial of its own.",
                   "list"});
    cli.addOption({"http-port", "Port of the device API.", "port", "12080"});
    cli.addOption({"storage",
                   "Folder for uploaded files (default: a temporary folder); a fleet keeps "
                   "each device's in a subfolder named by its address.",
                   "dir"});
    cli.addOption({"demo", "Start with a small school week: plans, tasks and a few chimes "
                           "(made with the lame program)."});
    cli.addOption({"sign-key",
                   "Sign the update service's lists with this Ed25519 private key (PEM file, "
                   "made by lumora-signlist keygen); each list's signature is served at its "
                   "address + \".sig\".",
                   "file"});
    cli.addOption({"delay-ms",
                   "Answer every device request this many milliseconds late (a slow network, "
                   "for benchmarks); on each device of a fleet.",
                   "ms", "0"});
    cli.process(app);

    const bool fleet = cli.isSet("addresses");
    QStringList addresses{cli.value("address")};
    QString error;
    if (fleet && cli.isSet("address"))
        error = QStringLiteral("--address and --addresses do not go together");
    else if (fleet && !parseAddressList(cli.value("addresses"), &addresses, &error))
        error = QStringLiteral("--addresses: ") + error;
    if (!error.isEmpty()) {
        QTextStream(stderr) << "lumora-devicesim: " << error << '\n';
        return 1;
    }
    QByteArray signingKey;
    if (cli.isSet("sign-key")) {
        QFile key(cli.value("sign-key"));
        if (!key.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << key.fileName() << '\n';
            return 1;
        }
        signingKey = key.readAll();
    }
    raiseOpenFileLimit();
#ifdef M_TRIM_THRESHOLD
    // Memory freed by one burst of requests is kept for the next instead of going back to the
    // system and faulting in again each time.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif

    QTemporaryDir scratch;
    const QString storage = cli.isSet("storage") ? cli.value("storage") : scratch.path();
    // Requests that stream keep a worker while they last (a canned reply held back keeps it
    // too): room for a few on every address at once, and for tests that leave many hanging.
    WorkerPool workers(qMax(64, 8 * addresses.size()));
    std::vector<std::unique_ptr<SimDevice>> devices;
    EventFront events; // stopped before the devices it serves go
    QJsonObject demo;
    QString demoDir; // where the demo's files were encoded
    for (const QString &address : qAsConst(addresses)) {
        const QString dir = fleet ? storage + '/' + address : storage;
        devices.push_back(std::make_unique<SimDevice>(address, dir, workers));
        SimDevice &device = *devices.back();
        if (fleet)
            device.state().load({{"config", QJsonObject{{"sn", fleetSerial(address)}}}});
        if (cli.isSet("demo")) {
            if (demoDir.isEmpty()) {
                demo = demoState(QDate::currentDate(), dir);
                demoDir = dir;
            } else {
                copyDemoFiles(demo, demoDir, dir);
            }
            device.state().load(demo);
        }
        if (!signingKey.isEmpty())
            device.http().setSigningKey(signingKey);
        device.http().setReplyDelay(cli.value("delay-ms").toInt());
    }
    const int port = cli.value("http-port").toInt();
    for (const auto &device : devices) {
        if (!device->start(port, events)) {
            QTextStream(stderr) << "cannot listen on " << device->address() << ':' << port << '\n';
            return 1;
        }
    }
    events.start();

    // SIGTERM and SIGINT end the event loop cleanly.
    (void)!::pipe(signalPipe);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QTextStream out(stdout);
    if (fleet)
        out << "device simulator ready on " << addresses.size() << " addresses ("
            << addresses.first() << " ... " << addresses.last() << "):" << port << Qt::endl;
    else
        out << "device simulator ready on " << addresses.first() << ':' << port << Qt::endl;
    return app.exec();
}
