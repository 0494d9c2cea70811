/*
 * Answers one simulated device's HTTP requests through handlers registered on an httplib server,
 * which log what came and reply with a queued canned reply, a list signature or the answer of the
 * device state. A request enters as a whole buffer on the caller's thread or as a socket on a
 * worker, and both ways end in the same handlers; needsSocket() tells the caller which way to
 * take. The log, canned replies, served lists and device state are shared between those threads
 * under one mutex. Pauses wait on a second mutex, so that stopping can cut them short while others
 * work.
 */
#include "httpfront.h"

#include "listsigning.h"
#include "requeststreams.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// Bounds what the log costs in memory: the bytes of a file part are kept up to this size, while
// its size and MD5 cover the whole upload.
constexpr qint64 keptBytes = 64 * 1024; // bytes of a part kept for the request log

std::string json(const QJsonValue &v)
{
    // A value that is neither array nor object comes out as "{}", since toObject() then gives an
    // empty object.
    const QByteArray b = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    return b.toStdString();
}

// File names arrive with '"', CR and LF percent-encoded (RFC 7578).
QString fileNameOf(const std::string &raw)
{
    QByteArray name = QByteArray::fromStdString(raw);
    // Other percent sequences stay as sent: a%20b%22.bin becomes a%20b".bin.
    name.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
    return QString::fromUtf8(name);
}

QJsonObject headersOf(const httplib::Request &req)
{
    QJsonObject out;
    // Names are lowered so that a reader of the log need not know the client's spelling. Of a
    // header sent twice the later one in the map replaces the earlier.
    for (const auto &h : req.headers)
        out.insert(QString::fromStdString(h.first).toLower(), QString::fromStdString(h.second));
    return out;
}

QJsonObject partRecord(const FormPart &p)
{
    QJsonObject o{{"name", p.name}, {"size", double(p.size)}};
    if (p.isFile) {
        o.insert("filename", p.filename);
        o.insert("md5", QString::fromLatin1(p.md5.toHex()));
    }
    // Above the limit a file part holds just its beginning, so the content is left out rather than
    // logged as if it were complete.
    if (p.size <= keptBytes) {
        // The text form loses bytes that are not valid UTF-8; the base64 form is exact.
        o.insert("value", QString::fromUtf8(p.bytes));
        o.insert("base64", QString::fromLatin1(p.bytes.toBase64()));
    }
    return o;
}

// With the charset named, the server library leaves replies uncompressed, as a device sends
// them; compressing every small reply cost the simulator most of its time under a fleet.
const char *const jsonType = "application/json; charset=utf-8";

} // namespace

HttpFront::HttpFront(DeviceState &s, StreamService &st, const QString &dir, WorkerPool &pool)
    : state(s), stream(st), storageDir(dir), workers(pool.queueForServer())
{
    using namespace httplib;
    // Taking a content reader makes the library pass the body on as it arrives, so a large upload
    // goes to disk and never sits whole in req.body. The GET handlers below have no body to read
    // and pass null.
    server.Post(R"(/user/.*)", [this](const Request &req, Response &res, const ContentReader &r) {
        serveDevice(req, res, &r);
    });
    server.Get(R"(/files/.*)",
               [this](const Request &req, Response &res) { serveDevice(req, res, nullptr); });
    server.Get(R"(/getvs/.*)",
               [this](const Request &req, Response &res) { serveDevice(req, res, nullptr); });
    server.Get(R"(/user/.*)",
               [this](const Request &req, Response &res) { serveDevice(req, res, nullptr); });

    server.Get("/sim/requests", [this](const Request &, Response &res) {
        std::lock_guard<std::mutex> lock(mutex);
        res.set_content(json(requests), jsonType);
    });
    server.Post("/sim/clear", [this](const Request &, Response &res) {
        std::lock_guard<std::mutex> lock(mutex);
        // The next request logged gets seq 1 again. The signing key, the reply delay, the device
        // state and the upload counter stay as they are.
        requests = QJsonArray();
        canned.clear();
        servedLists.clear();
        readPauseMs = 0;
        res.set_content("{}", jsonType);
    });
    // {"path": "/user/x", "body": text | "bodyBase64": b64, "status", "chunks", "chunkPauseMs",
    //  "delayMs", "times", "truncateTo"}: the next replies to that path.
    server.Post("/sim/canned", [this](const Request &req, Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        CannedReply c;
        c.status = o.value("status").toInt(200);
        c.body = o.contains("bodyBase64")
                     ? QByteArray::fromBase64(o.value("bodyBase64").toString().toLatin1())
                     : o.value("body").toString().toUtf8();
        // At least 1, because reply() divides the body by it.
        c.chunks = qMax(1, o.value("chunks").toInt(1));
        c.chunkPauseMs = qMax(0, o.value("chunkPauseMs").toInt(30));
        c.delayMs = o.value("delayMs").toInt();
        // At least 1, because serveDevice() counts down and removes the reply on reaching exactly
        // 0; starting from 0 it would go to -1 and stay in the queue.
        c.times = qMax(1, o.value("times").toInt(1));
        c.truncateTo = o.value("truncateTo").toInt(-1);
        c.headers = o.value("headers").toObject();
        std::lock_guard<std::mutex> lock(mutex);
        // Replies for one path form a queue: one with times 2 followed by one with times 1 serves
        // the first twice, then the second.
        canned[o.value("path").toString()].append(c);
        res.set_content("{}", jsonType);
    });
    // "?counts" leaves out the stream's bytes: a monitor asking every second must not copy
    // and encode the whole stream each time.
    server.Get("/sim/stream", [this](const Request &req, Response &res) {
        res.set_content(json(stream.snapshot(!req.has_param("counts"))), jsonType);
    });
    server.Post("/sim/stream", [this](const Request &req, Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // Returns once configure has run in the stream's own thread, so the settings are in force
        // when the client gets its answer. Called from that thread itself, this would deadlock.
        QMetaObject::invokeMethod(&stream, "configure", Qt::BlockingQueuedConnection,
                                  Q_ARG(QJsonObject, o));
        res.set_content("{}", jsonType);
    });
    server.Get("/sim/state", [this](const Request &, Response &res) {
        std::lock_guard<std::mutex> lock(mutex);
        res.set_content(json(state.snapshot()), jsonType);
    });
    server.Post("/sim/state", [this](const Request &req, Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        std::lock_guard<std::mutex> lock(mutex);
        state.load(o);
        // A key left out keeps its setting, so a client can change one without knowing the other.
        // An empty signingKey turns signing off.
        if (o.contains("readPauseMs"))
            readPauseMs = o.value("readPauseMs").toInt();
        if (o.contains("signingKey"))
            signingKey = o.value("signingKey").toString().toUtf8();
        res.set_content("{}", jsonType);
    });
}

