#pragma once

#include "fleet/devicejob.h"

#include <QList>
#include <QObject>
#include <QStringList>

class TranscodeJob;

// The files of an upload made ready once for every device: encoded by the file page's
// encoder job (TranscodeJob: the same encoder, arguments and names as the window's three
// upload buttons), up to `parallel` at once, or taken as they are for "keep".
class EncodeBatch : public QObject
{
    Q_OBJECT
public:
    // bitrate "128", "64", "32" or "keep"; workFolder ends in "/".
    EncodeBatch(const QStringList &files, const QString &bitrate, const QString &workFolder,
                int parallel, QObject *parent = nullptr);
    void start();
    // Stops the encoders: files not yet encoded fail with "interrupted"; finished() follows.
    void interrupt();
    // One item per file, in the order given: the display name, what to send, or the error.
    QList<UploadItem> items() const { return ready; }

signals:
    void progress(const QString &text);
    void finished();

private:
    void launchMore();

    QStringList files;
    QString bitrate;
    QString workFolder;
    int parallel;
    QList<UploadItem> ready;
    int next = 0;
    int running = 0;
    QList<TranscodeJob *> encoders;
};

// The name a device lists for an uploaded file: its file name without the last four
// characters (".mp3"), as the file page compares names before an upload.
QString uploadDisplayName(const QString &path);
