// The request client against the device simulator and against a raw socket that keeps the
// exact bytes of a request.
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "support/debuglines.h"
#include "support/simprocess.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <functional>

namespace
{

using Call = std::function<void(QHTTP *, const QString &url)>;
using Parts = QList<QPair<QByteArray, QByteArray>>; // Content-Disposition, body

// Accepts one connection, keeps the whole request and answers "{}".
class RawCapture : public QObject
{
public:
    // Listening without a port number lets the system pick a free one, which url() then reads
    // back. That is why the address of a capture can't be written as a constant.
    RawCapture()
    {
        server.listen(QHostAddress("127.0.0.22"));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            // readyRead may arrive with just a part of the request, so the bytes are gathered and
            // complete() is asked again after each piece. Answering at the first piece could lose
            // the rest of the body.
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                request += s->readAll();
                if (complete()) {
                    // The length of 2 matches "{}". disconnectFromHost() still sends what is
                    // waiting to be written before it closes, so the reply is not lost.
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                    s->disconnectFromHost();
                }
            });
        });
    }
    QString url() const { return QString("http://127.0.0.22:%1/user/x").arg(server.serverPort()); }
    // A request is whole when the bytes after the header reach the announced length. With the
    // header ending at byte 100 and a Content-Length of 20, that takes 100 + 4 + 20 = 124 bytes. A
    // request without that header counts as having no body.
    bool complete() const
    {
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // Header names may come in any case, so the search runs on a lower-case copy. The 15 below
        // is the length of "content-length:".
        const QByteArray head = request.left(end).toLower();
        const int at = head.indexOf("content-length:");
        const int length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        return request.size() >= end + 4 + length;
    }
    // Cuts a multipart body into its parts by hand, so that the expected values are compared with
    // the bytes sent and not with another parser's reading. A request with no body never enters
    // the loop and gives an empty list, which getSendsNoBody relies on.
    Parts parts() const
    {
        const int headEnd = request.indexOf("\r\n\r\n");
        const QByteArray head = request.left(headEnd);
        const int b = head.indexOf("boundary=");
        QByteArray boundary = head.mid(b + 9, head.indexOf("\r\n", b) - b - 9);
        // The boundary may be quoted in the header but is never quoted in the body, so both
        // quotation marks come off.
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        Parts out;
        const QByteArray body = request.mid(headEnd + 4);
        const QByteArray sep = "--" + boundary;
        int pos = body.indexOf(sep);
        while (pos >= 0) {
            const int start = pos + sep.size();
            // A separator followed by "--" closes the body, and no part comes after it.
            if (body.mid(start, 2) == "--")
                break;
            const int next = body.indexOf(sep, start);
            // With start at 40 and next at 100 this takes the 56 bytes from 42 to 97: two are
            // skipped after the separator and two are left off before the next one. Without that,
            // a value would carry a line break that isn't part of it.
            const QByteArray part = body.mid(start + 2, next - start - 4); // drop CRLFs
            const int split = part.indexOf("\r\n\r\n");
            QByteArray disposition;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes. The 20 is the length of "content-disposition:".
            for (const QByteArray &line : part.left(split).split('\n')) {
                if (line.toLower().startsWith("content-disposition:"))
                    disposition = line.mid(20).trimmed();
            }
            out.append({disposition, part.mid(split + 4)});
            pos = next;
        }
        return out;
    }
    // Public so that a test can look at the request line itself, as getSendsNoBody does.
    QByteArray request;

private:
    QTcpServer server;
};

// The disposition expected for a plain form field, without a file name. The operations() table is
// written in terms of it.
QByteArray named(const QByteArray &name)
{
    return "form-data; name=\"" + name + '"';
}

} // namespace

// Most tests talk to one simulator process, which records requests and plays prepared replies.
// Where the exact bytes matter they use a RawCapture of their own instead.
class TestQHttp : public QObject
{
    Q_OBJECT
    SimProcess *sim = nullptr;