bool HttpFront::bind(const QString &address, int port)
{
    if (!server.bind_to_port(address.toStdString(), port))
        return false;
    server.prepareForBursts();
    return true;
}

void HttpFront::Server::prepareForBursts()
{
    // The socket is listening already; on Linux a further listen() call just replaces the backlog
    // length.
    const socket_t sock = svr_sock_;
#ifdef TCP_DEFER_ACCEPT
    // The kernel then reports a connection when its first data is there, so the accepting thread
    // is not woken for one that has sent nothing yet.
    const int waitSeconds = int(keep_alive_timeout_sec_);
    ::setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &waitSeconds, sizeof waitSeconds);
#endif
    ::listen(sock, SOMAXCONN);
}

void HttpFront::setSigningKey(const QByteArray &privatePem)
{
    std::lock_guard<std::mutex> lock(mutex);
    signingKey = privatePem;
}

void HttpFront::Server::closeListening()
{
    // Swapping the descriptor out first means a second call finds INVALID_SOCKET and cannot close
    // a number the system has since given to something else.
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET)
        ::close(sock);
}

// One request a connection, as the program's own client sends them.
void HttpFront::Server::answer(httplib::Stream &stream)
{
    // Filled in by the library but not needed here: passing true already asks for the connection
    // to close after this request, and the callers see to the descriptor.
    bool closed = false;
    process_request(stream, true, closed, nullptr);
}

bool HttpFront::needsSocket(const std::string &target)
{
    // With a read pause set, any request goes to a worker, since pausing inside readParts() on the
    // event front's thread would hold up the other devices.
    if (readPauseMs > 0 || target.find('%') != std::string::npos)
        return true; // an encoded path is matched by the library's decoding, on the socket
    if (target.rfind("/sim/stream", 0) == 0)
        return true; // handled on the main thread, which the event front must not wait for
    // Canned replies are filed under the bare path, so "/user/x?a=1" is looked up as "/user/x".
    const QString path = QString::fromStdString(target.substr(0, target.find('?')));
    std::lock_guard<std::mutex> lock(mutex);
    const auto queue = canned.constFind(path);
    // A path found with an empty queue is ordinary: serveDevice() creates the entry on first use
    // and leaves it behind when the queue runs out.
    return queue != canned.constEnd() && !queue->isEmpty();
}

int HttpFront::answer(int fd, const std::string &request, std::string *reply)
{
    // The handlers run right here on the caller's thread. The reply delay is handed back as a
    // number instead of being slept, so the caller can go on with other connections.
    BufferedStream buffered(fd, request);
    server.answer(buffered);
    reply->swap(buffered.reply());
    return buffered.heldMs();
}

