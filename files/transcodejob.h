#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// One transcoding upload's encoding: the chosen file is re-encoded by the external encoder into
// the work folder under its device-safe name, then moved to its plain name. The job owns its
// names and its encoder process; it ends with encoded() or failed(), once, and is then done.
class TranscodeJob : public QObject
{
    Q_OBJECT
public:
    TranscodeJob(const QString &source, const QString &bitrate, const QString &workFolder,
                 QObject *parent = nullptr);
    ~TranscodeJob() override;

    QString source() const { return sourcePath; }
    QString encodedName() const { return encName; } // Base64 name + ".mp3", "/" as "@"
    QString encoderTarget() const { return encPath; }
    QStringList arguments() const;
    bool running() const;

    void start();
    // Stops a running encoder without reporting anything.
    void stop();

signals:
    void output(QString text); // what the encoder wrote, as text up to the first NUL
    void encoded(QString path);
    void failed(QString reason);

private:
    void drain();
    void ended(int exitCode, QProcess::ExitStatus status);
    void fail(const QString &why);

    QString sourcePath;
    QString bitrate;
    QString workFolder;
    QString encName;
    QString encPath;
    QProcess *process = nullptr;
};
