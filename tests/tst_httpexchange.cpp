// The device requests' own HTTP transport against scripted peers on loopback: the bytes it
// sends, the replies it reads, and how every request ends.
#include "deviceapi/formdata.h"
#include "deviceapi/httpexchange.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/socket.h>
#include <zlib.h>

namespace
{

// A peer on 127.0.0.81 that keeps each request's bytes and answers as told once a whole
// request is in (or never, or slowly).
class Peer : public QObject
{
public:
    using Answer = std::function<void(QTcpSocket *)>;
    // Each connection follows one of two paths chosen when it is accepted: readyRead collects the
    // bytes as they come, or, with readSlowly set, a timer takes them in small portions. Set
    // readSlowly before the client connects, because the timer is created here.
    Peer()
    {
        // With no port given the system picks a free one, so test addresses have to come from
        // url() or serverPort().
        server.listen(QHostAddress("127.0.0.81"));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the loop takes
            // them until none is left.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++connections;
                // Caps what Qt itself buffers. Without it the socket would go on draining the
                // kernel's buffer and the sender would not be held back.
                if (readSlowly)
                    s->setReadBufferSize(64 * 1024);
                // The buffer lives as long as its socket: the destroyed handler frees it, and the
                // lambdas below share the raw pointer.
                auto *got = new QByteArray;
                connect(s, &QObject::destroyed, [got] { delete got; });
                connect(s, &QTcpSocket::readyRead, this, [this, s, got] {
                    if (readSlowly)
                        return;
                    *got += s->readAll();
                    // The mark sits on the socket, so each connection gets one answer. Bytes that
                    // arrive after it are still read, which lets a client that was answered early
                    // go on sending its body.
                    const bool answered = s->property("answered").toBool();
                    if (!answered && (answerEarly ? got->contains("\r\n\r\n") : complete(*got))) {
                        s->setProperty("answered", true);
                        // With answerEarly this keeps what had arrived by now, which may be the
                        // head and just part of the body.
                        requests << *got;
                        // A test that sets no answer gets a peer that records the request and
                        // stays silent, which is what the timeout and hung-request tests rely on.
                        if (answer)
                            answer(s);
                    }
                });
                if (readSlowly) {
                    auto *tick = new QTimer(s);
                    connect(tick, &QTimer::timeout, s, [this, s, got] {
                        *got += s->read(64 * 1024);
                        if (complete(*got)) {
                            requests << *got;
                            answer(s);
                        }
                    });
                    tick->start(100);
                }
            }
        });
    }
    // The path is joined straight to the port, so it has to begin with a slash.
    QUrl url(const QString &path = "/user/x") const
    {
        return QUrl(QString("http://127.0.0.81:%1%2").arg(server.serverPort()).arg(path));
    }
    // Tells whether the head and the announced body are both in. With the blank line at offset 40
    // and a length of 12, it takes 40 + 4 + 12 = 56 bytes. Without a Content-Length the body
    // counts as empty, so a GET is complete at its blank line.
    static bool complete(const QByteArray &r)
    {
        const int end = r.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = r.left(end).toLower();
        const int at = head.indexOf("content-length:");
        // 15 is the length of "content-length:". When that header is the last one, no '\r' follows
        // it in head, the computed length is negative, and mid() takes everything up to the end.
        const int length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        return r.size() >= end + 4 + length;
    }
    QTcpServer server;
    QList<QByteArray> requests;
    Answer answer;
    int connections = 0;
    bool readSlowly = false;
    bool answerEarly = false; // once the head is in, before the body
};

Peer::Answer replyWith(const QByteArray &raw)
{
    // The bytes are captured by value because the answer runs long after replyWith() has returned.
    return [raw](QTcpSocket *s) {
        s->write(raw);
        // Closes after the pending bytes are written, so the client gets the whole reply and then
        // the end of the connection. Replies without a length depend on that close to mark their
        // end.
        s->disconnectFromHost();
    };
}

