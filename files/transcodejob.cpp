#include "files/transcodejob.h"

#include "deviceapi/logging.h"
#include "files/devicefilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TranscodeJob::TranscodeJob(const QString &source, const QString &rate, const QString &folder,
                           QObject *parent)
    : QObject(parent), sourcePath(source), bitrate(rate), workFolder(folder),
      encName(encodeDeviceName(QFileInfo(source).fileName())), encPath(folder + encName)
{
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
    // Whatever lies at the target is from an earlier run; only this run's output counts.
    QFile::remove(encPath);
    process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyRead, this, &TranscodeJob::drain);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &TranscodeJob::ended);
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
    if (!process)
        return;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(3000);
    process->deleteLater();
    process = nullptr;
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
    if (QFileInfo(encPath).size() <= 0)
        return fail(QStringLiteral("no output"));
    // The encoding just made replaces an older file of the same name.
    const QString final = workFolder + decodeDeviceName(encName);
    QFile::remove(final);
    if (!QFile::rename(encPath, final))
        return fail(QStringLiteral("cannot move the output to ") + final);
    stop();
    emit encoded(final);
}
