// The device's audio file library: list, transcoding upload, plain upload, delete.
#include "files/filespage.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/listreply.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "files/batchupload.h"
#include "files/devicefilename.h"
#include "files/transcodejob.h"
#include "fleet/hosts.h"
#include "widgets/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QTextBrowser>

namespace
{

// TranscodeJob appends names directly to this text, so the closing slash is needed. The path is
// relative to the working directory.
const QString workFolder = QStringLiteral("./audiofile/");

} // namespace

FilesPage::FilesPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    ui.progressBar_upload->hide();
    ui.progressBar_upload->setValue(0);
    ui.label_updateinfo->hide();
    ui.label_71->hide();
    buildBatchUpload();
}

FilesPage::~FilesPage()
{
    stopUploads(); // no encoder may report to a page that is going away
}

// The request code decides how loud the answer is: fillFileList() announces success only for
// FileList, so this refresh stays quiet while the device has files. The boxes about missing files
// come with either code.
void FilesPage::flash_filelist()
{
    session->request()->postV1(session->url("user/listfile"), RequestCode::FileListSilent);
}

void FilesPage::on_pushButton_shuaxinfile_clicked()
{
    session->request()->postV1(session->url("user/listfile"), RequestCode::FileList);
}

void FilesPage::resetUploadPage()
{
    ui.label_updateinfo->hide();
    ui.progressBar_upload->hide();
    ui.pushButton_upload->setEnabled(true);
    ui.progressBar_upload->setValue(0);
}

// A non-empty result leaves the page in its busy state, with the upload button off, so the rest of
// the upload has to lead to resetUploadPage().
QString FilesPage::beginUpload()
{
    Ui::FilesPage &p = ui;
    p.textBrowser_uploadfiletext->clear();
    p.label_updateinfo->show();
    p.progressBar_upload->show();
    p.pushButton_upload->setEnabled(false);
    p.progressBar_upload->setValue(0);
    const QString path =
        Prompts::openFileName(QStringLiteral("Open File"), last_dir, QStringLiteral("*.mp3"));
    if (!isUploadableMp3(path)) {
        resetUploadPage();
        return QString();
    }
    return path;
}

void FilesPage::transcodeUpload(const QString &bitrate)
{
    ui.label_updateinfo->setText(QStringLiteral("准备开始编码"));
    const QString path = beginUpload();
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    last_dir = QFileInfo(path).absolutePath();
    for (int i = 0; i < ui.listWidget_filelist->count(); ++i) {
        // The last four characters go before comparing: "song.mp3" is looked up as "song". The
        // match is exact, so "Song" would not count, and it covers only the files listed at the
        // moment.
        if (ui.listWidget_filelist->item(i)->text() == name.left(name.size() - 4)) {
            resetUploadPage();
            Prompts::information(this, QStringLiteral("提示"),
                                 QStringLiteral("机器内已经有了这个音频文件"));
            return;
        }
    }
    auto *job = new TranscodeJob(path, bitrate, workFolder, this);
    QTextBrowser *log = ui.textBrowser_uploadfiletext;
    for (const QString &line : {QStringLiteral("isGBK"), job->encoderTarget(),
                                QStringLiteral("isUTF8"), job->encoderTarget()})
        log->append(line);

    // The pointer stays hidden until the upload ends: a failed encoding or transfer, the device's
    // reply and a change of device each bring the arrow back.
    window()->setCursor(Qt::BlankCursor);
    ui.progressBar_upload->setValue(5);
    ui.label_updateinfo->setText(QStringLiteral("开始文件编码处理稍等....."));

    // Listed and connected before start(), so that a job failing at once is already handled.
    upload_jobs.append(job);
    connect(job, &TranscodeJob::output, log, &QTextBrowser::append);
    connect(job, &TranscodeJob::encoded, this, [this, job](const QString &encoded) {
        upload_jobs.removeOne(job);
        // The job is still emitting, so it is deleted later. Its destructor calls stop(), which
        // removes unfinished output, but the job sets finished before it emits encoded, so the
        // file outlives it and is there to send.
        job->deleteLater();
        ui.label_updateinfo->setText(QStringLiteral("开始文件编码处理完成"));
        ui.progressBar_upload->setValue(50);
        uploadFile(encoded, true);
    });
    connect(job, &TranscodeJob::failed, this, [this, job] { transcodingFailed(job); });

    log->append(job->arguments().join('|'));
    job->start();
}