// The prefix, then the filler over and over, pieceBytes at a time every pauseMs: a peer that
// never stops sending and never finishes.
Peer::Answer drip(const QByteArray &prefix, const QByteArray &filler, int pieceBytes, int pauseMs)
{
    return [=](QTcpSocket *s) {
        s->write(prefix);
        auto *tick = new QTimer(s);
        // The position is shared so that it survives from tick to tick: the lambda's own captures
        // are const, and a piece may stop in the middle of the filler. The next piece goes on from
        // there and wraps round at its end.
        auto at = std::make_shared<int>(0);
        QObject::connect(tick, &QTimer::timeout, s, [=] {
            QByteArray piece;
            for (int i = 0; i < pieceBytes; ++i)
                piece += filler[(*at)++ % filler.size()];
            s->write(piece);
        });
        tick->start(pauseMs);
    };
}

// The reply in two writes, the second a moment after the first (splitAt < 0: one write).
Peer::Answer replyInTwoWrites(const QByteArray &raw, int splitAt)
{
    if (splitAt < 0)
        return replyWith(raw);
    return [raw, splitAt](QTcpSocket *s) {
        s->write(raw.left(splitAt));
        // Hands the first part to the system now. Otherwise both parts could wait in the socket's
        // buffer and leave as one write.
        s->flush();
        // The socket is the timer's context, so the second write is dropped if the socket is
        // destroyed within the 100 ms.
        QTimer::singleShot(100, s, [s, rest = raw.mid(splitAt)] {
            s->write(rest);
            s->disconnectFromHost();
        });
    };
}

// windowBits as zlib's deflateInit2 takes them: 15 + 16 for gzip, 15 for a zlib stream.
QByteArray compressed(const QByteArray &data, int windowBits)
{
    // Zeroed fields make zlib use its own allocator.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so the single Z_FINISH call below can complete
    // without a loop. The buffer is then cut to total_out.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray gzip(const QByteArray &data)
{
    return compressed(data, 15 + 16);
}

QByteArray deflated(const QByteArray &data)
{
    // HTTP's "deflate" coding is the zlib format with its header and checksum, hence 15 and not
    // the negative value for a raw stream.
    return compressed(data, 15);
}

// A 3 MiB file to upload, read from its start, and the form it goes in.
struct Upload {
    QTemporaryFile file;
    FormData form;
    bool make()
    {
        form.addStreamed("form-data; name=\"file\"; filename=\"big.mp3\"");
        // The shift binds tighter than the comparison, so write() is checked against 3145728. The
        // seek puts the position back at the start, since the upload reads from the device's
        // current position.
        return file.open() && file.write(QByteArray(3 << 20, 'u')) == 3 << 20 && file.seek(0);
    }
    HttpExchange::Body body()
    {
        // Passes a plain pointer to the file, so the Upload has to outlive the exchange that sends
        // it.
        return {form.contentType(), form.head(), &file, file.size(), form.tail()};
    }
    // The full body length, which uploadProgress reaches once everything is out.
    qint64 total() const { return file.size() + form.head().size() + form.tail().size(); }
};

// One exchange to its end: what it received, its failure, and the order of the signals.
struct Outcome {
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // A run of received signals is kept as one "data" entry, so expected lists don't depend on how
    // the network split the body.
    QStringList events;
    bool cut = false;
    bool pastDeadline = false;
};

Outcome run(const std::function<void(HttpExchange &)> &start, int waitMs = 10000)
{
    Outcome o;
    // Declared after the outcome and so destroyed before it: the handlers below hold references to
    // o, which must still exist while the exchange can signal.
    HttpExchange x;
    QObject::connect(&x, &HttpExchange::received, [&](const QByteArray &b) {
        o.body += b;
        if (!o.events.endsWith("data"))
            o.events << "data";
    });
    QObject::connect(&x, &HttpExchange::failed, [&](QNetworkReply::NetworkError e) {
        o.error = e;
        o.events << "failed";
    });
    QObject::connect(&x, &HttpExchange::finished, [&] { o.events << "finished"; });
    // Called after the handlers are connected, so that a signal sent from within get() or post()
    // is seen too.
    start(x);
    // Runs the event loop until the end or the time limit. An exchange that hangs leaves an extra
    // last event, which makes the test's comparison fail instead of blocking the run.
    if (!QTest::qWaitFor([&] { return o.events.contains("finished"); }, waitMs))
        o.events << "never finished";
    o.cut = x.wasCutOff();
    o.pastDeadline = x.deadlinePassed();
    return o;
}

QByteArray withoutBoundary(QByteArray request)
{
    // The boundary is the 15 characters searched for plus 32 random ones. The first match is in
    // the Content-Type header, and replacing that 47-byte string changes each delimiter in the
    // body as well. The Content-Length value stays as sent, so it is still compared.
    const int at = request.indexOf("boundary_.oOo._");
    if (at >= 0)
        request.replace(request.mid(at, 15 + 32), "BOUNDARY");
    return request;
}

} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT
    std::unique_ptr<Peer> peer;

