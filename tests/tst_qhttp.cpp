// The request client against the device simulator and against a raw socket that keeps the
// exact bytes of a request.
#include "deviceapi/qhttp.h"
#include "support/simprocess.h"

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
    RawCapture()
    {
        server.listen(QHostAddress("127.0.0.22"));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                request += s->readAll();
                if (complete()) {
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                    s->disconnectFromHost();
                }
            });
        });
    }
    QString url() const { return QString("http://127.0.0.22:%1/user/x").arg(server.serverPort()); }
    bool complete() const
    {
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = request.left(end).toLower();
        const int at = head.indexOf("content-length:");
        const int length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        return request.size() >= end + 4 + length;
    }
    Parts parts() const
    {
        const int headEnd = request.indexOf("\r\n\r\n");
        const QByteArray head = request.left(headEnd);
        const int b = head.indexOf("boundary=");
        QByteArray boundary = head.mid(b + 9, head.indexOf("\r\n", b) - b - 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        Parts out;
        const QByteArray body = request.mid(headEnd + 4);
        const QByteArray sep = "--" + boundary;
        int pos = body.indexOf(sep);
        while (pos >= 0) {
            const int start = pos + sep.size();
            if (body.mid(start, 2) == "--")
                break;
            const int next = body.indexOf(sep, start);
            const QByteArray part = body.mid(start + 2, next - start - 4); // drop CRLFs
            const int split = part.indexOf("\r\n\r\n");
            QByteArray disposition;
            for (const QByteArray &line : part.left(split).split('\n')) {
                if (line.toLower().startsWith("content-disposition:"))
                    disposition = line.mid(20).trimmed();
            }
            out.append({disposition, part.mid(split + 4)});
            pos = next;
        }
        return out;
    }
    QByteArray request;

private:
    QTcpServer server;
};

QByteArray named(const QByteArray &name)
{
    return "form-data; name=\"" + name + '"';
}

} // namespace

class TestQHttp : public QObject
{
    Q_OBJECT
    SimProcess *sim = nullptr;

    // Runs one request to its end; returns the signals in order ("error", "over").
    QStringList run(const Call &call, const QString &url, QByteArray *body = nullptr,
                    int *code = nullptr)
    {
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
        if (!QTest::qWaitFor([&events] { return events.contains("over"); }, 10000))
            events << "timeout";
        return events;
    }

private slots:
    void initTestCase()
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        sim = new SimProcess("127.0.0.21");
        QVERIFY(sim->started());
    }
    void cleanupTestCase() { delete sim; }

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
        QCOMPARE(env.value("obj").toObject(), obj);
    }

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
        sim->canned("/user/list_plant", big, 5);
        QByteArray body;
        int code = 0;
        const QStringList events = run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
                                       sim->baseUrl() + "user/list_plant", &body, &code);
        QCOMPARE(events, QStringList{"over"});
        QCOMPARE(body, big);
        QCOMPARE(code, 6);
    }

    void emptyBodyAndArrayBody()
    {
        sim->canned("/user/listfile", "");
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
        QCOMPARE(codes, (QList<int>{4, 6}));
    }

    void refusedConnectionGivesErrorThenOver()
    {
        QByteArray body = "x";
        const QStringList events = run([](QHTTP *h, const QString &u) { h->postV1(u, 6); },
                                       "http://127.0.0.23:12080/user/list_plant", &body);
        QCOMPARE(events, (QStringList{"error", "over"}));
        QVERIFY(body.isEmpty());
    }

    void deletesItselfAfterTheReply()
    {
        QPointer<QHTTP> client = new QHTTP;
        QSignalSpy over(client.data(), QOverload<QByteArray, int>::of(&QHTTP::over));
        client->postV1(sim->baseUrl() + "user/list_plant", 6);
        QTRY_COMPARE(over.count(), 1);
        QTRY_VERIFY(client.isNull());
    }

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
        QCOMPARE(capture.parts(), op.second.second);
    }

    void getSendsNoBody()
    {
        RawCapture capture;
        run([](QHTTP *h, const QString &u) { h->getUrl(u, 25); }, capture.url());
        QVERIFY(capture.request.startsWith("GET /user/x HTTP/1.1"));
        QVERIFY(capture.parts().isEmpty());
    }

    void uploadStreamsTheFileWithItsName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("歌曲 \"一\".mp3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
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
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    }

private:
    using Operation = QPair<QString, QPair<Call, Parts>>;
    static const QList<Operation> &operations()
    {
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
            {"postConfigValue latin1",
             {[](QHTTP *h, const QString &u) {
                  h->postConfigValue(u, 19, "fuwuip", QString::fromUtf8("caf\xc3\xa9.example.org"));
              },
              {{named("fuwuip"), "caf\xe9.example.org"}}}},
            {"postCcc",
             {[](QHTTP *h, const QString &u) { h->postCcc(u, 20); }, {{named("CCC"), "ccc"}}}},
            {"postMixer",
             {[](QHTTP *h, const QString &u) { h->postMixer(u, 18, "25", "1"); },
              {{named("numid"), "25"}, {named("value"), "1"}}}},
            {"postTask",
             {[](QHTTP *h, const QString &u) {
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
                  h->postFirmwareUpdate(u, 26, "http://x/fw", "abc", "/mnt/lumora", "true", 7);
              },
              {{named("url"), "http://x/fw"},
               {named("md5"), "abc"},
               {named("path"), "/mnt/lumora"},
               {named("isreboot"), "true"},
               {named("vs_code"), "7"}}}},
            {"postFileName utf8",
             {[](QHTTP *h, const QString &u) {
                  h->postFileName(u, 5, QString::fromUtf8("5q2M@.mp3 歌"));
              },
              {{named("filename"), "5q2M@.mp3 歌"}}}},
        };
        return ops;
    }
};

QTEST_GUILESS_MAIN(TestQHttp)
#include "tst_qhttp.moc"