    // Runs one request to its end; returns the signals in order ("error", "over").
    QStringList run(const Call &call, const QString &url, QByteArray *body = nullptr,
                    int *code = nullptr, int timeoutMs = 10000)
    {
        // The client is not deleted here: it removes itself after its reply, as
        // deletesItselfAfterTheReply checks. The signals are connected before the call starts the
        // request, so none can be missed.
        QStringList events;
        auto *client = new QHTTP;
        connect(client, &QHTTP::error,
                [&events](QNetworkReply::NetworkError, int) { events << "error"; });
        connect(client, QOverload<QByteArray, int>::of(&QHTTP::over),
                [&](const QByteArray &d, int c) {
                    events << "over";
                    if (body)
                        *body = d;
                    if (code)
                        *code = c;
                });
        call(client, url);
        // Waits for "over" and not for "error", because a failed request gives both and "error"
        // comes first. If "over" doesn't come in time, "timeout" is added and the comparison with
        // the expected list fails.
        if (!QTest::qWaitFor([&events] { return events.contains("over"); }, timeoutMs))
            events << "timeout";
        return events;
    }

private slots:
    void initTestCase()
    {
        // Fixed to UTF-8 so that conversions through the locale's codec give the same result on
        // each machine, whatever its own settings.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        sim = new SimProcess("127.0.0.21");
        QVERIFY(sim->started());
    }
    void cleanupTestCase() { delete sim; }
    // The simulator process lives through all tests, so its prepared replies and recorded requests
    // are cleared before each one. Counts such as the four requests in
    // cookiesAreNeitherStoredNorSent depend on that.
    void init() { sim->clear(); }
    // The timeout is a setting of the class and not of one client. It is put back here, where it
    // runs even after a failed test, so that a shortened one doesn't reach the tests that follow.
    void cleanup() { QHTTP::setDefaultInactivityTimeout(30000); }

