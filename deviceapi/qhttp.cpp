#include "deviceapi/qhttp.h"

#include "deviceapi/formdata.h"
#include "deviceapi/httpexchange.h"
#include "deviceapi/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace
{

int inactivityDefault = 30000;
constexpr qint64 StreamBuffer = 1024 * 1024; // of a body streamed to a sink

QByteArray dispositionFor(const QString &name)
{
    return "form-data; name=\"" + name.toUtf8() + '"';
}

// A file name inside the quoted filename parameter: UTF-8, with '"', CR and LF
// percent-encoded as RFC 7578 has it, so no name can end the header early.
QByteArray quotedFileName(const QString &name)
{
    QByteArray out;
    for (const char c : name.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace

QHTTP::QHTTP(QObject *parent) : QObject(parent), idle(new QTimer(this)), total(new QTimer(this))
{
    idle->setSingleShot(true);
    idle->setInterval(inactivityDefault);
    connect(idle, &QTimer::timeout, this, &QHTTP::timedOut);
    // The interval stays 0 until setTotalTimeout() is called, and watch() takes 0 as no limit.
    total->setSingleShot(true);
    connect(total, &QTimer::timeout, this, [this] {
        qCDebug(lcHttp) << "request" << code << "to"
                        << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                        << "still running after" << total->interval() << "ms; given up";
        timedOut();
    });
}

void QHTTP::setTotalTimeout(int ms)
{
    total->setInterval(ms);
}

// The device must be open for writing and stay alive until over(), because take() writes to it
// through this bare pointer.
void QHTTP::setBodySink(QIODevice *device)
{
    sink = device;
}

// Passed on to HttpExchange too, so both routes share one default.
void QHTTP::setDefaultInactivityTimeout(int ms)
{
    inactivityDefault = ms;
    HttpExchange::setDefaultIdleTimeout(ms);
}

int QHTTP::defaultInactivityTimeout()
{
    return inactivityDefault;
}

void QHTTP::setInactivityTimeout(int ms)
{
    idle->setInterval(ms);
}

void QHTTP::setReplyLimit(qint64 bytes)
{
    replyLimit = bytes;
}

// 0 follows no redirect but still demands status 200; a negative number leaves both rules off.
void QHTTP::followRedirectsRequiringOk(int redirects)
{
    maxRedirects = redirects;
}

// Neither failed nor redirects is reset here, so an object is good for one request only.
void QHTTP::begin(const QString &target, int requestCode)
{
    url = QUrl::fromUserInput(target);
    code = requestCode;
    buffer.clear();
    received = 0;
}

// Overwrites the pointer to any earlier manager, so a redirect has to schedule the old one for
// deletion before calling this.
QNetworkAccessManager *QHTTP::ownManager()
{
    // A manager of its own: a request that hangs never holds a connection another one waits
    // for, and no cookie outlives the request.
    manager = new QNetworkAccessManager(this);
    return manager;
}

QNetworkRequest QHTTP::prepared() const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Redirects are followed here, one new request each: the network manager's own following
    // can send the first request again on its connection and hand both bodies over as one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Runs for the first request and again for each redirect, so every reply gets the same connections
// and limits.
void QHTTP::watch(QNetworkReply *r)
{
    reply = r;
    reply->setParent(this);
    connect(reply, &QNetworkReply::errorOccurred, this, &QHTTP::Error);
    connect(reply, &QNetworkReply::readyRead, this, &QHTTP::Datain);
    connect(reply, &QNetworkReply::finished, this, &QHTTP::Dataover);
    // Any movement, either way, restarts the inactivity timer.
    connect(reply, &QNetworkReply::uploadProgress, idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::downloadProgress, idle, qOverload<>(&QTimer::start));
    if (sink)
        reply->setReadBufferSize(StreamBuffer); // the network waits while the sink writes
    // Started before any traffic, so a connection that never opens times out as well.
    idle->start();
    if (total->interval() > 0 && !total->isActive()) // one limit along every redirect
        total->start();
}

// Reports the timeout first and aborts second. A slot on error() may delete this object or let the
// reply finish, so both are checked before the abort.
void QHTTP::timedOut()
{
    // The error may be shown in a modal box whose event loop lets the reply end meanwhile.
    const QPointer<QHTTP> alive(this);
    Error(QNetworkReply::TimeoutError);
    if (alive && reply->isRunning())
        stopWithEmptyBody();
}

// The error signal is disconnected because abort() raises a cancellation error, which would reach
// the receiver as a second failure. The finished signal stays connected, as it is what leads to
// over().
void QHTTP::stopWithEmptyBody()
{
    disconnect(reply, &QNetworkReply::errorOccurred, this, &QHTTP::Error);
    disconnect(reply, &QNetworkReply::readyRead, this, &QHTTP::Datain);
    // Cleared before the abort, because Dataover() delivers the buffer from inside that call.
    buffer.clear();
    reply->abort(); // finishes the reply: Dataover follows at once
}

void QHTTP::getUrl(const QString &target, int requestCode)
{
    begin(target, requestCode);
    qCDebug(lcHttp).noquote() << "request" << code << "GET" << shownUrl();
    watch(ownManager()->get(prepared()));
}

// Leaves out user name, password and query, so these do not end up in the log.
QString QHTTP::shownUrl() const
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

// The name and path are stored before the request starts and come back unchanged in the
// four-argument over().
void QHTTP::getNamed(const QString &target, int requestCode, const QString &fileName,
                     const QString &filePath)
{
    name = fileName;
    path = filePath;
    getUrl(target, requestCode);
}

// Only the last part of the path is sent: dir/a"b.txt goes out as a%22b.txt.
QByteArray QHTTP::fileDisposition(const QString &filePath)
{
    return QByteArray("form-data; name=\"file\"; filename=\"") +
           quotedFileName(QFileInfo(filePath).fileName()) + '"';
}

void QHTTP::post(const QString &target, int requestCode, const QList<Part> &parts,
                 const QString &filePath)
{
    begin(target, requestCode);
    // The field list is built only when the category is on, as it decodes part of every value.
    // Each value is shown up to 100 characters.
    if (lcHttp().isDebugEnabled()) {
        QStringList fields;
        for (const Part &p : parts)
            fields << p.first + QLatin1Char('=') + logText(p.second, 100);
        if (!filePath.isNull())
            fields << QStringLiteral("file=") + QFileInfo(filePath).fileName();
        qCDebug(lcHttp).noquote() << "request" << code << "POST" << shownUrl()
                                  << fields.join(QStringLiteral(", "));
    }
    if (url.scheme() == QLatin1String("https")) {
        postThroughManager(parts, filePath);
        return;
    }
    // Device requests go out on a connection of their own, in one write where they fit.
    FormData form;
    for (const Part &p : parts)
        form.add(dispositionFor(p.first), p.second);
    HttpExchange::Body body;
    // A null path means no file, while an empty path that is not null still adds a file part.
    if (!filePath.isNull()) {
        auto *file = new QFile(filePath, this);
        file->open(QIODevice::ReadOnly); // an unreadable file sends an empty part
        form.addStreamed(fileDisposition(filePath));
        body.stream = file;
        body.streamSize = file->isOpen() ? file->size() : 0;
    }
    // Taken only after every part has been added to the form.
    body.contentType = form.contentType();
    body.head = form.head();
    body.tail = form.tail();
    exchange = new HttpExchange(this);
    // The exchange does its own waiting, so the limit set on this object has to be handed over
    // before the post.
    exchange->setIdleTimeout(idle->interval());
    exchange->setReplyLimit(replyLimit);
    connect(exchange, &HttpExchange::received, this, [this](const QByteArray &b) { buffer += b; });
    connect(exchange, &HttpExchange::failed, this, [this](QNetworkReply::NetworkError e) {
        if (!exchange->wasCutOff()) // a body past the limit is delivered empty, not an error
            Error(e);
        // Only a timeout drops what has arrived; after other errors the partial body is still
        // delivered.
        if (e == QNetworkReply::TimeoutError)
            timedOutBody = true;
    });
    connect(exchange, &HttpExchange::finished, this, &QHTTP::exchangeOver);
    // Plain form posts report no progress; only uploads with a file do.
    if (!filePath.isNull())
        connect(exchange, &HttpExchange::uploadProgress, this, &QHTTP::uplodp);
    exchange->post(url, body);
}

void QHTTP::postThroughManager(const QList<Part> &parts, const QString &filePath)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const Part &p : parts) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, dispositionFor(p.first));
        part.setBody(p.second);
        multipart->append(part);
    }
    if (!filePath.isNull()) {
        // The body is streamed from the file, which lives as long as the multipart.
        auto *file = new QFile(filePath, multipart);
        file->open(QIODevice::ReadOnly);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, fileDisposition(filePath));
        part.setBodyDevice(file);
        multipart->append(part);
    }
    // watch() sets reply, which the next lines need as the multipart's owner and as the source of
    // progress.
    watch(ownManager()->post(prepared(), multipart));
    multipart->setParent(reply); // released together with the reply
    if (!filePath.isNull())
        connect(reply, &QNetworkReply::uploadProgress, this, &QHTTP::uplodp);
}

