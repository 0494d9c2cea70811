#pragma once

#include "ui_filespage.h"

#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

class BatchUpload;
class DeviceSession;
class QHTTP;
struct FileEntry;
struct FileListReply;
class QListWidgetItem;
class TranscodeJob;

// Page 7: the device's audio files, the uploads (one file at a time, encoded or as it is) and
// the batch queue.
class FilesPage : public QWidget
{
    Q_OBJECT
public:
    explicit FilesPage(QWidget *parent = nullptr);
    ~FilesPage() override;
    // Another device: the previous one's files go, and so does an upload not yet sent.
    void setSession(DeviceSession *s);

    // The folder the next file dialog opens in: where the last upload came from.
    const QString &lastDir() const { return last_dir; }
    // Transcoding uploads still encoding.
    const QList<TranscodeJob *> &encodingJobs() const { return upload_jobs; }
    BatchUpload *batchUpload() const { return batch_upload; }

    // Reply effects.
    void showFileList(const QJsonObject &o, int code);
    // The long list, read straight from the reply; false when it is not a JSON object that
    // reader takes, and the general reading goes on.
    bool showFileListReply(const QByteArray &data, int code);
    void afterUpload(const QJsonObject &o, int code);
    void afterDelete(const QJsonObject &o, int code);
    // An upload whose reply could not be read: the page is given back (the box says why).
    void uploadUnanswered();
    // Fills the list from a reply for the task page's file picker; the items to offer there,
    // none when the device has no files.
    QList<QListWidgetItem *> pickerItems(const QJsonObject &o);

public slots:
    void flash_filelist();
    void on_pushButton_shuaxinfile_clicked();
    void on_pushButton_upload_clicked();
    void on_pushButton_upload_2_clicked();
    void on_pushButton_upload_3_clicked();
    void on_pushButton_uploadsrc_clicked();
    void on_pushButton_delfile_clicked();
    void on_pushButton_upload_batch_clicked();
    void uplodp(qint64 a, qint64 b);

private:
    void transcodeUpload(const QString &bitrate);
    QString beginUpload(); // the chosen file, or "" after resetting the page
    void resetUploadPage();
    void uploadFile(const QString &path, bool encoded = false);
    void transcodingFailed(TranscodeJob *job);
    void stopUploads();
    void buildBatchUpload();
    void finishTransfer(const QString &message);
    bool fileListUsable(const FileListReply &reply);
    QListWidgetItem *addDeviceFile(const FileEntry &file, const QIcon &icon);
    void fillFileList(const FileListReply &reply, int code);

    Ui::FilesPage ui;
    DeviceSession *session = nullptr;
    QString last_dir = QStringLiteral("./");
    QList<TranscodeJob *> upload_jobs;
    QPointer<QHTTP> page_upload; // the upload the page shows, to the device it shows
    BatchUpload *batch_upload = nullptr;
};
