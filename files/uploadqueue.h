#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QHTTP;
class TranscodeJob;

// A batch of files for the device: each is re-encoded (unless its bitrate is empty) and then
// uploaded, one encoding while the previous file uploads, never more than one of each. A file
// that fails is marked with the reason and the queue moves on; any file can be cancelled.
// finished() follows once nothing is left to do.
class UploadQueue : public QObject
{
    Q_OBJECT
public:
    enum class State { Waiting, Encoding, Encoded, Uploading, Done, Skipped, Failed, Cancelled };
    struct Entry {
        QString path;
        QString bitrate; // "128", "64", "32"; empty: uploaded as it is
        State state = State::Waiting;
        int percent = 0;
        QString reason;  // why it was skipped or failed
        QString encoded; // the file that is uploaded
        // The device it was queued for: it goes there whatever the window shows later.
        QString url;
        QString device;
        QStringList deviceNames;
    };

    explicit UploadQueue(const QString &workFolder, QObject *parent = nullptr);
    ~UploadQueue() override;

    // Where the files added next are uploaded (the device's user/uploadfile), how the device
    // is named in the queue, and the names the device has.
    void setUploadUrl(const QString &url, const QString &device = QString())
    {
        uploadUrl = url;
        deviceLabel = device;
    }
    void setDeviceNames(const QStringList &names) { deviceNames = names; }
    int add(const QString &path, const QString &bitrate); // the new row
    void cancel(int row);
    void cancelAll();

    int size() const { return entries.size(); }
    const Entry &entry(int row) const { return entries.at(row); }
    static bool isFinal(State s);
    // "等待", "编码中", "等待上传", "上传中 42%", "完成", "跳过：...", "失败：...", "已取消"
    static QString stateText(const Entry &e);

signals:
    void added(int row);
    void changed(int row);
    void finished();

private:
    void pump();
    void pumpSoon();
    void prepare(int row);
    void startEncoding(int row);
    void startUpload(int row);
    void uploadEnded(const QByteArray &body);
    void end(int row, State state, const QString &reason = QString());
    // Removes what a row encoded and no upload will send any more.
    static void dropEncoding(const Entry &e);
    void stop(int row);
    int firstIn(State s) const;
    QString skipReason(int row) const;

    QString workFolder;
    QString uploadUrl;
    QString deviceLabel;
    QStringList deviceNames;
    QList<Entry> entries;
    int encodingRow = -1;
    TranscodeJob *job = nullptr;
    int uploadingRow = -1;
    QHTTP *client = nullptr;
    bool busy = false; // a run has started and not yet reported finished()
};
