// lumoractl: status, backup, restore, clock sync, upload and the school calendar across many
// devices. A thin command over the fleet core (fleet/), which the window's backup and restore
// buttons share.
#include "deviceapi/logging.h"
#include "files/devicefilename.h"
#include "fleet/backupfile.h"
#include "fleet/calendarverb.h"
#include "fleet/cli.h"
#include "fleet/commandrun.h"
#include "fleet/devicejob.h"
#include "fleet/encodebatch.h"
#include "fleet/epolldispatcher.h"
#include "fleet/hosts.h"
#include "fleet/openfiles.h"
#include "fleet/restoreplan.h"
#include "fleet/watchverb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>

#include <memory>

namespace
{

// Exit code for a command that cannot be carried out as given; each use returns before run.exec()
// is reached.
constexpr int usageError = 2;

int usage(const QString &why)
{
    QTextStream(stderr) << "lumoractl: " << why << "\nTry 'lumoractl --help'.\n";
    return usageError;
}

bool readHosts(const CliOptions &o, QList<FleetHost> *hosts, QString *error)
{
    QList<FleetHost> all;
    for (const QString &text : o.hosts) {
        FleetHost h;
        if (!parseHost(text, &h, error))
            return false;
        all << h;
    }
    if (!o.hostsFile.isEmpty()) {
        // Every bad line is named; nothing is done on a list that is not what the user meant.
        HostsFile file;
        if (!QFileInfo::exists(o.hostsFile)) {
            *error = QStringLiteral("cannot read %1: no such file").arg(o.hostsFile);
            return false;
        }
        if (!HostsFile::read(o.hostsFile, &file, error))
            return false;
        if (!file.badLines().isEmpty()) {
            *error =
                o.hostsFile + ": " + file.badLinesText().replace('\n', "\n" + o.hostsFile + ": ");
            return false;
        }
        all << file.hosts();
    }
    for (const FleetHost &h : qAsConst(all))
        if (!hosts->contains(h)) // a device named twice is handled once
            hosts->append(h);
    if (hosts->isEmpty()) {
        *error = QStringLiteral("no HOST given");
        return false;
    }
    return true;
}

// The lambda makes the job for a given device; what exec() returns becomes the exit code of the
// program.
int status(CommandRun &run)
{
    run.addJobs([](const FleetHost &h) { return new StatusJob(h); });
    return run.exec();
}

int syncClock(CommandRun &run)
{
    run.addJobs([](const FleetHost &h) { return new ClockJob(h); });
    run.oneJobPerDevice();
    return run.exec();
}

// One device: the file named by -o; several, or -o naming a folder: one file per device in it.
int backup(CommandRun &run)
{
    const QString target = run.options().output;
    // Two devices with -o backups make the folder "backups" if need be. One device with -o
    // bell.json writes that very file, unless a folder of that name exists.
    const bool toFolder = run.deviceCount() > 1 || QFileInfo(target).isDir();
    if (toFolder && !QDir().mkpath(target))
        return usage(QStringLiteral("cannot make the folder %1").arg(target));
    run.addJobs([](const FleetHost &h) { return new BackupJob(h); });
    // The callback is kept for later, so target and toFolder are copied into it; run is taken by
    // reference, as it lives in main() beyond exec().
    run.onJobFinished([&run, target, toFolder](DeviceJob *job) {
        run.results().saveBackupOf(
            job, toFolder ? QDir(target).filePath(backupFileName(job->host())) : target);
    });
    return run.exec();
}

int restore(CommandRun &run)
{
    const CliOptions &o = run.options();
    QJsonObject doc;
    const QString problem = loadBackup(o.backupFile, &doc);
    if (!problem.isEmpty())
        return usage(problem);
    RestoreOptions options;
    if (!o.filesDir.isEmpty()) {
        if (!QFileInfo(o.filesDir).isDir())
            return usage(QStringLiteral("--files %1 is not a folder").arg(o.filesDir));
        options.localFiles = localAudioFiles(o.filesDir);
    }
    options.prune = o.prune;
    options.force = o.force;
    run.addJobs([&](const FleetHost &h) { return new RestoreJob(h, doc, options, o.dryRun); });
    run.oneJobPerDevice();
    return run.exec();
}

// The files are checked and encoded once; every device gets the same files.
int upload(CommandRun &run, QCoreApplication &app)
{
    // The device keeps a file by its name alone: two files of one name would be one.
    QMap<QString, QString> byName;
    QStringList files;
    for (const QString &file : run.options().files) {
        if (!QFileInfo(file).isFile())
            return usage(QStringLiteral("%1: no such file").arg(file));
        if (!isUploadableMp3(file))
            return usage(QStringLiteral("%1: not an .mp3 file").arg(file));
        const QString name = uploadDisplayName(file);
        const QString path = QFileInfo(file).canonicalFilePath();
        if (byName.contains(name) && byName.value(name) != path)
            return usage(QStringLiteral("%1 and %2 have the same name: the device would keep "
                                        "only one")
                             .arg(byName.value(name), path));
        if (!byName.contains(name))
            files << file;
        byName.insert(name, path);
    }
    QTemporaryDir work;
    if (!work.isValid())
        return usage(QStringLiteral("cannot make a temporary folder"));
    // Encoders run at most one per core; devices are many, cores are few.
    const int encoders = qMin(run.options().jobs, QThread::idealThreadCount());
    auto *batch = new EncodeBatch(files, run.options().bitrate, work.path() + '/', encoders, &app);
    run.addJobs([](const FleetHost &h) { return new UploadJob(h, {}); }); // files follow
    run.oneJobPerDevice();
    if (run.terminal())
        QObject::connect(batch, &EncodeBatch::progress, &app, [&run](const QString &t) {
            run.progressStream() << t << '\n';
            run.progressStream().flush();
        });
    QObject::connect(batch, &EncodeBatch::finished, &app, [&run, batch] {
        for (DeviceJob *job : run.jobs())
            static_cast<UploadJob *>(job)->setItems(batch->items());
        run.startJobs();
    });
    return run.exec([batch] { batch->start(); }, [batch] { batch->interrupt(); });
}

} // namespace