private slots:
    // QtTest calls this before each data row, so requests and connections start empty every time
    // and tests can check exact counts.
    void init() { peer = std::make_unique<Peer>(); }
    void cleanup()
    {
        peer.reset();
        // The default idle time is shared by all exchanges, so a short one set by a test would
        // otherwise carry over into the next.
        HttpExchange::setDefaultIdleTimeout(30000);
    }

    // A device sees the bytes the network manager would have sent, file parts included.
    void sameBytesAsTheNetworkManager_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("fields") << false;
        QTest::newRow("fields and a file") << true;
    }
    void sameBytesAsTheNetworkManager()
    {
        QFETCH(bool, withFile);
        peer->answer = replyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(QByteArray(200000, 'm'));
        // The file is opened again by name below, so its bytes have to leave this object's buffer
        // first.
        file.flush();
        // The second field has a non-ASCII name and a value that ends in a line break, so any
        // escaping, trimming or re-encoding would show up in the comparison.
        const QList<QPair<QByteArray, QByteArray>> fields{{"form-data; name=\"id\"", "7"},
                                                          {"form-data; name=\"名\"", "值\r\n"}};
        const QByteArray fileDisposition = "form-data; name=\"file\"; filename=\"a.mp3\"";

        QNetworkAccessManager manager;
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType, &manager);
        for (const auto &f : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, f.first);
            part.setBody(f.second);
            multipart->append(part);
        }
        // The two senders use separate handles because each reads from its own position; a shared
        // one would be at its end for the second.
        QFile reference(file.fileName());
        if (withFile) {
            QVERIFY(reference.open(QIODevice::ReadOnly));
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, fileDisposition);
            part.setBodyDevice(&reference);
            multipart->append(part);
        }
        QNetworkReply *reply = manager.post(QNetworkRequest(peer->url()), multipart);
        // The reference request has to finish first: the comparison below takes requests[0] as the
        // network manager's and requests[1] as the exchange's.
        QTRY_VERIFY(reply->isFinished());

        FormData form;
        for (const auto &f : fields)
            form.add(f.first, f.second);
        QFile ours(file.fileName());
        QVERIFY(ours.open(QIODevice::ReadOnly));
        if (withFile)
            form.addStreamed(fileDisposition);
        const Outcome o = run([&](HttpExchange &x) {
            x.post(peer->url(), {form.contentType(), form.head(), withFile ? &ours : nullptr,
                                 withFile ? ours.size() : 0, form.tail()});
        });
        QCOMPARE(o.events, (QStringList{"data", "finished"}));
        QCOMPARE(peer->requests.size(), 2);
        QCOMPARE(withoutBoundary(peer->requests[1]), withoutBoundary(peer->requests[0]));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("splitAt"); // the peer's second write starts there; -1: one write
        const QByteArray json = "{\"res\":true,\"info\":\"好\"}";
        const QByteArray ok =
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" +
            json;
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        QTest::newRow("length") << "HTTP/1.1 200 OK\r\nContent-Length: " +
                                       QByteArray::number(json.size()) + "\r\n\r\n" + json
                                << json << int(QNetworkReply::NoError) << -1;
        // Chunk sizes are hexadecimal byte counts. With 好 as three UTF-8 bytes the JSON is 25
        // bytes long, so the chunks are 5 and 20, the latter written as 14.
        QTest::newRow("chunked") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" +
                                        json.left(5) + "\r\n" +
                                        QByteArray::number(json.size() - 5, 16) + "\r\n" +
                                        json.mid(5) + "\r\n0\r\n\r\n"
                                 << json << int(QNetworkReply::NoError) << -1;
        QTest::newRow("gzip") << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                     QByteArray::number(gzip(json).size()) + "\r\n\r\n" + gzip(json)
                              << json << int(QNetworkReply::NoError) << -1;
        // Neither a length nor chunks: the peer's close ends the body and is no error here, unlike
        // in the "cut short" row.
        QTest::newRow("until closed")
            << "HTTP/1.0 200 OK\r\n\r\n" + json << json << int(QNetworkReply::NoError) << -1;
        // An HTTP error does not suppress the body: the page is delivered along with the failure.
        QTest::newRow("404 with a page")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnone")
            << QByteArray("none") << int(QNetworkReply::ContentNotFoundError) << -1;
        QTest::newRow("500") << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n")
                             << QByteArray() << int(QNetworkReply::InternalServerError) << -1;
        // Six of the 100 announced bytes arrive before the close. They are still delivered, and
        // the failure follows.
        QTest::newRow("cut short")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"res\"")
            << QByteArray("{\"res\"") << int(QNetworkReply::RemoteHostClosedError) << -1;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-x\r\n\r\n") << QByteArray()
                                  << int(QNetworkReply::ProtocolFailure) << -1;
        QTest::newRow("100 then 200 in two writes")
            << interim + ok << json << int(QNetworkReply::NoError) << interim.size();
        QTest::newRow("100 and 200 in one write")
            << interim + interim + ok << json << int(QNetworkReply::NoError) << -1;
        QTest::newRow("trailing bytes in the same write")
            << ok + "garbage\r\n"
            << json << int(QNetworkReply::NoError) << -1;
        // Splitting at ok.size() sends a complete reply first and the extra bytes 100 ms later,
        // when the exchange may already be done.
        QTest::newRow("trailing bytes in a later write")
            << ok + "garbage\r\n"
            << json << int(QNetworkReply::NoError) << ok.size();
        QTest::newRow("a second reply after the first")
            << ok + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nxyz" << json
            << int(QNetworkReply::NoError) << -1;
        // Those eight bytes are the gzip trailer, so the compressed data before it is whole and
        // the full JSON decodes. Content-Length matches the shortened body, which leaves the
        // missing trailer as the sole sign of damage.
        const QByteArray cutGzip = gzip(json).chopped(8); // the stream's end and checksum
        QTest::newRow("cut gzip")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                   QByteArray::number(cutGzip.size()) + "\r\n\r\n" + cutGzip
            << json << int(QNetworkReply::ProtocolFailure) << -1;
        // The zlib trailer is a four-byte checksum, so here too the whole text decodes and the
        // request must still fail.
        const QByteArray cutDeflate = deflated(json).chopped(4);
        QTest::newRow("cut deflate, chunked")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nTransfer-Encoding: "
               "chunked\r\n\r\n" +
                   QByteArray::number(cutDeflate.size(), 16) + "\r\n" + cutDeflate + "\r\n0\r\n\r\n"
            << json << int(QNetworkReply::ProtocolFailure) << -1;
        // Unlike 100, this status is not followed by a final HTTP reply, so it must not be skipped
        // as an interim one.
        QTest::newRow("101 switching protocols")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                          "Upgrade\r\n\r\n")
            << QByteArray() << int(QNetworkReply::ProtocolFailure) << -1;
        // Gzip allows several members in a row. A decoder that stopped at the first would deliver
        // just the first seven bytes.
        const QByteArray twoMembers = gzip(json.left(7)) + gzip(json.mid(7));
        QTest::newRow("gzip of two members")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                   QByteArray::number(twoMembers.size()) + "\r\n\r\n" + twoMembers
            << json << int(QNetworkReply::NoError) << -1;
        QTest::newRow("400") << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
                             << QByteArray() << int(QNetworkReply::ProtocolInvalidOperationError)
                             << -1;
    }

    void replies()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(int, splitAt);
        peer->answer = replyInTwoWrites(raw, splitAt);
        const Outcome o = run([&](HttpExchange &x) { x.get(peer->url()); });
        QCOMPARE(o.body, body);
        QCOMPARE(int(o.error), error);
        QCOMPARE(o.events.last(), QString("finished"));
        QCOMPARE(o.events.count("finished"), 1);
        // Qt numbers network and proxy errors below 200 and content, protocol and server errors
        // above. Among the rows with a body this picks "cut short" (2) and leaves out the 404
        // (203) and the damaged streams (399).
        if (error != QNetworkReply::NoError && !body.isEmpty() && error < 200)
            QVERIFY(o.events.indexOf("failed") > o.events.indexOf("data")); // network failure
    }

    // The cap holds for the decoded body: a small compressed body that inflates past it is cut
    // off as a large plain one is.
    void aReplyPastTheCapIsCutOff_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip bomb") << true;
    }
    void aReplyPastTheCapIsCutOff()
    {
        QFETCH(bool, compressed);
        const QByteArray bomb = gzip(QByteArray(HttpExchange::MaxReplyBytes + 4096, '\0'));
        // Checks the premise of the row: the compressed body has to be small, so that just a limit
        // on decoded bytes can stop it.
        QVERIFY(bomb.size() < 64 * 1024);
        peer->answer = [compressed, bomb](QTcpSocket *s) {
            if (compressed) {
                s->write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                         QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb);
                // The connection stays open in both rows, so the end of the request comes from the
                // cap and not from the peer closing.
                return;
            }
            // The length is true, 20 pieces of 1000000 bytes, so nothing but the size of the body
            // is out of order.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\n\r\n");
            for (int i = 0; i < 20; ++i)
                s->write(QByteArray(1000000, 'x'));
        };
        const Outcome o = run([&](HttpExchange &x) { x.get(peer->url()); });
        QVERIFY(o.cut);
        QCOMPARE(o.error, QNetworkReply::UnknownContentError);
        // What was decoded before the cap may be delivered, but not a byte beyond it.
        QVERIFY(o.body.size() <= HttpExchange::MaxReplyBytes);
    }

    void failuresToConnect()
    {
        // Read before close(), after which the server no longer reports its port. Nothing listens
        // there then, so the connection is refused.
        const quint16 port = peer->server.serverPort();
        peer->server.close();
        Outcome o =
            run([&](HttpExchange &x) { x.get(QUrl(QString("http://127.0.0.81:%1/").arg(port))); });
        QCOMPARE(o.error, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(o.events, (QStringList{"failed", "finished"}));
        o = run([](HttpExchange &x) { x.get(QUrl()); }); // no device address
        QCOMPARE(o.error, QNetworkReply::ProtocolUnknownError);
    }

    // Every request ends: a peer that accepts and never answers times out, while one that
    // takes a long upload slowly but steadily does not.
    void inactivityEndsARequest()
    {
        // The default applies to exchanges made later, so it is set before run() creates one.
        HttpExchange::setDefaultIdleTimeout(300);
        QElapsedTimer t;
        t.start();
        Outcome o = run([&](HttpExchange &x) { x.get(peer->url()); });
        QCOMPARE(o.error, QNetworkReply::TimeoutError);
        QVERIFY(t.elapsed() >= 300);

        HttpExchange::setDefaultIdleTimeout(1500); // room for a peer held up on a busy machine
        peer->readSlowly = true; // 64 KB every 100 ms, into a small receive buffer
        // Set on the listening socket, because accepted connections take their buffer size from
        // it. With a large kernel buffer the upload could be out long before the peer had read it.
        const int small = 32 * 1024;
        ::setsockopt(int(peer->server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small,
                     sizeof small);
        peer->answer = replyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        Upload upload;
        QVERIFY(upload.make());
        QList<qint64> progress;
        t.restart();
        o = run(
            [&](HttpExchange &x) {
                QObject::connect(&x, &HttpExchange::uploadProgress,
                                 [&](qint64 sent, qint64) { progress << sent; });
                x.post(peer->url(), upload.body());
            },
            60000);
        QVERIFY2(o.error == QNetworkReply::NoError, qPrintable(QString::number(o.error)));
        QCOMPARE(o.events, (QStringList{"data", "finished"}));
        // Steady reading takes about 4.8 s, over three times the 1.5 s idle limit. A timer that
        // progress did not restart would have ended the request.
        QVERIFY(t.elapsed() > 3000); // far longer than the idle time
        QCOMPARE(progress.last(), upload.total());
    }

    // However steady the trickle, a request ends at its deadline (1.5 s here, with 30 s of
    // inactivity allowed); interim replies without end end it sooner.
    void everyRequestEndsByItsDeadline_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("byDeadline"); // else by the limit on interim replies
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        QTest::newRow("a header a byte at a time")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ") << QByteArray("a") << 1 << 100 << true;
        // At one byte per 100 ms this body would need 10000 s, while each byte counts as activity.
        QTest::newRow("a body a byte at a time")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") << QByteArray("{")
            << 1 << 100 << true;
        // The interim reply is 25 bytes, so at 50 ms a byte one takes 1.25 s and the second is
        // still incomplete at the 1.5 s deadline.
        QTest::newRow("100 Continue a byte at a time")
            << QByteArray() << interim << 1 << 50 << true;
        // Whole interim replies every 20 ms would come to about 75 by the deadline, so the limit
        // on their number has to act before that.
        QTest::newRow("endless 100 Continue")
            << QByteArray() << interim << interim.size() << 20 << false;
    }
    void everyRequestEndsByItsDeadline()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, filler);
        QFETCH(int, pieceBytes);
        QFETCH(int, pauseMs);
        QFETCH(bool, byDeadline);
        peer->answer = drip(prefix, filler, pieceBytes, pauseMs);
        const Outcome o = run(
            [&](HttpExchange &x) {
                x.setDeadline(1500);
                x.get(peer->url());
            },
            30000);
        QCOMPARE(o.events.last(), QString("finished"));
        // Tells the two endings apart by the exchange's own flag as well as by the error code.
        QCOMPARE(o.pastDeadline, byDeadline);
        QCOMPARE(o.error,
                 byDeadline ? QNetworkReply::TimeoutError : QNetworkReply::ProtocolFailure);
        QCOMPARE(HttpExchange::deadlineFor(0), 60000);
        // 3 MiB is 48 pieces of 64 KiB, which adds 48 s to the base of 60 s.
        QCOMPARE(HttpExchange::deadlineFor(3 << 20), 60000 + 48 * 1000); // 1 s per 64 KiB
    }

    // An upload is done only once its whole body is out: a reply that comes before counts
    // then, and not at all when the device closes first.
    void anEarlyReplyToAnUpload_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::newRow("and reads on") << false;
        QTest::newRow("and closes") << true;
    }
    void anEarlyReplyToAnUpload()
    {
        QFETCH(bool, closes);
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n{\"res\":true}";
        peer->answerEarly = true;
        // In the open case the peer answers at the head and goes on reading, so the rest of the
        // upload can still leave. In the other it closes right after the reply.
        peer->answer = closes ? replyWith(ok) : Peer::Answer([ok](QTcpSocket *s) { s->write(ok); });
        Upload upload;
        QVERIFY(upload.make());
        const qint64 total = upload.total();
        QStringList order;
        const Outcome o = run([&](HttpExchange &x) {
            QObject::connect(&x, &HttpExchange::received, [&] {
                if (!order.contains("reply"))
                    order << "reply";
            });
            QObject::connect(&x, &HttpExchange::uploadProgress, [&](qint64 sent, qint64) {
                // Progress is reported along the way too; just the report that reaches the full
                // length marks the body as sent.
                if (sent == total)
                    order << "body sent";
            });
            QObject::connect(&x, &HttpExchange::finished, [&] { order << "finished"; });
            x.post(peer->url(), upload.body());
        });
        if (closes) {
            QVERIFY(o.error != QNetworkReply::NoError);
            QVERIFY(!order.contains("body sent"));
        } else {
            QCOMPARE(o.error, QNetworkReply::NoError);
            // The reply's bytes may be passed on while the upload is still running, but finished
            // has to wait for the last body byte.
            QCOMPARE(order, (QStringList{"reply", "body sent", "finished"}));
        }
    }

    // The announced length is what is sent: a file that shrinks while it is sent ends the
    // request at once, one that grows sends no more than it announced.
    void anUploadSourceThatChangesSize_data()
    {
        QTest::addColumn<qint64>("sizeWhileSent");
        QTest::newRow("shrinks") << qint64(1000);
        QTest::newRow("grows") << qint64(5 << 20);
    }
    void anUploadSourceThatChangesSize()
    {
        QFETCH(qint64, sizeWhileSent);
        peer->answer = replyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(QByteArray(3 << 20, 'u'));
        file.flush();
        file.seek(0);
        // Taken before the resize, since this number goes into the request and the file's later
        // size must not change it.
        const qint64 announced = file.size();
        FormData form;
        form.addStreamed("form-data; name=\"file\"; filename=\"a.mp3\"");
        const Outcome o = run([&](HttpExchange &x) {
            x.post(peer->url(), {form.contentType(), form.head(), &file, announced, form.tail()});
            // Runs after post() has returned but before run() enters the event loop, so the change
            // falls within the upload. A failed QVERIFY here leaves just this lambda, not the test
            // function.
            QVERIFY(QFile::resize(file.fileName(), sizeWhileSent));
        });
        if (sizeWhileSent < announced) {
            QCOMPARE(o.events, (QStringList{"failed", "finished"}));
            QCOMPARE(o.error, QNetworkReply::UnknownContentError);
        } else {
            QCOMPARE(o.events, (QStringList{"data", "finished"}));
            QCOMPARE(peer->requests.size(), 1);
            // The peer takes the request as complete at its announced length. Had extra file bytes
            // been sent, they would sit where the form's tail belongs.
            QVERIFY(peer->requests[0].endsWith(form.tail()));
        }
    }

    // Statuses fail with the codes the network manager gives them.
    void statusesFailAsWithTheNetworkManager_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {400, 401, 403, 404, 405, 409, 410, 418, 422, 500, 501, 503, 504})
            QTest::newRow(qPrintable(QString::number(status))) << status;
    }
    void statusesFailAsWithTheNetworkManager()
    {
        QFETCH(int, status);
        peer->answer = replyWith("HTTP/1.1 " + QByteArray::number(status) +
                                 " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // The expected code comes from a live request to the same peer, so the test holds no table
        // of its own.
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(peer->url()));
        QTRY_VERIFY(reply->isFinished());
        const Outcome o = run([&](HttpExchange &x) { x.get(peer->url()); });
        QCOMPARE(o.error, reply->error());
    }

    // Requests that hang hold up no other: seven unanswered, the eighth is answered at once.
    void aHungRequestHoldsUpNoOther()
    {
        Peer answering;
        // The constructor has already bound the usual address, and a server has to stop listening
        // before it can listen on another.
        answering.server.close();
        answering.server.listen(QHostAddress("127.0.0.82"));
        answering.answer = replyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        QList<HttpExchange *> hung;
        for (int i = 0; i < 7; ++i) {
            // The parent is a fallback: if a check below returns early, the exchanges are deleted
            // with the test object instead of by qDeleteAll().
            hung << new HttpExchange(this);
            hung.last()->get(peer->url());
        }
        // Waits until the peer has accepted all seven, so that they are really pending when the
        // eighth starts.
        QTRY_COMPARE(peer->connections, 7);
        const Outcome o = run(
            [&](HttpExchange &x) {
                x.get(QUrl(QString("http://127.0.0.82:%1/").arg(answering.server.serverPort())));
            },
            5000);
        QCOMPARE(o.body, QByteArray("{}"));
        qDeleteAll(hung);
    }
};

// Runs the tests under a QCoreApplication: sockets and timers need its event loop, but no display
// is required.
QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"
