/*
 * Turns the chosen files into upload items, one slot per file in the order given. launchMore()
 * does all the scheduling: start(), each encoder's end and interrupt() post it to the event loop,
 * and it fills the free encoder places or emits finished(). The index next doubles as the state:
 * below the file count work remains, at the count nothing is left to launch, one past it
 * finished() has been emitted.
 */
#include "fleet/encodebatch.h"

#include "files/transcodejob.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

// Cuts four characters whatever they are: "bell.mp3" has 8, so 4 stay and give "bell".
QString uploadDisplayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(name.size() - 4);
}

// At least one encoder is allowed, since with parallel at 0 launchMore() would launch nothing and
// finished() would never come.
EncodeBatch::EncodeBatch(const QStringList &f, const QString &rate, const QString &folder, int p,
                         QObject *parent)
    : QObject(parent), files(f), bitrate(rate), workFolder(folder), parallel(qMax(1, p))
{
    for (const QString &file : files)
        ready << UploadItem{uploadDisplayName(file), QString(), QString()};
}

void EncodeBatch::start()
{
    // Posted, not called: with "keep" or an empty list launchMore() finishes in a single pass,
    // which would emit finished() inside start().
    QTimer::singleShot(0, this, &EncodeBatch::launchMore);
}

void EncodeBatch::interrupt()
{
    if (next > files.size())
        return; // already finished
    for (TranscodeJob *job : qAsConst(encoders)) {
        job->stop(); // its partial output goes with it
        job->deleteLater();
    }
    encoders.clear();
    running = 0;
    for (int i = 0; i < ready.size(); ++i)
        if (ready[i].path.isEmpty() && ready[i].error.isEmpty())
            ready[i].error = QStringLiteral("interrupted");
    // Skips the files not yet launched and, with running at 0, meets the finishing condition in
    // launchMore().
    next = files.size();
    QTimer::singleShot(0, this, &EncodeBatch::launchMore);
}

void EncodeBatch::launchMore()
{
    while (running < parallel && next < files.size()) {
        // The handlers below capture this index, so a result lands in its own slot whichever
        // encoder ends first.
        const int i = next++;
        if (bitrate == QLatin1String("keep")) {
            ready[i].path = files[i];
            continue;
        }
        // A folder per file: two files of the same name from different folders stay apart.
        const QString folder = workFolder + QString::number(i) + '/';
        QDir().mkpath(folder);
        auto *job = new TranscodeJob(files[i], bitrate, folder, this);
        encoders << job;
        ++running;
        emit progress(QStringLiteral("encoding %1 at %2 kbit/s").arg(files[i], bitrate));
        connect(job, &TranscodeJob::encoded, this, [this, job, i](const QString &path) {
            ready[i].path = path;
            encoders.removeOne(job);
            --running;
            job->deleteLater();
            QTimer::singleShot(0, this, &EncodeBatch::launchMore);
        });
        connect(job, &TranscodeJob::failed, this, [this, job, i] {
            ready[i].error = QStringLiteral("encoding failed");
            encoders.removeOne(job);
            --running;
            job->deleteLater();
            QTimer::singleShot(0, this, &EncodeBatch::launchMore);
        });
        job->start();
    }
    if (running == 0 && next == files.size()) {
        // Moves past the count so that a launchMore() still queued cannot emit finished() twice.
        next = files.size() + 1;
        emit finished();
    }
}
