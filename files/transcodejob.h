#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// One transcoding upload's encoding: the chosen file is re-encoded by the external encoder under
// its device-safe name, then moved to its plain name (the name the device lists). Each job
// works in a folder of its own inside the work folder, so that two encodings of files of one
// name never share an output; what it leaves on failure or when stopped is removed. The job
// owns its names, its folder and its encoder process; it ends with encoded() or failed(),
// once, and is then done.
class TranscodeJob : public QObject
{
    Q_OBJECT
public:
    TranscodeJob(const QString &source, const QString &bitrate, const QString &workFolder,
                 QObject *parent = nullptr);
    ~TranscodeJob() override;

    QString source() const { return sourcePath; }
    QString encodedName() const { return encName; }   // Base64 name + ".mp3", "/" as "@"
    QString encoderTarget() const { return encPath; } // inside the job's own folder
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
    void removeOutput();

    QString sourcePath;
    QString bitrate;
    QString workFolder;
    QString jobFolder; // ends in "/"
    QString encName;
    QString encPath;
    QProcess *process = nullptr;
    bool finished = false; // encoded: the output is the caller's now
};

// Removes an encoding a job handed over (once the upload no longer needs it), and its job's
// folder with it when nothing else is left there.
void removeEncoding(const QString &encodedPath);