    // The outer "res" tells whether the body was JSON at all. The device's own verdict stays
    // inside "obj": the row "object" has false inside and true outside.
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("res");
        QTest::addColumn<QJsonObject>("obj");
        QTest::newRow("empty") << QByteArray() << false << QJsonObject();
        QTest::newRow("not json") << QByteArray("<html>502</html>") << false << QJsonObject();
        QTest::newRow("array") << QByteArray("[]") << true << QJsonObject();
        QTest::newRow("object") << QByteArray("{\"res\":false,\"info\":\"x\"}") << true
                                << QJsonObject{{"res", false}, {"info", "x"}};
        QTest::newRow("truncated") << QByteArray("{\"res\":tr") << false << QJsonObject();
    }
    void parseReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, res);
        QFETCH(QJsonObject, obj);
        const QJsonObject env = QHTTP::parseReply(body);
        QCOMPARE(env.value("res").toBool(), res);
        QCOMPARE(env.contains("obj"), res);
        // toObject() gives an empty object for a value of another type, so the array row compares
        // equal to an empty object although "obj" is present.
        QCOMPARE(env.value("obj").toObject(), obj);
    }

    // Percentages are rounded to the nearest whole number and halves go up: 1 of 3 is 33.3 and
    // gives 33, 2 of 3 is 66.7 and gives 67, 1 of 200 is 0.5 and gives 1.
    void uploadPercent_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("half") << qint64(512) << qint64(1024) << qint64(50);
        QTest::newRow("third") << qint64(1) << qint64(3) << qint64(33);
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << qint64(67);
        QTest::newRow("half rounds up") << qint64(1) << qint64(200) << qint64(1);
        QTest::newRow("done") << qint64(7) << qint64(7) << qint64(100);
    }
    void uploadPercent()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(qint64, percent);
        QCOMPARE(QHTTP::uploadPercent(sent, total), percent);
    }

    void chunkedReplyIsDeliveredOnceWhole()
    {
        QByteArray big = "{\"res\":true,\"info\":\"" + QByteArray(20000, 'a') + "\"}";
        // The reply leaves the simulator in five pieces, yet "over" has to come once, with all of
        // them joined.
        sim->canned("/user/list_plant", big, 5);
        QByteArray body;
        int code = 0;
        const QStringList events = run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
                                       sim->baseUrl() + "user/list_plant", &body, &code);
        QCOMPARE(events, QStringList{"over"});
        QCOMPARE(body, big);
        QCOMPARE(code, 6);
    }

    // Requests and replies are logged as text a reader can read, with their request code.
    void requestsAndRepliesAreLoggedAsText()
    {
        const QByteArray big = "{\"res\":true,\"list\":[{\"name\":\"默认方案\"}],\"info\":\"" +
                               QByteArray(2000, 'a') + "\"}";
        sim->canned("/user/add_plant", big);
        // Static because a Qt message handler is a plain function pointer, and a lambda with
        // captures can't become one. Being static it outlives the test, so it is emptied first.
        static QStringList lines;
        lines.clear();
        showDebugLines("lumora.http");
        // The handler replaces the test library's own while it is installed, so it stays in place
        // for this one request and the previous one is put back before anything is checked.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
                if (QByteArray(c.category) == "lumora.http")
                    lines << m;
            });
        run([](QHTTP *h, const QString &u) { h->postPlatName(u, 7, "上课\n铃"); },
            sim->baseUrl() + "user/add_plant");
        qInstallMessageHandler(previous);
        // value(0) gives an empty string when no line matches, so the check fails with the
        // gathered lines as its message instead of reading past the end of the list.
        const QString request = lines.filter("request 7 POST").value(0);
        // The line feed in the name has to appear as a backslash and an "n", which keeps the entry
        // on one line.
        QVERIFY2(request.contains("user/add_plant") && request.contains("platname=上课\\n铃"),
                 qPrintable(lines.join('\n')));
        const QString reply = lines.filter("reply 7 from").value(0);
        QVERIFY2(reply.contains("{\"res\":true,\"list\":[{\"name\":\"默认方案\"}]"),
                 qPrintable(reply));
        // The reply is over 2000 bytes: the line gives the full size but shows only its beginning.
        QVERIFY(reply.contains(QString("(%1 bytes)").arg(big.size())));
        QVERIFY(reply.size() < 500);
    }

    // The limit counts characters while the note gives bytes: "默认方案" has 4 characters of 3 bytes
    // each, so a limit of 2 shows "默认" and 12 bytes. The emoji takes two UTF-16 units, and a limit
    // of 2 would fall between them, so it is kept whole. A cut inside a long text must not make it
    // count as "not text".
    void logText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("{\"name\":\"默认\"}") << 300
                              << QString("{\"name\":\"默认\"}");
        QTest::newRow("line breaks and controls")
            << QByteArray("a\r\nb\tc\x01") << 300 << QString("a\\r\\nb\\tc\\x01");
        QTest::newRow("cut") << QByteArray("默认方案") << 2 << QString("默认... (12 bytes)");
        QTest::newRow("a pair not split") << QByteArray("a🎵b") << 2 << QString("a🎵... (6 bytes)");
        QTest::newRow("not UTF-8")
            << QByteArray("ab\xff\xfe") << 300 << QString("(4 bytes, not text)");
        QTest::newRow("a character cut where decoding stops")
            << QByteArray("默认方案默认方案") << 3 << QString("默认方... (24 bytes)");
        QTest::newRow("empty") << QByteArray() << 300 << QString();
    }
    void logText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxChars);
        QFETCH(QString, shown);
        // The leading :: is needed: inside this class the plain name means the test function.
        QCOMPARE(::logText(bytes, maxChars), shown);
    }

    void emptyBodyAndArrayBody()
    {
        sim->canned("/user/listfile", "");
        // Starts with a value that is not empty, so an empty body afterwards proves that "over"
        // delivered it. The tests of failing requests below do the same.
        QByteArray body = "x";
        run([](QHTTP *h, const QString &u) { h->postV1(u, 1); }, sim->baseUrl() + "user/listfile",
            &body);
        QVERIFY(body.isEmpty());
        QCOMPARE(QHTTP::parseReply(body).value("res").toBool(), false);
        sim->canned("/user/listfile", "[]");
        run([](QHTTP *h, const QString &u) { h->postV1(u, 1); }, sim->baseUrl() + "user/listfile",
            &body);
        QCOMPARE(body, QByteArray("[]"));
        QCOMPARE(QHTTP::parseReply(body).value("res").toBool(), true);
    }

    void twoRequestsKeepTheirCodesInAnswerOrder()
    {
        // The answer to the first request is held back 600 ms, so the second request overtakes it.
        sim->canned("/user/list_plant", "{\"res\":true}", 1, 600);
        QList<int> codes;
        auto *slow = new QHTTP;
        auto *fast = new QHTTP;
        for (QHTTP *h : {slow, fast})
            connect(h, QOverload<QByteArray, int>::of(&QHTTP::over),
                    [&codes](const QByteArray &, int c) { codes << c; });
        slow->postV1(sim->baseUrl() + "user/list_plant", 6);
        fast->postV1(sim->baseUrl() + "user/listfile", 4);
        QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 2, 10000);
        // Code 6 was sent first and arrives last. Each client reports its own code, so callers can
        // tell replies apart without relying on their order.
        QCOMPARE(codes, (QList<int>{4, 6}));
    }

    void refusedConnectionGivesErrorThenOver()
    {
        QByteArray body = "x";
        const QStringList events = run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
                                       "http://127.0.0.23:12080/user/list_plant", &body);
        // A failure is reported twice: as "error", and then as "over" with an empty body. Code
        // that waits for "over" alone therefore still sees the request end.
        QCOMPARE(events, (QStringList{"error", "over"}));
        QVERIFY(body.isEmpty());
    }

    void deletesItselfAfterTheReply()
    {
        QPointer<QHTTP> client = new QHTTP;
        QSignalSpy over(client.data(), QOverload<QByteArray, int>::of(&QHTTP::over));
        client->postV1(sim->baseUrl() + "user/list_plant", 6);
        QTRY_COMPARE(over.count(), 1);
        // Nothing here deletes the client. It is waited for separately from the signal, since the
        // object may still exist for a moment after "over".
        QTRY_VERIFY(client.isNull());
    }

    void defaultInactivityTimeoutIsAboutHalfAMinute()
    {
        QCOMPARE(QHTTP::defaultInactivityTimeout(), 30000);
        QVERIFY(QHTTP::defaultReplyLimit >= 16 * 1024 * 1024);
    }

    // A device that takes the request and never answers: the request still ends, as a
    // network error followed by an empty body.
    void silentDeviceTimesOut()
    {
        // One second against an answer held back for sixty: the client's own timeout has to be
        // what ends the request.
        QHTTP::setDefaultInactivityTimeout(1000);
        sim->canned("/user/list_plant", "{\"res\":true}", 1, 60000);
        QList<QNetworkReply::NetworkError> errors;
        QByteArray body = "x";
        const QStringList events = run(
            [&errors](QHTTP *h, const QString &u) {
                // run() records only that an error came, so a second connection keeps which one it
                // was.
                connect(h, &QHTTP::error,
                        [&errors](QNetworkReply::NetworkError e, int) { errors << e; });
                h->postV1(u, 6);
            },
            sim->baseUrl() + "user/list_plant", &body);
        QCOMPARE(events, (QStringList{"error", "over"}));
        QCOMPARE(errors, QList<QNetworkReply::NetworkError>{QNetworkReply::TimeoutError});
        QVERIFY(body.isEmpty());
    }

    // Progress in either direction keeps a request alive well past the inactivity timeout.
    void movingTransfersNeverTimeOut()
    {
        QHTTP::setDefaultInactivityTimeout(1000);
        const QByteArray big = "{\"res\":true,\"info\":\"" + QByteArray(3000, 'a') + "\"}";
        // The whole reply takes about 3 seconds, three times the timeout, while the gaps are 30
        // ms. A limit on the total time would cut it off, a limit on silence doesn't.
        sim->canned("/user/list_plant", big, 100); // 100 pieces, 30 ms apart
        QByteArray body;
        QCOMPARE(run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
                     sim->baseUrl() + "user/list_plant", &body),
                 QStringList{"over"});
        QCOMPARE(body, big);

        // Loopback buffers hold megabytes, so a slowly read upload shows progress only as
        // often as the device frees room: a few seconds here.
        QHTTP::setDefaultInactivityTimeout(3000);
        QTemporaryDir dir;
        QFile f(dir.filePath("slow.mp3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize() makes a file of 16 MiB without writing its content, which doesn't matter here.
        QVERIFY(f.resize(16 << 20));
        f.close();
        // 16 MiB in 4 KiB pieces are 4096 pauses of 2 ms, over 8 seconds in all. That is more than
        // the 6 seconds, twice the timeout, required below.
        sim->setState({{"readPauseMs", 2}}); // the device reads 4 KiB pieces, 2 ms apart
        QElapsedTimer took;
        took.start();
        const QStringList events =
            run([&f](QHTTP *h, const QString &u) { h->uploadFile(u, 2, f.fileName()); },
                sim->baseUrl() + "user/uploadfile", nullptr, nullptr, 120000);
        QCOMPARE(events, QStringList{"over"});
        // Guards the test itself: an upload that finished quickly would pass without having shown
        // that progress keeps it alive. If the size, the pause or the timeout changes, this has to
        // hold still.
        QVERIFY2(took.elapsed() > 2 * QHTTP::defaultInactivityTimeout(),
                 "the upload was not slow enough to prove anything");
        // The file is the second part, after the PostV1 field. Its size shows that the upload
        // arrived whole.
        QCOMPARE(sim->requestsTo("/user/uploadfile")[0]
                     .toObject()
                     .value("parts")
                     .toArray()[1]
                     .toObject()
                     .value("size")
                     .toInt(),
                 16 << 20);
    }

    // Seven requests the device never answers: the eighth still leaves at once and is
    // answered while they hang.
    void hungRequestsDoNotHoldBackOthers()
    {
        // Seven is one more than the six connections QNetworkAccessManager opens to one host at a
        // time, so with a single shared manager the seventh request would already have to wait.
        sim->canned("/user/list_plant", "{}", 1, 60000, 7);
        // These clients get no reply within the test, so they would not remove themselves. The
        // vector owns them and ends them with the test.
        std::vector<std::unique_ptr<QHTTP>> hung;
        int hungOver = 0;
        for (int i = 0; i < 7; ++i) {
            hung.emplace_back(new QHTTP);
            connect(hung.back().get(), QOverload<QByteArray, int>::of(&QHTTP::over),
                    [&hungOver] { ++hungOver; });
            hung.back()->postV1(sim->baseUrl() + "user/list_plant", 6);
        }
        // All seven have to be hanging at the device before the eighth starts, or it might simply
        // have been first.
        QVERIFY(QTest::qWaitFor([this] { return sim->requestsTo("/user/list_plant").size() == 7; },
                                20000));
        QByteArray body;
        QCOMPARE(run([](QHTTP *h, const QString &u) { h->postV1(u, 4); },
                     sim->baseUrl() + "user/listfile", &body),
                 QStringList{"over"});
        QVERIFY(body.contains("filelist"));
        // None of the seven has ended, so the eighth did not profit from a connection that one of
        // them gave up.
        QCOMPARE(hungOver, 0);
    }

    // A reply above the cap is cut off and arrives empty: never taken for JSON.
    void oversizedReplyIsCutOff()
    {
        // The filling alone is as long as the cap, so the few bytes of JSON around it are what
        // push the reply over.
        const QByteArray huge =
            "{\"res\":true,\"data\":\"" + QByteArray(QHTTP::defaultReplyLimit, 'm') + "\"}";
        sim->canned("/user/get_amixer", huge);
        QByteArray body = "x";
        const QStringList events = run([](QHTTP *h, const QString &u) { h->postCcc(u, 17); },
                                       sim->baseUrl() + "user/get_amixer", &body, nullptr, 60000);
        // Cutting off gives no "error", just "over" with an empty body. parseReply() then reports
        // false for it, so a caller that checks "res" treats it as a failed reply.
        QCOMPARE(events, QStringList{"over"});
        QVERIFY(body.isEmpty());
        QCOMPARE(QHTTP::parseReply(body).value("res").toBool(), false);
    }

    // Cookies a device or an update service hands out are neither kept nor sent back, not
    // even along a redirect.
    void cookiesAreNeitherStoredNorSent()
    {
        const QJsonObject setCookie{{"Set-Cookie", "session=secret; Path=/"}};
        sim->canned("/user/list_plant", "{}", 1, 0, 1, 200, -1, setCookie);
        run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
            sim->baseUrl() + "user/list_plant");
        // The first reply set the cookie. This second request to the same device is the one that
        // would carry it back.
        run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
            sim->baseUrl() + "user/list_plant");
        QJsonObject redirect = setCookie;
        // The redirect sets the cookie too, so the request that follows it is a second chance for
        // it to be sent.
        redirect.insert("Location", sim->baseUrl() + "getvs/rividavo.php");
        sim->canned("/getvs/moved.php", "", 1, 0, 1, 302, -1, redirect);
        QByteArray body;
        run(
            [](QHTTP *h, const QString &u) {
                h->followRedirectsRequiringOk(5);
                h->getUrl(u, 1);
            },
            sim->baseUrl() + "getvs/moved.php", &body);
        QVERIFY(body.contains("updateary"));
        const QJsonArray requests = sim->requests();
        // Two posts, the redirect and its target. The exact count makes sure the loop below looks
        // at the followed request as well.
        QCOMPARE(requests.size(), 4);
        for (const QJsonValue &r : requests)
            QVERIFY2(!r.toObject().value("headers").toObject().contains("cookie"),
                     qPrintable(r.toObject().value("path").toString()));
    }

    // Downloads follow a few redirects and then need a 200; anything else is a failure with
    // an empty body.
    void downloadsRequireOk_data()
    {
        // Five redirects is the limit the test passes to the client, so five succeed and six fail.
        // 204 is a success in HTTP and still fails here, as does a 302 that names no target.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain 200") << 200 << 0 << true;
        QTest::newRow("five redirects") << 200 << 5 << true;
        QTest::newRow("six redirects") << 200 << 6 << false;
        QTest::newRow("not found") << 404 << 0 << false;
        QTest::newRow("no content") << 204 << 0 << false;
        QTest::newRow("redirect without target") << 302 << 0 << false;
    }
    void downloadsRequireOk()
    {
        QFETCH(int, status);
        QFETCH(int, redirects);
        QFETCH(bool, ok);
        const QString target = sim->baseUrl() + "files/x.bin";
        sim->canned("/files/x.bin", status == 200 ? "payload" : "<html>page</html>", 1, 0, 1,
                    status);
        // Builds the chain from its end: with two redirects, hop2 leads to the target and hop1
        // leads to hop2. The request starts at hop1, or at the target when there are no redirects.
        for (int i = redirects; i > 0; --i)
            sim->canned(
                QString("/files/hop%1").arg(i), "moved", 1, 0, 1, 302, -1,
                {{"Location",
                  i == redirects ? target : sim->baseUrl() + QString("files/hop%1").arg(i + 1)}});
        QByteArray body = "x";
        const QStringList events = run(
            [](QHTTP *h, const QString &u) {
                h->followRedirectsRequiringOk(5);
                h->getUrl(u, 3);
            },
            redirects ? sim->baseUrl() + "files/hop1" : target, &body);
        // A wrong status counts as a network failure does: "error" first, then "over" with an
        // empty body, so the error page's text never reaches the caller.
        QCOMPARE(events, ok ? QStringList{"over"} : (QStringList{"error", "over"}));
        QCOMPARE(body, ok ? QByteArray("payload") : QByteArray());
    }

    // A redirected download is the target's body and nothing else, every time: the network
    // manager's own following could send the first request again on its connection and hand
    // over both bodies as one. Waited for with an event loop of its own, which reacts at once.
    void aRedirectedDownloadIsTheTargetAlone()
    {
        sim->setState(
            {{"downloads", QJsonObject{{"first.bin", QString("Zmlyc3Q=")},      // "first"
                                       {"target.bin", QString("dGFyZ2V0")}}}}); // "target"
        // A body sent twice would depend on timing and show up now and then, hence the many
        // rounds. Each one prepares the redirect again and uses a new client.
        for (int i = 0; i < 1000; ++i) {
            sim->canned("/files/first.bin", "moved", 1, 0, 1, 302, -1,
                        {{"Location", sim->baseUrl() + "files/target.bin"}});
            auto *client = new QHTTP;
            QByteArray body;
            QEventLoop loop;
            connect(client, QOverload<QByteArray, int>::of(&QHTTP::over),
                    [&](const QByteArray &d, int) {
                        body = d;
                        loop.quit();
                    });
            // Ends the loop if no reply comes, and the body, still empty, then fails the
            // comparison. With the loop as its context, the timer's call is dropped once the loop
            // is gone, so earlier rounds can't disturb later ones.
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            client->followRedirectsRequiringOk(5);
            client->getUrl(sim->baseUrl() + "files/first.bin", 3);
            loop.exec();
            QCOMPARE(body, QByteArray("target"));
        }
    }

    // Each entry of operations() becomes a row of its own. Only its index goes through the table,
    // and the test looks the entry up again, so a new operation needs no change here.
    void partsAreSentInOrder_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < operations().size(); ++i)
            QTest::newRow(operations()[i].first.toLatin1()) << i;
    }
    void partsAreSentInOrder()
    {
        QFETCH(int, row);
        const auto &op = operations()[row];
        RawCapture capture;
        run(op.second.first, capture.url());
        // Compares names, values and order at once, as raw bytes. A missing, extra or swapped
        // field fails the row named after the operation.
        QCOMPARE(capture.parts(), op.second.second);
    }

    void getSendsNoBody()
    {
        RawCapture capture;
        run([](QHTTP *h, const QString &u) { h->getUrl(u, 25); }, capture.url());
        QVERIFY(capture.request.startsWith("GET /user/x HTTP/1.1"));
        // parts() finds no separator in an empty body, so an empty list means that no form was
        // sent.
        QVERIFY(capture.parts().isEmpty());
    }

    // The file part's header, byte for byte: UTF-8, with '"', CR and LF percent-encoded.
    void fileNameInTheDisposition_data()
    {
        // The marks are encoded because they have a meaning in the header: a quotation mark would
        // end the name early, and a line break would end the header line and turn the rest of the
        // name into a header of its own.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("disposition");
        QTest::newRow("plain") << "a.mp3"
                               << QByteArray("form-data; name=\"file\"; filename=\"a.mp3\"");
        QTest::newRow("utf-8") << "歌.mp3"
                               << QByteArray(
                                      "form-data; name=\"file\"; filename=\"\xe6\xad\x8c.mp3\"");
        QTest::newRow("quote") << "a\"b.mp3"
                               << QByteArray("form-data; name=\"file\"; filename=\"a%22b.mp3\"");
        QTest::newRow("line break")
            << "a\r\nContent-Type: x.mp3"
            << QByteArray("form-data; name=\"file\"; filename=\"a%0D%0AContent-Type: x.mp3\"");
    }
    void fileNameInTheDisposition()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, disposition);
        // The names are real file names, so the test needs a file system that accepts quotation
        // marks and line breaks in them.
        QTemporaryDir dir;
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mp3");
        f.close();
        RawCapture capture;
        run([&f](QHTTP *h, const QString &u) { h->uploadFile(u, 2, f.fileName()); }, capture.url());
        const Parts parts = capture.parts();
        // The first part is the PostV1 field, which is why the file is looked for at index 1.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1].first, disposition);
        QCOMPARE(parts[1].second, QByteArray("mp3"));
    }

    void uploadStreamsTheFileWithItsName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("歌曲 \"一\".mp3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Large enough to be sent as a stream rather than in one small write. The MD5 sum below
        // proves the content without moving it back from the simulator.
        const QByteArray bytes(300000, 'z');
        f.write(bytes);
        f.close();
        QList<qint64> progress;
        QList<qint64> totals;
        run(
            [&](QHTTP *h, const QString &u) {
                connect(h, &QHTTP::uplodpros, [&](qint64 a, qint64 b) {
                    progress << a;
                    totals << b;
                });
                h->uploadFile(u, 2, path);
            },
            sim->baseUrl() + "user/uploadfile");
        // The total is always 100 because the signal carries percentages and not bytes. all_of is
        // also true for an empty list, so the check that progress came at all, further down, is
        // needed too.
        QVERIFY(std::all_of(totals.begin(), totals.end(), [](qint64 b) { return b == 100; }));
        const QJsonObject last = sim->requestsTo("/user/uploadfile").last().toObject();
        const QJsonArray parts = last.value("parts").toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject().value("name").toString(), QString("PostV1"));
        QCOMPARE(parts[1].toObject().value("filename").toString(), QString("歌曲 \"一\".mp3"));
        QCOMPARE(parts[1].toObject().value("md5").toString(),
                 QString(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), qint64(100));
        // Equal neighbours are allowed, so the same percentage may be reported twice, but it must
        // not go back.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    }

