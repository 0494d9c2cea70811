/*
 * Carries one HTTP request over its own TCP socket and reports the reply through signals as it
 * arrives. start() builds the request and connects; connected() sends it, and wrote() keeps pump()
 * feeding a streamed body as the socket drains. read() passes incoming bytes to the Reader, whose
 * callbacks only record state in the exchange, and signals go out after the parser has returned.
 * Every outcome ends in finish(), directly or through fail(), and the done flag makes it take
 * effect once. Nothing resets that flag or the counters, so an object serves a single exchange.
 */
#include "deviceapi/httpexchange.h"

#include "deviceapi/logging.h"

#include <QLocale>
#include <QPointer>
#include <QTcpSocket>

#include <utility>

#include <http_parser.h>
#include <zlib.h>

namespace
{

int idleDefault = 30000;
constexpr qint64 StreamChunk = 64 * 1024;
constexpr qint64 WriteAhead = 256 * 1024; // kept queued on the socket while streaming

// As the network manager reports HTTP statuses.
QNetworkReply::NetworkError statusError(int status)
{
    // Statuses without a case of their own fall to the ranges below: 502 gives UnknownServerError
    // and 422 UnknownContentError. Anything under 400 is no error, so a redirect is not followed
    // and its body is delivered like that of a success.
    switch (status) {
    case 400:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    default:
        // Several socket errors collapse into this one code, which is why socketFailed() works out
        // the reason from the socket itself.
        return QNetworkReply::UnknownNetworkError;
    }
}

// The Host header as the network manager writes it.
QByteArray hostHeader(const QUrl &url)
{
    // QUrl gives an IPv6 host without its brackets. They are put back because a port appended
    // after bare colons could not be told from the address.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// The Accept-Language header as the network manager makes it from the system's locale.
QByteArray acceptLanguage()
{
    // A system locale of zh_CN gives "zh-CN,en,*", en_US gives "en-US,*" and C gives "en,*".
    const QString locale = QLocale::system().name().replace('_', '-');
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

} // namespace

// The reply, read as it arrives: http-parser for the framing, zlib for a compressed body.
struct HttpExchange::Reader {
    explicit Reader(HttpExchange *owner) : exchange(owner)
    {
        http_parser_init(&parser, HTTP_RESPONSE);
        // The callbacks are plain functions without captures and find their Reader through this
        // pointer, so the Reader must stay at one address while it parses.
        parser.data = this;
        http_parser_settings_init(&settings);
        settings.on_header_field = [](http_parser *p, const char *at, size_t n) {
            auto *r = static_cast<Reader *>(p->data);
            // The parser may deliver a name or a value in several pieces, so both are appended. A
            // header is known to be over only when the next name begins or the headers end.
            if (r->inValue)
                r->endHeader();
            r->field.append(at, int(n));
            return 0;
        };
        settings.on_header_value = [](http_parser *p, const char *at, size_t n) {
            auto *r = static_cast<Reader *>(p->data);
            r->inValue = true;
            r->value.append(at, int(n));
            return 0;
        };
        settings.on_headers_complete = [](http_parser *p) {
            auto *r = static_cast<Reader *>(p->data);
            if (r->inValue)
                r->endHeader();
            r->interim = p->status_code >= 100 && p->status_code < 200 && !p->upgrade;
            if (r->interim)
                return 1; // "100 Continue" and its kind: no body, the real reply follows
            r->startDecoding();
            r->exchange->headersDone(p->status_code);
            return 0;
        };
        settings.on_body = [](http_parser *p, const char *at, size_t n) {
            auto *r = static_cast<Reader *>(p->data);
            return r->decode(at, n) ? 0 : -1;
        };
        settings.on_message_complete = [](http_parser *p) {
            auto *r = static_cast<Reader *>(p->data);
            // An interim reply ends here without a body. Its encoding is dropped so that it cannot
            // be applied to the real reply that follows on the same parser.
            if (r->interim) {
                r->interim = false;
                r->encoding.clear();
                return 0;
            }
            r->complete = true;
            r->brokenStream = r->inflating && !r->streamEnded;
            http_parser_pause(p, 1); // whatever follows the first final reply is not read
            return 0;
        };
    }
    ~Reader()
    {
        if (inflating)
            inflateEnd(&zs);
    }
    void endHeader()
    {
        if (field.toLower() == "content-encoding")
            encoding = value.trimmed().toLower();
        field.clear();
        value.clear();
        inValue = false;
    }
    void startDecoding()
    {
        if (encoding != "gzip" && encoding != "deflate")
            return;
        zs = z_stream{};
        inflating = inflateInit2(&zs, 15 + 32) == Z_OK; // zlib or gzip, told by the header
    }
    bool decode(const char *at, size_t n)
    {
        // Returning false, here or below, makes the body callback stop the parser, which is how an
        // oversized reply or a corrupt stream ends the reading.
        if (!inflating)
            return exchange->bodyBytes(QByteArray(at, int(n)));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(at));
        zs.avail_in = uInt(n);
        char out[16384];
        while (zs.avail_in > 0) {
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            const int r = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with the present input, so it is
            // not a failure; more input may come with the next call.
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                return false;
            const int produced = int(sizeof out - zs.avail_out);
            // Decompressed bytes go on in steps of at most 16384, so the reply limit counts the
            // decompressed size and is tested while the body expands.
            if (produced > 0 && !exchange->bodyBytes(QByteArray(out, produced)))
                return false;
            streamEnded = streamEnded || r == Z_STREAM_END;
            if (r == Z_STREAM_END || (r == Z_BUF_ERROR && produced == 0))
                break;
        }
        return true;
    }
    // False on a reply that breaks HTTP before its end.
    bool feed(const char *data, size_t n)
    {
        if (complete)
            return true;
        const size_t parsed = http_parser_execute(&parser, &settings, data, n);
        // Completion is tested first: the pause at the end of the reply leaves the parser with an
        // error code and perhaps unread bytes, which would otherwise look like broken HTTP.
        return complete || (parsed == n && HTTP_PARSER_ERRNO(&parser) == HPE_OK);
    }

    HttpExchange *exchange;
    http_parser parser;
    http_parser_settings settings;
    QByteArray field, value, encoding;
    bool inValue = false;
    bool interim = false;  // reading a 1xx reply
    bool complete = false; // the final reply has been read to its end
    bool inflating = false;
    bool streamEnded = false;  // the compressed body reached its end
    bool brokenStream = false; // the reply ended inside its compressed body
    z_stream zs{};
};

void HttpExchange::setDefaultIdleTimeout(int ms)
{
    // Each exchange copies this value when it is constructed, so a change reaches only those
    // created afterwards.
    idleDefault = ms;
}

int HttpExchange::defaultIdleTimeout()
{
    return idleDefault;
}

HttpExchange::HttpExchange(QObject *parent) : QObject(parent), idleMs(idleDefault)
{
    connect(&idle, &IdleWatch::expired, this, [this] { fail(QNetworkReply::TimeoutError); });
}

// Defined here because the unique_ptr to Reader needs the complete type to destroy it.
HttpExchange::~HttpExchange() = default;

void HttpExchange::get(const QUrl &url)
{
    start("GET", url, Body());
}

void HttpExchange::post(const QUrl &url, const Body &b)
{
    start("POST", url, b);
}

void HttpExchange::start(const QByteArray &method, const QUrl &url, const Body &b)
{
    // The stream behind the body is read later, from the event loop, so it has to stay alive until
    // it has been read to its end or the exchange is over.
    body = b;
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        // Reported from the event loop, as every other outcome.
        QMetaObject::invokeMethod(
            this, [this] { fail(QNetworkReply::ProtocolUnknownError); }, Qt::QueuedConnection);
        return;
    }
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // The fields and their order are the network manager's, so a device sees the same bytes.
    request = method + ' ' + path + " HTTP/1.1\r\nHost: " + hostHeader(url) + "\r\n";
    if (method == "POST")
        request += "Content-Type: " + body.contentType + "\r\nMIME-Version: 1.0\r\n" +
                   "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: " +
               acceptLanguage() + "\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    // Taken before any of the body is appended, so wrote() can subtract the header bytes from its
    // progress.
    headSize = request.size();
    request += body.head;
    if (!body.stream) {
        request += body.tail; // the whole request in one write
        tailQueued = true;
    }