// The exchange route ends here, the manager route in Dataover().
void QHTTP::exchangeOver()
{
    if (exchange->wasCutOff() || timedOutBody)
        buffer.clear();
    deliver();
}

// Called once per request, after any error(). Both overloads are emitted every time, so a receiver
// connects to just one. A slot must not delete this object directly, because the second emit still
// follows; deleteLater() waits for the event loop.
void QHTTP::deliver()
{
    if (sink)
        qCDebug(lcHttp).noquote() << "reply" << code << "from" << shownUrl() << "-" << received
                                  << "bytes stored";
    else
        qCDebug(lcHttp).noquote() << "reply" << code << "from" << shownUrl() << "-"
                                  << logText(buffer);
    emit over(buffer, code);
    emit over(buffer, code, name, path);
    deleteLater();
}

// This and the helpers down to uploadFile() only choose field names and encodings; sending, limits
// and delivery are those of post().
void QHTTP::postV1(const QString &u, int c)
{
    post(u, c, {{"PostV1", "1"}});
}

void QHTTP::postId(const QString &u, int c, const QByteArray &id)
{
    post(u, c, {{"id", id}});
}

void QHTTP::postPlatId(const QString &u, int c, const QByteArray &platid)
{
    post(u, c, {{"platid", platid}});
}