void HttpFront::answerOnSocket(int fd, std::string alreadyRead)
{
    // The descriptor belongs to the task from here on, which closes it after the reply; the caller
    // must have let go of it before. The task uses this front, so the front has to outlive it.
    workers->enqueue([this, fd, head = std::move(alreadyRead)] {
        SocketStream socket(fd, head);
        server.answer(socket);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    });
}

void HttpFront::stop()
{
    {
        // The flag is atomic, yet set under the lock: otherwise a thread in pause() could check
        // it, miss the notification and then sleep its full time.
        std::lock_guard<std::mutex> lock(stopMutex);
        stopping = true;
    }
    stopped.notify_all();
    // Comes after the wake-up, so that workers in pause() can finish their requests early instead
    // of holding up the shutdown.
    workers->shutdown();
    server.closeListening();
}

QList<FormPart> HttpFront::readParts(const httplib::Request &req,
                                     const httplib::ContentReader &reader)
{
    QList<FormPart> parts;
    std::unique_ptr<QFile> file;
    std::unique_ptr<QCryptographicHash> md5;
    // The library does not announce the end of a part, so a file is finished when the next part
    // begins or the body ends. It writes to parts.last() and must therefore run before the next
    // part is appended.
    auto finishFile = [&] {
        if (file) {
            parts.last().md5 = md5->result();
            file.reset();
        }
    };
    // Any other body becomes a single part without a name, held in memory; an empty body gives no
    // part.
    if (!req.is_multipart_form_data()) {
        FormPart body;
        reader([&](const char *data, size_t n) {
            body.bytes.append(data, int(n));
            return true;
        });
        body.size = body.bytes.size();
        if (body.size)
            parts.append(body);
        return parts;
    }
    reader(
        [&](const httplib::MultipartFormData &header) {
            finishFile();
            FormPart p;
            p.name = QString::fromStdString(header.name);
            p.filename = fileNameOf(header.filename);
            p.isFile = !header.filename.empty();
            if (p.isFile) {
                // Uploads can run on several workers at once; the counter under the lock gives
                // each its own file name, such as incoming-1 and incoming-2.
                std::lock_guard<std::mutex> lock(mutex);
                p.storedPath = QStringLiteral("%1/incoming-%2").arg(storageDir).arg(++uploads);
                file = std::make_unique<QFile>(p.storedPath);
                file->open(QIODevice::WriteOnly | QIODevice::Truncate);
                md5 = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
            }
            parts.append(p);
            return true;
        },
        [&](const char *data, size_t n) {
            FormPart &p = parts.last();
            p.size += qint64(n);
            if (file) {
                if (readPauseMs > 0)
                    pause(readPauseMs); // a slow device: the upload crawls but keeps moving
                file->write(data, qint64(n));
                md5->addData(data, int(n));
                // With 60000 bytes kept and 16384 arriving, 5536 are added to reach 65536; later
                // pieces add nothing here but still go to the file and the MD5.
                if (p.bytes.size() < keptBytes)
                    p.bytes.append(data, int(qMin<qint64>(qint64(n), keptBytes - p.bytes.size())));
            } else {
                // A plain field is kept whole whatever its size, because the device state reads
                // its value from here.
                p.bytes.append(data, int(n));
            }
            return true;
        });
    finishFile();
    return parts;
}

void HttpFront::record(const httplib::Request &req, const QList<FormPart> &parts)
{
    QJsonArray list;
    for (const FormPart &p : parts)
        list.append(partRecord(p));
    // The caller must hold the mutex. Numbers start at 1, as the size is read before the new entry
    // is added.
    requests.append(QJsonObject{{"seq", requests.size() + 1},
                                {"method", QString::fromStdString(req.method)},
                                {"path", QString::fromStdString(req.path)},
                                {"headers", headersOf(req)},
                                {"parts", list}});
}