    reader = std::make_unique<Reader>(this);
    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, &HttpExchange::connected);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpExchange::wrote);
    connect(socket, &QTcpSocket::readyRead, this, &HttpExchange::read);
    connect(socket, &QTcpSocket::disconnected, this, &HttpExchange::closed);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpExchange::socketFailed);
    idle.start(idleMs);
    socket->connectToHost(url.host(), quint16(url.port(80)));
}

void HttpExchange::connected()
{
    idle.moved();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A streamed body moves in steps the size of the send buffer: a small one keeps the steps
    // short, so a slow but steady peer always shows progress within the idle time.
    if (body.stream)
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(StreamChunk));
    socket->write(request);
    request.clear();
    pump();
}

void HttpExchange::pump()
{
    if (!body.stream) {
        if (!tailQueued && !body.tail.isEmpty())
            socket->write(body.tail);
        tailQueued = true;
        return;
    }
    while (socket->bytesToWrite() < WriteAhead) {
        // Reading is capped at what was announced. A source of 150000 bytes goes out as 65536,
        // 65536 and 18928; then left is 0, the read comes back empty and the tail follows.
        const qint64 left = body.streamSize - streamed;
        const QByteArray chunk = body.stream->read(qMin(StreamChunk, left));
        if (chunk.isEmpty() && left > 0) {
            // The peer waits for the announced length, which will never come.
            qCDebug(lcHttp) << "upload source ended after" << streamed << "of" << body.streamSize
                            << "bytes";
            fail(QNetworkReply::UnknownContentError);
            return;
        }
        if (chunk.isEmpty()) {
            // With the stream cleared, the call below takes the first branch, which queues the
            // tail once; later calls find tailQueued set and write nothing.
            body.stream = nullptr; // all announced bytes are out: the tail closes the body
            pump();
            return;
        }
        streamed += chunk.size();
        socket->write(chunk);
    }
}