void QHTTP::postPlantId(const QString &u, int c, const QByteArray &plantid)
{
    post(u, c, {{"plantid", plantid}});
}

void QHTTP::postPlatName(const QString &u, int c, const QByteArray &platname)
{
    post(u, c, {{"platname", platname}});
}

void QHTTP::postNamedField(const QString &u, int c, const QString &name, const QByteArray &value)
{
    post(u, c, {{name, value}});
}

void QHTTP::postPlatIdName(const QString &u, int c, const QByteArray &platid,
                           const QByteArray &platname)
{
    post(u, c, {{"platid", platid}, {"platname", platname}});
}

void QHTTP::postPlatDates(const QString &u, int c, const QByteArray &platid,
                          const QByteArray &startdate, const QByteArray &enddate)
{
    post(u, c, {{"platid", platid}, {"startdate", startdate}, {"enddate", enddate}});
}

void QHTTP::postIdField(const QString &u, int c, const QByteArray &id, const QString &key,
                        const QByteArray &value)
{
    post(u, c, {{"id", id}, {key, value}});
}

void QHTTP::postConfigValue(const QString &u, int c, const QString &key, const QString &value)
{
    // Text beyond Latin-1 (a stream address with Chinese in it) must reach the device whole.
    post(u, c, {{key, value.toUtf8()}});
}

void QHTTP::postCcc(const QString &u, int c)
{
    post(u, c, {{"CCC", "ccc"}});
}

void QHTTP::postMixer(const QString &u, int c, const QByteArray &numid, const QByteArray &value)
{
    post(u, c, {{"numid", numid}, {"value", value}});
}

// The values are sent byte for byte and in this order, so the caller formats and encodes them.
void QHTTP::postTask(const QString &u, int c, const QByteArray &plantid, const QByteArray &playmode,
                     const QByteArray &starttime, const QByteArray &endtime,
                     const QByteArray &files, const QByteArray &name, const QByteArray &mask,
                     const QByteArray &fenqu)
{
    post(u, c,
         {{"plantid", plantid},
          {"playmode", playmode},
          {"starttime", starttime},
          {"endtime", endtime},
          {"files", files},
          {"name", name},
          {"mask", mask},
          {"fenqu", fenqu}});
}

// Text is sent in the system's local 8-bit encoding, so the bytes of a name beyond ASCII can
// differ between machines.
void QHTTP::postFirmwareUpdate(const QString &u, int c, const QString &fileurl, const QString &md5,
                               const QString &path, const QString &isreboot, int vs_code)
{
    post(u, c,
         {{"url", fileurl.toLocal8Bit()},
          {"md5", md5.toLocal8Bit()},
          {"path", path.toLocal8Bit()},
          {"isreboot", isreboot.toLocal8Bit()},
          {"vs_code", QByteArray::number(vs_code)}});
}

void QHTTP::postFileName(const QString &u, int c, const QString &filename)
{
    post(u, c, {{"filename", filename.toLocal8Bit()}});
}

// The PostV1 field goes ahead of the file. With a null path only that field would be sent.
void QHTTP::uploadFile(const QString &u, int c, const QString &path)
{
    post(u, c, {{"PostV1", "1"}}, path);
}

// The empty body left by a timeout or a cut-off does not parse, so it comes out as res false like
// any other non-JSON reply.
QJsonObject QHTTP::parseReply(const QByteArray &data)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError)
        return QJsonObject{{"res", false}};
    return QJsonObject{{"obj", doc.object()}, {"res", true}};
}

qint64 QHTTP::uploadPercent(qint64 sent, qint64 total)
{
    return std::llround(double(sent) / double(total) * 100.0);
}