private:
    using Operation = QPair<QString, QPair<Call, Parts>>;
    // Pairs each operation with the form fields it has to send, in order. The number after the URL
    // is the request code: it comes back with the reply and doesn't appear among the fields.
    static const QList<Operation> &operations()
    {
        // Built once, on first use. The data function and the test index the same list, so a row
        // number means the same entry in both.
        static const QList<Operation> ops = {
            {"postV1",
             {[](QHTTP *h, const QString &u) { h->postV1(u, 1); }, {{named("PostV1"), "1"}}}},
            {"postId",
             {[](QHTTP *h, const QString &u) { h->postId(u, 15, "0"); }, {{named("id"), "0"}}}},
            {"postPlatId",
             {[](QHTTP *h, const QString &u) { h->postPlatId(u, 10, "3"); },
              {{named("platid"), "3"}}}},
            {"postPlantId",
             {[](QHTTP *h, const QString &u) { h->postPlantId(u, 14, "3"); },
              {{named("plantid"), "3"}}}},
            {"postPlatName",
             {[](QHTTP *h, const QString &u) { h->postPlatName(u, 7, "早上"); },
              {{named("platname"), "早上"}}}},
            {"postNamedField",
             {[](QHTTP *h, const QString &u) { h->postNamedField(u, 8, "id", "4"); },
              {{named("id"), "4"}}}},
            {"postPlatIdName",
             {[](QHTTP *h, const QString &u) { h->postPlatIdName(u, 9, "4", "午"); },
              {{named("platid"), "4"}, {named("platname"), "午"}}}},
            {"postPlatDates",
             {[](QHTTP *h, const QString &u) {
                  h->postPlatDates(u, 11, "4", "2024-1-2", "2024-3-4");
              },
              {{named("platid"), "4"},
               {named("startdate"), "2024-1-2"},
               {named("enddate"), "2024-3-4"}}}},
            {"postIdField",
             {[](QHTTP *h, const QString &u) { h->postIdField(u, 16, "5", "mask", "1000001"); },
              {{named("id"), "5"}, {named("mask"), "1000001"}}}},
            {"postConfigValue utf8",
             {[](QHTTP *h, const QString &u) {
                  // The expected bytes are written as escapes, so this row tests the UTF-8
                  // encoding itself and doesn't depend on how the source file is read.
                  h->postConfigValue(u, 19, "localcdn", QString::fromUtf8("rtmp://直播/1班"));
              },
              {{named("localcdn"), "rtmp://\xe7\x9b\xb4\xe6\x92\xad/1\xe7\x8f\xad"}}}},
            {"postCcc",
             {[](QHTTP *h, const QString &u) { h->postCcc(u, 20); }, {{named("CCC"), "ccc"}}}},
            {"postMixer",
             {[](QHTTP *h, const QString &u) { h->postMixer(u, 18, "25", "1"); },
              {{named("numid"), "25"}, {named("value"), "1"}}}},
            {"postTask",
             {[](QHTTP *h, const QString &u) {
                  // The arguments come in the same order as the fields below. Most of them are
                  // strings, so swapping two would still compile, and this row is what would
                  // notice it.
                  h->postTask(u, 13, "2", "1", "08:00:00", "09:00:00", "a.mp3|b.mp3", "早",
                              "1000001", "110000");
              },
              {{named("plantid"), "2"},
               {named("playmode"), "1"},
               {named("starttime"), "08:00:00"},
               {named("endtime"), "09:00:00"},
               {named("files"), "a.mp3|b.mp3"},
               {named("name"), "早"},
               {named("mask"), "1000001"},
               {named("fenqu"), "110000"}}}},
            {"postFirmwareUpdate",
             {[](QHTTP *h, const QString &u) {
                  // The last argument is a number and is sent as the text "7", while the restart
                  // flag is already a string.
                  h->postFirmwareUpdate(u, 26, "http://x/fw", "abc", "/mnt/lumora", "true", 7);
              },
              {{named("url"), "http://x/fw"},
               {named("md5"), "abc"},
               {named("path"), "/mnt/lumora"},
               {named("isreboot"), "true"},
               {named("vs_code"), "7"}}}},
            {"postFileName utf8",
             {[](QHTTP *h, const QString &u) {
                  // The name has to arrive unchanged, with its "@" and its blank, as the value of
                  // a plain field and not as a file part.
                  h->postFileName(u, 5, QString::fromUtf8("5q2M@.mp3 歌"));
              },
              {{named("filename"), "5q2M@.mp3 歌"}}}},
        };
        return ops;
    }
};

// The client needs an event loop but no display, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TestQHttp)
#include "tst_qhttp.moc"