void HttpExchange::wrote(qint64 bytes)
{
    idle.moved();
    // Counts header bytes too. With 200 of them and a body of 1000, 700 written bytes report 500,
    // and 150 would give -50, which is raised to 0.
    written += bytes;
    if (body.size() > 0)
        emit uploadProgress(qBound<qint64>(0, written - headSize, body.size()), body.size());
    if (!done)
        pump();
}

void HttpExchange::read()
{
    idle.moved();
    const QByteArray data = socket->readAll();
    if (done)
        return;
    const bool readable = reader->feed(data.constData(), size_t(data.size()));
    // Reported once the parser is done with this turn's bytes; any slot may open a modal box,
    // in whose event loop this exchange may end and go.
    const QPointer<HttpExchange> alive(this);
    if (statusFailure != QNetworkReply::NoError && !failedOnce) {
        failedOnce = true;
        emit failed(statusFailure); // the body still follows, as with the network manager
        if (!alive || done)
            return;
    }
    if (!pendingBody.isEmpty()) {
        // The buffer is emptied before the slots run, so a handler entered from a nested event
        // loop does not deliver the same bytes twice.
        emit received(std::exchange(pendingBody, QByteArray()));
        if (!alive || done)
            return;
    }
    // Tested before readable, because cutting the body off also makes the parser report an error,
    // and the outcome would otherwise be a protocol failure.
    if (cut)
        fail(QNetworkReply::UnknownContentError);
    else if (!readable)
        fail(QNetworkReply::ProtocolFailure);
    else if (reader->complete)
        endOfReply();
}

void HttpExchange::endOfReply()
{
    if (reader->brokenStream) {
        qCDebug(lcHttp) << "compressed reply body ends before its stream does";
        fail(QNetworkReply::ProtocolFailure);
    } else {
        finish();
    }
}

void HttpExchange::closed()
{
    if (done)
        return;
    // A reply without a length ends only when the connection does, and a zero-length feed tells
    // the parser so. For a reply that is still incomplete it leaves complete unset, and the
    // closing counts as a failure.
    reader->feed(nullptr, 0); // the end of a body that runs until the connection closes
    const QPointer<HttpExchange> alive(this);
    if (!pendingBody.isEmpty()) {
        emit received(std::exchange(pendingBody, QByteArray()));
        if (!alive || done)
            return;
    }
    if (reader->complete)
        endOfReply();
    else
        fail(QNetworkReply::RemoteHostClosedError);
}

void HttpExchange::socketFailed()
{
    if (done)
        return;
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        // The peer's closing may be the regular end of a reply, so closed() decides. The socket's
        // disconnected signal can lead there again, and the done flag stops the second pass.
        closed();
        return;
    }
    fail(socketError(socket->error()), failureReasonOf(socket->error(), socket->errorString()));
}

void HttpExchange::headersDone(int status)
{
    // Only noted here, since this runs inside the parser; read() emits the failure once the parser
    // has returned.
    statusFailure = statusError(status);
}

bool HttpExchange::bodyBytes(const QByteArray &bytes)
{
    receivedBytes += bytes.size();
    if (receivedBytes > replyLimit) {
        qCDebug(lcHttp) << "reply larger than" << replyLimit << "bytes; cut off";
        cut = true;
        // Bytes gathered in this turn are dropped, while those of earlier turns have already been
        // delivered.
        pendingBody.clear();
        return false;
    }
    pendingBody += bytes;
    return true;
}

void HttpExchange::fail(QNetworkReply::NetworkError error, FailureReason why)
{
    if (done)
        return;
    // A reply with an error status has already emitted failed, so a later failure of the same
    // exchange adds no second one and goes straight to finish().
    if (!failedOnce) {
        failedOnce = true;
        // Set before the signal, so a slot can already read it. The caller's finer reason wins
        // over the one derived from the error code.
        reason = why == FailureReason::None ? failureReasonOf(error) : why;
        const QPointer<HttpExchange> alive(this);
        emit failed(error);
        if (!alive)
            return;
    }
    finish();
}

void HttpExchange::finish()
{
    if (done)
        return;
    // Set before the socket is touched, and the socket is disconnected before the abort, so
    // closing it does not come back as another failure.
    done = true;
    idle.stop();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
    // Comes last because a slot may delete the exchange, after which no member may be used.
    emit finished();
}