void QHTTP::Error(QNetworkReply::NetworkError er)
{
    qCDebug(lcHttp).noquote() << "void QHTTP::Error( QNetworkReply::NetworkError er )"
                              << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(er)
                              << "- request" << code << shownUrl();
    failed = true;
    const FailureReason fine = exchange ? exchange->failureReason() : FailureReason::None;
    reason = fine != FailureReason::None ? fine : failureReasonOf(er);
    emit error(er, code);
}

void QHTTP::Datain()
{
    if (redirectTarget().isValid()) {
        reply->readAll(); // a redirect's own page is no part of the body
        return;
    }
    // Checked before reading, so bytes past the limit reach neither buffer nor sink. With a limit
    // of 1000 and 900 received, 100 more are taken and 101 end the transfer.
    if (received + reply->bytesAvailable() > replyLimit) {
        qCDebug(lcHttp) << "reply from" << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                        << "exceeds" << replyLimit << "bytes; cut off";
        stopWithEmptyBody();
        return;
    }
    // take() has already reported the failure, so only the abort is left to do.
    if (!take(reply->readAll()))
        stopWithEmptyBody();
}

// Stores one piece of the body and returns false only when the sink refuses it, after emitting the
// error. The caller then drops the body.
bool QHTTP::take(const QByteArray &bytes)
{
    // Counted apart from the buffer, which stays empty when a sink is set, so the limit holds in
    // both cases.
    received += bytes.size();
    if (!sink) {
        buffer += bytes;
        return true;
    }
    // A short write counts as a failure, since the stored file would have a gap. An empty piece
    // never touches the sink.
    if (bytes.isEmpty() || sink->write(bytes) == bytes.size())
        return true;
    qCDebug(lcHttp) << "cannot store the reply from"
                    << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) << ":"
                    << sink->errorString();
    Error(QNetworkReply::UnknownContentError);
    return false;
}

// Applies only after followRedirectsRequiringOk(); otherwise a 404 page is delivered like any
// other body. A redirect that was not followed is refused too, as its status is not 200.
bool QHTTP::statusRefused()
{
    if (maxRedirects < 0)
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200 && !failed)
        return false;
    // A transfer that has already failed is refused without a second error().
    if (!failed) {
        qCDebug(lcHttp) << "status" << status << "from"
                        << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        Error(QNetworkReply::UnknownContentError);
    }
    return true;
}

// Where a redirect the request may follow leads: the same or a safer scheme, within the
// number of redirects allowed. Invalid otherwise (and for any other reply).
QUrl QHTTP::redirectTarget() const
{
    // With a limit of 2 the first two redirects are followed and the third is not. The test of
    // failed keeps an aborted redirect page from starting a new request after the timeout was
    // reported.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (maxRedirects < 0 || redirects >= maxRedirects || failed ||
        !QList<int>{301, 302, 303, 307, 308}.contains(status))
        return QUrl();
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
        return QUrl();
    // Location may be relative: v2/file seen from /dl/list leads to /dl/v2/file.
    const QUrl target = url.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    // From https only https is accepted; from http either will do. Other schemes, such as file,
    // are turned down.
    const bool safeEnough =
        scheme == QLatin1String("https") ||
        (scheme == QLatin1String("http") && url.scheme().toLower() != QLatin1String("https"));
    return safeEnough && !target.host().isEmpty() ? target : QUrl();
}

// Handles the end of every reply on the manager route, including aborted ones: either it starts
// the next request of a redirect chain or it delivers.
void QHTTP::Dataover()
{
    idle->stop();
    const QUrl next = redirectTarget();
    if (next.isValid()) {
        ++redirects;
        qCDebug(lcHttp).noquote() << "request" << code << "redirected to"
                                  << next.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        // Deleted later rather than at once, because this slot runs inside a signal of that reply.
        reply->deleteLater();
        manager->deleteLater();
        url = next;
        watch(ownManager()->get(prepared()));
        return;
    }
    // Not stopped on the redirect path above, so the total time runs on through the chain.
    total->stop();
    // Picks up bytes that no readyRead handled. They skipped the check in Datain(), which is why
    // the limit is tested again below.
    if (reply->isReadable() && !take(reply->readAll()))
        buffer.clear();
    // statusRefused() also emits the error for a bad status, so it has to run before deliver() to
    // keep error() ahead of over().
    if (received > replyLimit || statusRefused())
        buffer.clear();
    deliver();
}

// Reports a percentage out of a fixed 100 instead of byte counts: 50 of 200 bytes is emitted as 25
// and 100.
void QHTTP::uplodp(qint64 a, qint64 b)
{
    // Reports without a known total (the network layer sends 0 of 0 once the upload is
    // over) would throw the bar back; they are left out.
    if (b > 0)
        emit uplodpros(uploadPercent(a, b), 100);
}
