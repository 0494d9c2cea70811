/*
 * Takes files one by one through encoding and uploading, with one slot for each: encodingRow with
 * job, and uploadingRow with client. pump() fills the free slots from the lowest suitable row, and
 * the signals of the job or the request free a slot, set the row's new state and schedule the next
 * pump(). Rows are only ever appended, so a row number held by a slot or a caller stays valid. A
 * slot is freed before the row's change is announced, so that a receiver of changed() finds the
 * two in step.
 */
#include "files/uploadqueue.h"

#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "files/devicefilename.h"
#include "files/transcodejob.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace
{

QString fileRefusalText(const QJsonObject &device)
{
    // A missing "info", or one that is not text, reads as empty and gives the general wording.
    const QString info = device.value("info").toString();
    return info.isEmpty() ? QStringLiteral("设备拒绝了这个文件") : info;
}

} // namespace

UploadQueue::UploadQueue(const QString &folder, QObject *parent)
    : QObject(parent), workFolder(folder)
{
}

UploadQueue::~UploadQueue()
{
    if (job)
        job->stop();
    // Only encodings still waiting for their upload are dropped here. The one being uploaded goes
    // with its request, a child of this queue, through the destroyed() connection made in
    // startUpload().
    for (const Entry &e : qAsConst(entries))
        if (e.state == State::Encoded)
            dropEncoding(e);
}

void UploadQueue::dropEncoding(const Entry &e)
{
    // For a row without a bitrate `encoded` is the user's own file, which must never be removed.
    if (!e.encoded.isEmpty() && e.encoded != e.path)
        removeEncoding(e.encoded);
}

int UploadQueue::add(const QString &path, const QString &bitrate)
{
    Entry e;
    e.path = path;
    e.bitrate = bitrate;
    // The target is copied into the row, so a later setUploadUrl() or setDeviceNames() does not
    // redirect files already queued.
    e.url = uploadUrl;
    e.device = deviceLabel;
    e.deviceNames = deviceNames;
    entries.append(e);
    const int row = entries.size() - 1;
    // Announced before pump(), which may already emit changed() for this row. If the file is
    // skipped at once, finished() can even come before add() returns.
    emit added(row);
    busy = true;
    pump();
    return row;
}

bool UploadQueue::isFinal(State s)
{
    return s == State::Done || s == State::Skipped || s == State::Failed || s == State::Cancelled;
}

QString UploadQueue::stateText(const Entry &e)
{
    switch (e.state) {
    case State::Waiting:
        return QStringLiteral("等待");
    case State::Encoding:
        return QStringLiteral("编码中");
    case State::Encoded:
        return QStringLiteral("等待上传");
    case State::Uploading:
        return QStringLiteral("上传中 %1%").arg(e.percent);
    case State::Done:
        return QStringLiteral("完成");
    case State::Skipped:
        return QStringLiteral("跳过：") + e.reason;
    case State::Failed:
        return QStringLiteral("失败：") + e.reason;
    case State::Cancelled:
        return QStringLiteral("已取消");
    }
    return QString();
}

int UploadQueue::firstIn(State s) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].state == s)
            return i;
    return -1;
}

// Uploads whatever is encoded while the next file is encoded; the encoder runs ahead by one
// file at most.
void UploadQueue::pump()
{
    // One step can make the next possible, so the loop runs until a pass starts nothing. With row
    // 0 without a bitrate and row 1 at "128", the first pass marks row 0 Encoded, the second
    // uploads it and starts encoding row 1, and the third changes nothing.
    for (bool moved = true; moved;) {
        moved = false;
        if (uploadingRow < 0 && firstIn(State::Encoded) >= 0) {
            startUpload(firstIn(State::Encoded));
            moved = true;
        }
        if (encodingRow < 0 && firstIn(State::Encoded) < 0 && firstIn(State::Waiting) >= 0) {
            prepare(firstIn(State::Waiting));
            moved = true;
        }
    }
    // No test for Waiting rows is needed: with both slots free and nothing encoded, the loop above
    // would have taken one. `busy` keeps a later cancel() of an ended row from reporting
    // finished() again.
    if (busy && encodingRow < 0 && uploadingRow < 0 && firstIn(State::Encoded) < 0) {
        busy = false;
        emit finished();
    }
}

// The next file is started from the event loop once one ends: a file that fails inside its
// own start (no route, no descriptor) would otherwise start the next inside it, a stack level
// a file.
void UploadQueue::pumpSoon()
{
    QTimer::singleShot(0, this, &UploadQueue::pump);
}

// Evaluated when the row's turn comes, not when it is added, so it sees what became of the rows
// before it. An empty result means the file may go on.
QString UploadQueue::skipReason(int row) const
{
    if (entries[row].url.isEmpty())
        return QStringLiteral("尚未设置设备");
    const QString name = QFileInfo(entries[row].path).fileName();
    if (!name.endsWith(QLatin1String("mp3"), Qt::CaseInsensitive))
        return QStringLiteral("不是MP3文件");
    if (!isUploadableMp3(name))
        return QStringLiteral("文件名太短");
    // The device keeps a file under its name without the extension.
    const QString stem = name.left(name.size() - 4);
    if (entries[row].deviceNames.contains(stem))
        return QStringLiteral("机器内已经有了这个音频文件");
    for (int i = 0; i < entries.size(); ++i) {
        const State s = entries[i].state;
        // Waiting, skipped, failed and cancelled rows do not hold a name: of two waiting namesakes
        // the first goes on and the second is skipped, while a failed file can be queued again.
        // Done counts because deviceNames dates from add() and does not show what this queue has
        // uploaded since.
        const bool taken = s == State::Encoding || s == State::Encoded || s == State::Uploading ||
                           s == State::Done;
        if (i != row && taken && entries[i].url == entries[row].url &&
            QFileInfo(entries[i].path).fileName().chopped(4) == stem)
            return QStringLiteral("同名文件已在队列中");
    }
    return QString();
}

