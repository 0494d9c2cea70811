#pragma once

#include "deviceapi/failurereason.h"
#include "deviceapi/idlewatch.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <memory>

class QIODevice;
class QTcpSocket;

// One HTTP/1.1 request on a TCP connection of its own, with Nagle's delay off: the head and a
// body held in memory leave in one write, and a body streamed from a device follows the head
// in pieces as the connection takes them. The reply is read with http-parser (chunked, gzip
// and deflate bodies decoded). A connection of its own means a request that hangs holds up no
// other. Failures carry QNetworkReply's codes, so callers treat them as the network manager's.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    struct Body {
        QByteArray contentType;
        QByteArray head;             // the body, or what comes before the streamed part
        QIODevice *stream = nullptr; // read for streamSize bytes; not owned
        qint64 streamSize = 0;
        QByteArray tail; // what follows the streamed part
        qint64 size() const { return head.size() + streamSize + tail.size(); }
    };
    // A reply larger than this is cut off (failure UnknownContentError, wasCutOff() true).
    static constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;
    // Without any progress (a byte sent or received) for this long, the request ends with
    // TimeoutError. 30 s unless changed; the default applies to exchanges made afterwards.
    static void setDefaultIdleTimeout(int ms);
    static int defaultIdleTimeout();

    explicit HttpExchange(QObject *parent = nullptr);
    ~HttpExchange() override;
    void setIdleTimeout(int ms) { idleMs = ms; }
    void setReplyLimit(qint64 bytes) { replyLimit = bytes; }

    void get(const QUrl &url);
    void post(const QUrl &url, const Body &body);
    // The reply went over MaxReplyBytes: what was received of it is no reply at all.
    bool wasCutOff() const { return cut; }
    // Why it failed, told apart more finely than the failure's code (no route, no descriptor).
    FailureReason failureReason() const { return reason; }

signals:
    void received(const QByteArray &bytes);
    void uploadProgress(qint64 sent, qint64 total);
    void failed(QNetworkReply::NetworkError error);
    // Once, last, also after a failure.
    void finished();

private:
    struct Reader;
    void start(const QByteArray &method, const QUrl &url, const Body &body);
    void connected();
    void pump();
    void wrote(qint64 bytes);
    void read();
    void closed();
    void socketFailed();
    void fail(QNetworkReply::NetworkError error, FailureReason why = FailureReason::None);
    void finish();
    void endOfReply();
    // From the reply reader, inside the parser: nothing is reported from there, so no slot
    // of a caller runs (or opens a modal box) while the parser is busy.
    void headersDone(int status);
    bool bodyBytes(const QByteArray &bytes);

    QTcpSocket *socket = nullptr;
    std::unique_ptr<Reader> reader;
    IdleWatch idle;
    int idleMs;
    qint64 replyLimit = MaxReplyBytes;
    QNetworkReply::NetworkError statusFailure = QNetworkReply::NoError;
    FailureReason reason = FailureReason::None;
    QByteArray pendingBody; // decoded in this turn, handed on when the parser is done
    QByteArray request;     // head and in-memory body, sent once connected
    Body body;
    qint64 headSize = 0;
    qint64 written = 0;
    qint64 streamed = 0; // of body.stream, which is read no further than streamSize
    qint64 receivedBytes = 0;
    bool tailQueued = false;
    bool failedOnce = false;
    bool cut = false;
    bool done = false;
};