// Runs inside the job's own signal, hence deleteLater(). By then fail() has stopped the encoder
// and removed its output, so only the page is left to put right.
void FilesPage::transcodingFailed(TranscodeJob *job)
{
    upload_jobs.removeOne(job);
    job->deleteLater();
    ui.label_updateinfo->setText(QStringLiteral("开始文件编码处理完成"));
    ui.progressBar_upload->setValue(50);
    Prompts::information(this, QStringLiteral("提示"),
                         QStringLiteral("转码失败，文件不能正常编解码"));
    resetUploadPage();
    window()->setCursor(Qt::ArrowCursor);
}

// stop() cuts the encoder's signals first, so neither encoded nor failed can arrive and change the
// list during the loop. It then kills the process and waits up to 3000 ms for it, which blocks the
// window meanwhile. The batch queue is not touched.
void FilesPage::stopUploads()
{
    for (TranscodeJob *job : qAsConst(upload_jobs))
        job->stop();
    upload_jobs.clear();
}

// The callbacks look up session and the listed files when they are called, so the queue follows
// setSession() without being built again.
void FilesPage::buildBatchUpload()
{
    BatchUpload::Device device;
    device.uploadUrl = [this] { return session->url("user/uploadfile"); };
    device.name = [this] {
        FleetHost host;
        return hostFromBaseUrl(session->url(QString()), &host) ? host.display() : QString();
    };
    device.fileNames = [this] {
        QStringList names;
        for (int i = 0; i < ui.listWidget_filelist->count(); ++i)
            names << ui.listWidget_filelist->item(i)->text();
        return names;
    };
    batch_upload = new BatchUpload(ui, this, device, this);
    connect(batch_upload, &BatchUpload::finished, this, &FilesPage::flash_filelist);
}

void FilesPage::on_pushButton_upload_batch_clicked()
{
    batch_upload->chooseFiles();
}

void FilesPage::on_pushButton_upload_clicked()
{
    transcodeUpload(QStringLiteral("128"));
}

void FilesPage::on_pushButton_upload_2_clicked()
{
    transcodeUpload(QStringLiteral("64"));
}

void FilesPage::on_pushButton_upload_3_clicked()
{
    transcodeUpload(QStringLiteral("32"));
}

void FilesPage::on_pushButton_uploadsrc_clicked()
{
    const QString path = beginUpload();
    if (path.isEmpty())
        return;
    ui.label_updateinfo->setText(QStringLiteral("原件上传中..."));
    // There is no encoding half, so the bar starts where an encoded upload would be by now. The
    // encoded argument stays false: the path is the operator's own file, which removeEncoding()
    // must not delete.
    ui.progressBar_upload->setValue(50);
    uploadFile(path);
}

// Last step of both single-file uploads. The clean-up hangs on the request's destroyed signal
// without a receiver object, so it runs even when the page has gone first.
void FilesPage::uploadFile(const QString &path, bool encoded)
{
    QHTTP *client = session->request();
    // The encoding is the device's once sent (or refused): nothing of it stays here.
    if (encoded)
        connect(client, &QObject::destroyed, [path] { removeEncoding(path); });
    // Only the page's own upload moves its bar or gives the page back: one to the previous
    // device, still on its way, is no longer the page's.
    page_upload = client;
    connect(client, &QHTTP::uplodpros, this, [this, client](qint64 sent, qint64 total) {
        if (client == page_upload)
            uplodp(sent, total);
    });
    // A failed transfer gives the page and the pointer back (its box follows from error()).
    connect(client, &QHTTP::error, this, [this, client] {
        // setSession() clears page_upload and a newer upload replaces it, so an older request's
        // failure cannot reset a page that shows something else.
        if (client != page_upload)
            return;
        resetUploadPage();
        window()->setCursor(Qt::ArrowCursor);
    });
    client->uploadFile(session->url("user/uploadfile"), RequestCode::Upload, path);
}

void FilesPage::uplodp(qint64 a, qint64)
{
    ui.progressBar_upload->setValue(int(50 + a));
}