void HttpFront::reply(httplib::Response &res, const CannedReply &r)
{
    res.status = r.status;
    for (auto it = r.headers.begin(); it != r.headers.end(); ++it)
        res.set_header(it.key().toStdString().c_str(), it.value().toString().toStdString());
    if (r.truncateTo >= 0) {
        // The library calls the provider after the handler has returned, when r is gone, so the
        // lambda shares ownership of a copy.
        const auto body = std::make_shared<QByteArray>(r.body);
        const size_t cut = size_t(r.truncateTo);
        res.set_content_provider(size_t(body->size()), "application/octet-stream",
                                 [body, cut](size_t offset, size_t, httplib::DataSink &sink) {
                                     // With a body of 100 bytes and truncateTo 40, the first call
                                     // sends 40 and the second, at offset 40, ends the connection
                                     // with 60 still announced.
                                     if (offset >= cut)
                                         return false; // drop the connection
                                     sink.write(body->constData() + offset, cut - offset);
                                     return true;
                                 });
        return;
    }
    if (r.chunks <= 1) {
        res.set_content(r.body.toStdString(), jsonType);
        return;
    }
    // The body in several pieces, with a pause between them.
    const auto body = std::make_shared<QByteArray>(r.body);
    const int pieces = r.chunks;
    const auto pause = std::chrono::milliseconds(r.chunkPauseMs);
    // Uncompressed: compression would hold the pieces back.
    res.set_chunked_content_provider(
        jsonType, [body, pieces, pause](size_t offset, httplib::DataSink &sink) {
            // Rounded up so the body fits in the pieces asked for: 10 bytes in 4 pieces go as 3,
            // 3, 3 and 1. A short body may need fewer: 5 bytes in 4 go as 2, 2 and 1.
            const size_t step = (size_t(body->size()) + pieces - 1) / size_t(pieces);
            // An empty body ends here at the first call.
            if (offset >= size_t(body->size())) {
                sink.done();
                return true;
            }
            const size_t n = std::min(step, size_t(body->size()) - offset);
            if (!sink.write(body->constData() + offset, n))
                return false; // the client has gone
            // The pause follows the last piece too, so the end of the body is told one pause after
            // it.
            std::this_thread::sleep_for(pause);
            return true;
        });
}

QByteArray HttpFront::signatureFor(const QString &listPath)
{
    if (signingKey.isEmpty())
        return QByteArray();
    // The caller must hold the mutex. Signing the bytes last served keeps list and signature
    // matching even when the list was canned; a list not served yet is asked of the device state,
    // whose paths have no leading slash.
    const QByteArray list = servedLists.contains(listPath) ? servedLists.value(listPath)
                                                           : state.handle(listPath.mid(1), {}).body;
    return signList(signingKey, list) + '\n';
}

void HttpFront::pause(int ms)
{
    // Must be called without the main mutex held, or other requests would wait as well. Once the
    // front is stopping it returns at once.
    std::unique_lock<std::mutex> lock(stopMutex);
    stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void HttpFront::serveDevice(const httplib::Request &req, httplib::Response &res,
                            const httplib::ContentReader *reader)
{
    FdStream *const came = FdStream::current();
    // Runs before the mutex is taken, because readParts() locks it for each file and a std::mutex
    // cannot be locked twice by one thread.
    const QList<FormPart> parts = reader ? readParts(req, *reader) : QList<FormPart>();
    // The request is still logged, but it uses up no canned reply and does not reach the device
    // state.
    if (came && came->senderWentAway()) { // before the body was in: the device keeps none of it
        {
            std::lock_guard<std::mutex> lock(mutex);
            record(req, parts);
        }
        removeStoredFiles(parts);
        res.status = 400;
        return;
    }
    const QString path = QString::fromStdString(req.path);
    CannedReply out;
    bool isCanned = false;
    {
        // Logging, choosing the reply and remembering the list happen under one lock, so the log's
        // order is the order in which replies were chosen.
        std::lock_guard<std::mutex> lock(mutex);
        record(req, parts);
        QList<CannedReply> &queue = canned[path];
        if (!queue.isEmpty()) {
            // Copied before the count goes down, as removing the entry would destroy it. With
            // times 2, the first request leaves 1 and the second removes it.
            out = queue.first();
            isCanned = true;
            if (--queue.first().times == 0)
                queue.removeFirst();
        } else if (path.startsWith("/getvs/") && path.endsWith(".sig")) {
            // Cuts off ".sig": "/getvs/a.sig" asks for the signature of "/getvs/a". An empty
            // result, as without a key, becomes a 404.
            out.body = signatureFor(path.chopped(4));
            out.status = out.body.isEmpty() ? 404 : 200;
        } else {
            const DeviceReply r = state.handle(path.mid(1), parts);
            out.status = r.status;
            out.body = r.body;
        }
        // Canned lists are remembered as well, so a signature asked for next covers what the
        // client really got.
        if (path.startsWith("/getvs/") && !path.endsWith(".sig"))
            servedLists.insert(path, out.body);
    }
    // Both delays add up: a canned 200 ms and a reply delay of 300 ms make 500 ms.
    if (isCanned && out.delayMs > 0)
        pause(out.delayMs);
    // A stream that accepts the hold delays the reply itself; otherwise this thread has to wait.
    if (replyDelayMs > 0 && !(came && came->holdReply(replyDelayMs)))
        pause(replyDelayMs);
    reply(res, out);
    removeStoredFiles(parts); // kept by the device only when it took the upload
}

void HttpFront::removeStoredFiles(const QList<FormPart> &parts)
{
    // A path with no file left is no error: remove() just returns false.
    for (const FormPart &p : parts)
        if (p.isFile)
            QFile::remove(p.storedPath);
}