void UploadQueue::prepare(int row)
{
    // The early ends below need no pumpSoon(): the encoder slot was not taken, and the loop in
    // pump() goes on to the next row.
    const QString reason = skipReason(row);
    if (!reason.isEmpty())
        return end(row, State::Skipped, reason);
    if (!QFileInfo(entries[row].path).isReadable())
        return end(row, State::Failed, QStringLiteral("文件无法读取"));
    if (!entries[row].bitrate.isEmpty())
        return startEncoding(row);
    entries[row].encoded = entries[row].path;
    entries[row].state = State::Encoded;
    emit changed(row);
}

void UploadQueue::startEncoding(int row)
{
    QDir().mkpath(workFolder);
    // The slot and both connections must be in place before start(), since the handlers find their
    // row through encodingRow and a failure may be reported from inside start().
    encodingRow = row;
    job = new TranscodeJob(entries[row].path, entries[row].bitrate, workFolder, this);
    connect(job, &TranscodeJob::encoded, this, [this](const QString &path) {
        const int row = encodingRow;
        // The job is still emitting this signal, so it can only be deleted later.
        job->deleteLater();
        job = nullptr;
        encodingRow = -1;
        entries[row].encoded = path;
        entries[row].state = State::Encoded;
        emit changed(row);
        pumpSoon();
    });
    connect(job, &TranscodeJob::failed, this, [this](const QString &why) {
        const int row = encodingRow;
        job->deleteLater();
        job = nullptr;
        encodingRow = -1;
        end(row, State::Failed, QStringLiteral("转码失败（%1）").arg(why));
        pumpSoon();
    });
    // Set before start(), or a failure reported inside it would be overwritten with Encoding.
    entries[row].state = State::Encoding;
    emit changed(row);
    job->start();
}

void UploadQueue::startUpload(int row)
{
    uploadingRow = row;
    entries[row].state = State::Uploading;
    entries[row].percent = 0;
    emit changed(row);
    auto *c = new QHTTP(this);
    // Marks the current request. The handlers below compare against it, so a signal from a request
    // already given up or ended cannot touch the row that uploads now.
    client = c;
    // The encoding is the device's once sent, refused or cut short: nothing of it stays here.
    if (entries[row].encoded != entries[row].path)
        connect(c, &QObject::destroyed,
                [encoded = entries[row].encoded] { removeEncoding(encoded); });
    connect(c, &QHTTP::uplodpros, this, [this, c](qint64 percent, qint64) {
        if (c != client)
            return;
        entries[uploadingRow].percent = int(percent);
        emit changed(uploadingRow);
    });
    connect(c, &QHTTP::error, this, [this, c](QNetworkReply::NetworkError er, int) {
        if (c != client)
            return;
        qCDebug(lcDevice) << "batch upload of" << entries[uploadingRow].path << "failed:" << er;
        client = nullptr;
        // Frees the slot and keeps the row number for end().
        const int row = std::exchange(uploadingRow, -1);
        end(row, State::Failed, QStringLiteral("无法访问 网络设备"));
        pumpSoon();
    });
    connect(c, QOverload<QByteArray, int>::of(&QHTTP::over), this,
            [this, c](const QByteArray &body, int) {
                if (c == client)
                    uploadEnded(body);
            });
    c->uploadFile(entries[row].url, RequestCode::Upload, entries[row].encoded);
}

void UploadQueue::uploadEnded(const QByteArray &body)
{
    client = nullptr;
    const int row = std::exchange(uploadingRow, -1);
    const QJsonObject reply = QHTTP::parseReply(body);
    switch (deviceAnswer(reply)) {
    case DeviceAnswer::Unreadable:
        end(row, State::Failed, QStringLiteral("设备的回复无法读取"));
        break;
    case DeviceAnswer::Refused:
        end(row, State::Failed, fileRefusalText(reply.value("obj").toObject()));
        break;
    case DeviceAnswer::Accepted:
        end(row, State::Done);
        break;
    }
    pumpSoon();
}

// Leaves the slots alone: a caller whose row holds one must clear it first.
void UploadQueue::end(int row, State state, const QString &reason)
{
    entries[row].state = state;
    entries[row].reason = reason;
    emit changed(row);
}

// Ends a row's work without moving the queue on.
void UploadQueue::stop(int row)
{
    if (isFinal(entries[row].state))
        return;
    if (row == encodingRow) {
        // Disconnected first: a signal arriving after encodingRow is -1 would make the handlers
        // index the list with -1.
        job->disconnect(this);
        job->stop();
        job->deleteLater();
        job = nullptr;
        encodingRow = -1;
    } else if (entries[row].state == State::Encoded) {
        dropEncoding(entries[row]);
    } else if (row == uploadingRow) {
        // Deleting the request closes its connection: the device never gets the whole file.
        client->disconnect(this);
        // disconnect(this) cuts only the connections to the queue. The destroyed() one stays, so
        // deleting the request also removes the encoding.
        client->deleteLater();
        client = nullptr;
        uploadingRow = -1;
    }
    end(row, State::Cancelled);
}

void UploadQueue::cancel(int row)
{
    stop(row);
    // Gives the freed slot to the next row at once, or reports finished() if this was the last.
    pump();
}

void UploadQueue::cancelAll()
{
    // The waiting rows first, so that no new work starts while the running ones stop.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].state == State::Waiting || entries[i].state == State::Encoded)
            stop(i);
    // Only the encoding and the uploading row are left to stop; stop() passes over rows that have
    // ended.
    for (int i = 0; i < entries.size(); ++i)
        stop(i);
    pump();
}
