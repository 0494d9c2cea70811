#include "files/transcodejob.h"

#include "deviceapi/logging.h"
#include "files/devicefilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TranscodeJob::TranscodeJob(const QString &source, const QString &rate, const QString &folder,
                           QObject *parent)
    : QObject(parent), sourcePath(source), bitrate(rate), workFolder(folder),
      encName(encodeDeviceName(QFileInfo(source).fileName()))
{
    QDir().mkpath(workFolder);
    QTemporaryDir own(workFolder + QStringLiteral("enc-XXXXXX"));
    own.setAutoRemove(false);
    // The folder's name is made from the work folder as given, so that it reads as the work
    // folder does ("./audiofile/enc-..../").
    jobFolder = own.isValid() ? workFolder + QFileInfo(own.path()).fileName() + '/' : workFolder;
    // The device-safe name is a third longer than the file's own: a long name would not fit
    // a file system's 255 bytes, so such a one is encoded under a short name (the job's folder
    // is its own, so the name is free).
    encPath = jobFolder + (encName.size() <= 255 ? encName : QStringLiteral("encoding.mp3"));
}

TranscodeJob::~TranscodeJob()
{
    stop();
}

QStringList TranscodeJob::arguments() const
{
    return encoderArguments(sourcePath, bitrate, encPath);
}

bool TranscodeJob::running() const
{
    return process != nullptr;
}

void TranscodeJob::start()
{
    process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyRead, this, &TranscodeJob::drain);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &TranscodeJob::ended);
    // A process that never started emits no finished(), so this case needs its own handler. A
    // crash does emit it and is left to ended().
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            fail(QStringLiteral("encoder did not start"));
    });
    process->start(encoderProgram(), arguments(), QIODevice::ReadWrite);
}

void TranscodeJob::drain()
{
    const QByteArray out = process->readAll();
    const int nul = out.indexOf('\0');
    if (!out.isEmpty())
        emit output(QString::fromLatin1(nul < 0 ? out : out.left(nul)));
}

void TranscodeJob::stop()
{
    if (process) {
        // Disconnected first, so that killing the encoder does not call ended() and report a
        // failure. The wait, at most three seconds, lets it release its output before removal.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(3000);
        process->deleteLater();
        process = nullptr;
    }
    if (!finished)
        removeOutput();
}

void removeEncoding(const QString &encodedPath)
{
    QFile::remove(encodedPath);
    QDir().rmdir(QFileInfo(encodedPath).absolutePath()); // only an empty folder goes
}

void TranscodeJob::removeOutput()
{
    // In the shared work folder only this job's own file may go.
    if (jobFolder != workFolder)
        QDir(jobFolder).removeRecursively();
    else
        QFile::remove(encPath);
}

void TranscodeJob::fail(const QString &why)
{
    qCDebug(lcDevice).noquote() << "encoding of" << sourcePath << "failed:" << why;
    stop();
    emit failed(why);
}

void TranscodeJob::ended(int exitCode, QProcess::ExitStatus status)
{
    drain();
    if (status != QProcess::NormalExit || exitCode != 0)
        return fail(QStringLiteral("exit code %1, status %2").arg(exitCode).arg(status));
    // A missing file also has size 0.
    if (QFileInfo(encPath).size() <= 0)
        return fail(QStringLiteral("no output"));
    // Nothing else writes to this job's folder: the name is free.
    const QString final = jobFolder + decodeDeviceName(encName);
    if (!QFile::rename(encPath, final))
        return fail(QStringLiteral("cannot move the output to ") + final);
    // Must be set before stop(), which would otherwise delete the file just handed over.
    finished = true;
    stop();
    emit encoded(final);
}