int main(int argc, char *argv[])
{
    // Without TZ the C library looks at /etc/localtime again on every local time conversion
    // (date parsing and formatting among them): thousands of devices' plans make that millions
    // of file lookups. The same zone, read once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Hundreds of devices mean thousands of sockets coming and going.
    if (QAbstractEventDispatcher *loop = eventDispatcherForManySockets())
        QCoreApplication::setEventDispatcher(loop);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lumoractl");
    QCoreApplication::setApplicationVersion("6.0.0");
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The request client's diagnostics are for the window's log; here stderr is the user's.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    installLogFormat();

    CliOptions o;
    QString error;
    if (!parseCommandLine(app.arguments().mid(1), &o, &error))
        return usage(error);
    if (o.help) {
        QTextStream(stdout) << usageText();
        return 0;
    }
    if (o.version) {
        QTextStream(stdout) << "lumoractl " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    if (o.verb == "calendar" && o.calendarAction == "check")
        return calendarCheck(o.calendarFile);
    if (o.verb == "watch")
        return watchFleet(app, o);
    QList<FleetHost> hosts;
    if (!readHosts(o, &hosts, &error))
        return usage(error);
    const long openFiles = raiseOpenFileLimit();
    const int jobs = jobsWithinOpenFiles(o.jobs, openFiles);
    if (jobs < o.jobs && o.jobsGiven)
        QTextStream(stderr) << "lumoractl: --jobs " << o.jobs << " lowered to " << jobs
                            << ": the limit on open files is " << openFiles << " and each device "
                            << "takes up to " << connectionsPerDevice << " connections\n";
    o.jobs = jobs;

    CommandRun run(app, o, hosts);
    if (o.verb == "status")
        return status(run);
    if (o.verb == "backup")
        return backup(run);
    if (o.verb == "restore")
        return restore(run);
    if (o.verb == "sync-clock")
        return syncClock(run);
    if (o.verb == "calendar")
        return calendarApply(run);
    return upload(run, app);
}
