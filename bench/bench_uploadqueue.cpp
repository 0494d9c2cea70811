// A batch upload of N files of S seconds each (default 100 of 30 s) through the upload queue,
// against encoding and uploading them one after another with the lame program and a plain HTTP
// client, both to the device simulator in the same run. The queue encodes the next file while
// the previous one uploads, so its time should be the encoding alone.
//   bench_uploadqueue [files] [seconds]
#include "files/devicefilename.h"
#include "files/uploadqueue.h"
#include "support/simprocess.h"
#include "support/tonefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace
{

// Both runs post here. The host must stay the address main() gives its SimProcess.
const QString uploadUrl = "http://127.0.0.174:12080/user/uploadfile";

// Sends the file as one multipart form field and blocks in a local event loop until the reply
// finishes. True means only that Qt reported no error; the reply's body is not read.
bool plainUpload(QNetworkAccessManager &nam, const QString &path)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // setBodyDevice() does not take ownership, so the file is made a child of the multipart and
    // stays open as long as the post reads from it.
    auto *file = new QFile(path, multipart);
    file->open(QIODevice::ReadOnly);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"file\"; filename=\"" + QFileInfo(path).fileName().toUtf8() +
                       '"');
    part.setBodyDevice(file);
    multipart->append(part);
    QNetworkReply *reply = nam.post(QNetworkRequest(QUrl(uploadUrl)), multipart);
    // The multipart must outlive the transfer, so the reply owns it; deleting the reply frees the
    // multipart and the file too.
    multipart->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // This only schedules the deletion, so the error can still be read below.
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError;
}

// Returns the seconds for the whole list. A failed file is reported and skipped, yet its time
// still counts. The name is appended to out directly, so out must end in a slash.
double oneByOne(const QStringList &sources, const QString &out)
{
    QNetworkAccessManager nam;
    QElapsedTimer t;
    t.start();
    for (const QString &source : sources) {
        const QString target = out + QFileInfo(source).fileName();
        QProcess lame;
        lame.start(encoderProgram(), encoderArguments(source, "128", target));
        // The order matters: the upload runs only once the encoder has ended within 120 s with
        // exit code 0.
        if (!lame.waitForFinished(120000) || lame.exitCode() != 0 || !plainUpload(nam, target))
            QTextStream(stderr) << "one by one: " << source << " failed\n";
    }
    return t.elapsed() / 1000.0;
}

// The clock starts before the first add(), so work done while adding is counted, and is read
// before the states are checked.
double throughQueue(const QStringList &sources, const QString &out)
{
    UploadQueue queue(out);
    queue.setUploadUrl(uploadUrl);
    QEventLoop loop;
    QObject::connect(&queue, &UploadQueue::finished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    for (const QString &source : sources)
        queue.add(source, "128");
    loop.exec();
    const double seconds = t.elapsed() / 1000.0;
    // The finished signal does not tell success, so each entry is checked.
    for (int i = 0; i < queue.size(); ++i)
        if (queue.entry(i).state != UploadQueue::State::Done)
            QTextStream(stderr) << "queue: " << UploadQueue::stateText(queue.entry(i)) << '\n';
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1, "100").toInt();
    const int seconds = app.arguments().value(2, "30").toInt();
    SimProcess sim("127.0.0.174");
    QTemporaryDir dir;
    if (!sim.started() || !makeToneMp3(dir.filePath("source.mp3"), seconds))
        return 1;
    QDir(dir.path()).mkpath("in");
    QStringList sources;
    for (int i = 0; i < count; ++i) {
        // Padded to three digits, 7 gives song-007.mp3. Distinct names keep the encoded outputs
        // apart.
        sources << dir.filePath(QStringLiteral("in/song-%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(dir.filePath("source.mp3"), sources.last());
    }
    const QString plainOut = dir.filePath("plain/"), queueOut = dir.filePath("queue/");
    QDir().mkpath(plainOut);
    const double plain = oneByOne(sources, plainOut);
    // Empties the simulator's file list so the second run does not start with the first one's
    // uploads.
    sim.setState({{"files", QJsonArray()}});
    const double queued = throughQueue(sources, queueOut);
    // Below 1 the queue was faster; 42 s against 40 s gives 1.050. The goal is only printed and
    // does not affect the exit code.
    std::printf("%d files of %d s: queue %.2f s, lame + plain HTTP one by one %.2f s, ratio %.3f "
                "(goal <= 1.05)\n",
                count, seconds, queued, plain, queued / plain);
    return 0;
}
