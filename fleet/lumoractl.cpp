// lumoractl: status, backup, restore, clock sync and upload across many devices. A thin
// command over the fleet core (fleet/), which the window's backup and restore buttons share.
#include "deviceapi/logging.h"
#include "files/devicefilename.h"
#include "fleet/backupdoc.h"
#include "fleet/cli.h"
#include "fleet/devicejob.h"
#include "fleet/encodebatch.h"
#include "fleet/fleetrunner.h"
#include "fleet/hosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace
{

constexpr int usageError = 2;

// SIGINT, SIGTERM and SIGHUP reach the event loop through a pipe: the handler only writes.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchStopSignals()
{
    if (::pipe(signalPipe) != 0)
        return false;
    for (int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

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
        QFile f(o.hostsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(o.hostsFile, f.errorString());
            return false;
        }
        QString why;
        if (!parseHostsFile(QString::fromUtf8(f.readAll()), &all, &why)) {
            *error = o.hostsFile + ": " + why;
            return false;
        }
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

QString backupFileName(const FleetHost &h)
{
    QString name = h.display();
    name.remove('[').remove(']').replace(':', '_');
    return name + ".json";
}

bool writeJson(const QString &path, const QJsonObject &doc, QString *error)
{
    if (saveBackup(path, doc, error))
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, *error);
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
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
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (o.help) {
        out << usageText();
        return 0;
    }
    if (o.version) {
        out << "lumoractl " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    QList<FleetHost> hosts;
    if (!readHosts(o, &hosts, &error))
        return usage(error);

    const int timeoutMs = o.timeoutMs();
    const bool terminal = ::isatty(STDERR_FILENO);
    auto *runner = new FleetRunner(o.jobs, &app);
    QMap<DeviceJob *, QJsonObject> extra; // what the command adds to a job's result
    QMap<DeviceJob *, QString> writeErrors;

    QString backupTarget;
    bool backupToFolder = false;
    QJsonObject backup;
    RestoreOptions restoreOptions;
    std::unique_ptr<QTemporaryDir> work;
    EncodeBatch *batch = nullptr;

    if (o.verb == "backup") {
        backupTarget = o.output;
        backupToFolder = hosts.size() > 1 || QFileInfo(o.output).isDir();
        if (backupToFolder && !QDir().mkpath(o.output))
            return usage(QStringLiteral("cannot make the folder %1").arg(o.output));
    } else if (o.verb == "restore") {
        QFile f(o.backupFile);
        if (!f.open(QIODevice::ReadOnly))
            return usage(QStringLiteral("cannot read %1: %2").arg(o.backupFile, f.errorString()));
        QJsonParseError pe{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return usage(QStringLiteral("%1 is not JSON: %2").arg(o.backupFile, pe.errorString()));
        backup = doc.object();
        const QString problem = backupProblem(backup);
        if (!problem.isEmpty())
            return usage(o.backupFile + ": " + problem);
        if (!o.filesDir.isEmpty()) {
            if (!QFileInfo(o.filesDir).isDir())
                return usage(QStringLiteral("--files %1 is not a folder").arg(o.filesDir));
            restoreOptions.localFiles = localAudioFiles(o.filesDir);
        }
        restoreOptions.prune = o.prune;
        restoreOptions.force = o.force;
    } else if (o.verb == "upload") {
        // The device keeps a file by its name alone: two files of one name would be one.
        QMap<QString, QString> byName;
        QStringList files;
        for (const QString &file : qAsConst(o.files)) {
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
        o.files = files;
        work = std::make_unique<QTemporaryDir>();
        if (!work->isValid())
            return usage(QStringLiteral("cannot make a temporary folder"));
        // Encoders run at most one per core; devices are many, cores are few.
        const int encoders = qMin(o.jobs, QThread::idealThreadCount());
        batch = new EncodeBatch(o.files, o.bitrate, work->path() + '/', encoders, &app);
    }

    for (const FleetHost &h : qAsConst(hosts)) {
        DeviceJob *job = nullptr;
        if (o.verb == "status")
            job = new StatusJob(h);
        else if (o.verb == "backup")
            job = new BackupJob(h);
        else if (o.verb == "sync-clock")
            job = new ClockJob(h);
        else if (o.verb == "restore")
            job = new RestoreJob(h, backup, restoreOptions, o.dryRun);
        else
            job = new UploadJob(h, {}); // the files follow once they are ready
        job->setTimeout(timeoutMs);
        runner->add(job);
        if (terminal) {
            QObject::connect(job, &DeviceJob::progress, &app, [job, &err](const QString &t) {
                err << job->host().display() << ": " << t << '\n';
                err.flush();
            });
        }
    }

    QObject::connect(runner, &FleetRunner::jobFinished, &app, [&](DeviceJob *job) {
        if (o.verb == "backup" && job->succeeded()) {
            auto *b = static_cast<BackupJob *>(job);
            const QString path = backupToFolder
                                     ? QDir(backupTarget).filePath(backupFileName(job->host()))
                                     : backupTarget;
            QString why;
            if (writeJson(path, b->document(), &why))
                extra[job].insert("file", path);
            else
                writeErrors.insert(job, why);
        }
        if (terminal) {
            const bool ok = job->succeeded() && !writeErrors.contains(job);
            err << '[' << runner->finishedCount() << '/' << runner->jobs().size() << "] "
                << job->host().display() << ' '
                << (ok ? QStringLiteral("ok")
                       : QStringLiteral("FAILED: ") + writeErrors.value(job, job->error()))
                << '\n';
            err.flush();
        }
    });
    int status = 0;
    QObject::connect(runner, &FleetRunner::allFinished, &app, [&] {
        QList<QJsonObject> results;
        for (DeviceJob *job : runner->jobs()) {
            QJsonObject r = job->result();
            const QJsonObject more = extra.value(job);
            for (auto it = more.begin(); it != more.end(); ++it)
                r.insert(it.key(), it.value());
            if (writeErrors.contains(job)) {
                r.insert("ok", false);
                r.insert("error", writeErrors.value(job));
            }
            if (!r.value("ok").toBool())
                status = 1;
            results << r;
        }
        if (o.json)
            out << QJsonDocument(jsonReport(o.verb, results)).toJson(QJsonDocument::Indented);
        else
            out << textReport(o.verb, results);
        out.flush();
        QCoreApplication::exit(status);
    });

    if (batch) {
        if (terminal)
            QObject::connect(batch, &EncodeBatch::progress, &app, [&err](const QString &t) {
                err << t << '\n';
                err.flush();
            });
        QObject::connect(batch, &EncodeBatch::finished, &app, [&] {
            // Encoded once; every device gets the same files.
            for (DeviceJob *job : runner->jobs())
                static_cast<UploadJob *>(job)->setItems(batch->items());
            runner->start();
        });
    }
    // A stop signal: no new request goes out, the ones in flight end or time out, and the
    // report still comes, with every device that did not finish failed.
    if (catchStopSignals()) {
        auto *stopRequested = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(stopRequested, &QSocketNotifier::activated, &app, [&] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            if (terminal) {
                err << "interrupted: finishing the requests in flight\n";
                err.flush();
            }
            if (batch)
                batch->interrupt();
            runner->interrupt();
        });
    }
    if (o.verb != "upload")
        runner->start();
    else
        batch->start();
    return app.exec();
}
