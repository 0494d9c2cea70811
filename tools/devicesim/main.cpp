// The bundled device simulator: a timer player on a loopback address, for the program's
// default run, for training without hardware, and for the tests.
#include "demostate.h"
#include "devicestate.h"
#include "httpfront.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <thread>
#include <unistd.h>

namespace
{

int signalPipe[2];

void onSignal(int)
{
    (void)!::write(signalPipe[1], "x", 1);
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
    cli.addOption({"http-port", "Port of the device API.", "port", "12080"});
    cli.addOption({"storage", "Folder for uploaded files (default: a temporary folder).", "dir"});
    cli.addOption({"demo", "Start with a small school week: plans, tasks and a few chimes "
                           "(made with the lame program)."});
    cli.addOption({"sign-key",
                   "Sign the update service's lists with this Ed25519 private key (PEM file, "
                   "made by lumora-signlist keygen); each list's signature is served at its "
                   "address + \".sig\".",
                   "file"});
    cli.addOption({"delay-ms",
                   "Answer every device request this many milliseconds late (a slow network, "
                   "for benchmarks).",
                   "ms", "0"});
    cli.process(app);

    QTemporaryDir scratch;
    const QString storage = cli.isSet("storage") ? cli.value("storage") : scratch.path();
    const QString address = cli.value("address");

    DeviceState state(storage);
    if (cli.isSet("demo"))
        state.load(demoState(QDate::currentDate(), storage));
    StreamService stream;
    if (!stream.listen(address, 23021))
        QTextStream(stderr) << "cannot listen on " << address << ":23021\n";
    HttpFront http(state, stream, storage);
    if (cli.isSet("sign-key")) {
        QFile key(cli.value("sign-key"));
        if (!key.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << key.fileName() << '\n';
            return 1;
        }
        http.setSigningKey(key.readAll());
    }
    http.setReplyDelay(cli.value("delay-ms").toInt());
    QTextStream out(stdout);
    if (!http.bind(address, cli.value("http-port").toInt())) {
        QTextStream(stderr) << "cannot listen on " << address << ':' << cli.value("http-port")
                            << '\n';
        return 1;
    }
    std::thread httpThread([&http] { http.run(); });

    // SIGTERM and SIGINT end the event loop cleanly.
    (void)!::pipe(signalPipe);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    out << "device simulator ready on " << address << ':' << cli.value("http-port") << Qt::endl;
    const int rc = app.exec();
    http.stop();
    httpThread.join();
    return rc;
}