void FilesPage::on_pushButton_delfile_clicked()
{
    const QList<QListWidgetItem *> selected = ui.listWidget_filelist->selectedItems();
    if (selected.isEmpty())
        return;
    // The file is named as the device names it, from role 1001 set in addDeviceFile(), not by the
    // readable text. The list stays as it is until afterDelete() has it fetched again.
    session->request()->postFileName(session->url("user/deletefile"), RequestCode::DeleteFile,
                                     selected.first()->data(1001).toString());
}

void FilesPage::setSession(DeviceSession *s)
{
    // The previous device's files go; an upload still encoding would go to the new device.
    stopUploads();
    // The request itself is not cancelled here; its progress and errors just stop counting for the
    // page.
    page_upload = nullptr;
    ui.listWidget_filelist->clear();
    ui.textBrowser_uploadfiletext->clear();
    resetUploadPage();
    window()->setCursor(Qt::ArrowCursor);
    session = s;
}

void FilesPage::uploadUnanswered()
{
    resetUploadPage();
    window()->setCursor(Qt::ArrowCursor);
}

// Common end of answered uploads, refused ones included, and of deletions. The silent refresh then
// brings the list in line with the device.
void FilesPage::finishTransfer(const QString &message)
{
    resetUploadPage();
    window()->setCursor(Qt::ArrowCursor);
    Prompts::information(this, QStringLiteral("返回信息"), message);
    flash_filelist();
}

void FilesPage::afterUpload(const QJsonObject &o, int)
{
    // A reply that says the device refused the file is no success, whatever else it holds.
    if (deviceRefused(o))
        return finishTransfer(QStringLiteral("上传失败：") + o.value("info").toString());
    finishTransfer(o.value("filename").toString() + QStringLiteral(" 上传成功"));
}

void FilesPage::afterDelete(const QJsonObject &, int)
{
    finishTransfer(QStringLiteral(" 删除成功"));
}

// Two different cases: a reply without a list says nothing about the files, so the shown ones
// stay, while an empty list clears them. On false the box has been shown and the caller has to
// stop.
bool FilesPage::fileListUsable(const FileListReply &reply)
{
    if (!reply.hasList) {
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("没有音频文件1"));
        return false;
    }
    if (reply.files.isEmpty()) {
        // The device holds no file (its last one was deleted): none is listed.
        ui.listWidget_filelist->clear();
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("没有音频文件2"));
        return false;
    }
    return true;
}

QListWidgetItem *FilesPage::addDeviceFile(const FileEntry &file, const QIcon &icon)
{
    auto *item = new QListWidgetItem(icon, file.utf8name);
    item->setData(1001, file.base64name);
    ui.listWidget_filelist->addItem(item);
    return item;
}

// The items belong to the list widget: its next clear(), from a refresh or a change of device,
// deletes them, so the pointers must not be kept past that.
QList<QListWidgetItem *> FilesPage::pickerItems(const QJsonObject &o)
{
    const FileListReply reply = fileListOf(o);
    if (!fileListUsable(reply))
        return {};
    ui.listWidget_filelist->clear();
    const QIcon icon(QStringLiteral(":/quku.png"));
    QList<QListWidgetItem *> items;
    for (const FileEntry &file : reply.files)
        items << addDeviceFile(file, icon);
    return items;
}

void FilesPage::showFileList(const QJsonObject &o, int code)
{
    fillFileList(fileListOf(o), code);
}

// False leaves the page unchanged, so the reply can still go to showFileList(). A reply that reads
// well but holds no files gives true, as its box has been shown.
bool FilesPage::showFileListReply(const QByteArray &data, int code)
{
    const FileListReply reply = readFileList(data);
    if (!reply.read)
        return false;
    fillFileList(reply, code);
    return true;
}

void FilesPage::fillFileList(const FileListReply &reply, int code)
{
    // Checked before updates are switched off, so that this return cannot leave the list frozen.
    if (!fileListUsable(reply))
        return;
    QListWidget *list = ui.listWidget_filelist;
    list->setUpdatesEnabled(false); // one repaint for the whole list
    list->clear();
    const QIcon icon(QStringLiteral(":/quku.png"));
    for (const FileEntry &file : reply.files)
        addDeviceFile(file, icon);
    list->setUpdatesEnabled(true);
    if (code == RequestCode::FileList)
        Prompts::information(this, QStringLiteral("信息"), QStringLiteral("获取成功了"));
}
