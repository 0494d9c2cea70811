// The overlay windows and their scenes, under a real X server with OpenGL.
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/sqlite.h"
#include "overlays/colortext.h"
#include "overlays/overlaypage.h"
#include "overlays/overlays.h"
#include "overlays/scenepictures.h"
#include "overlays/scenetext.h"
#include "support/windowfixture.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace
{

// A message handler is a plain function and cannot capture, so what it keeps has to live at
// namespace scope. init() empties the list before each test, and scenesLoadCleanly() reads it.
QStringList qmlTrouble;

// Two conditions must both hold. The message is a warning or critical of any category, or of any
// type in a category starting with "qml"; and its text names qml in any case, or QQuick in exactly
// that case. Nothing is passed on to the previous handler, so messages that arrive while this one
// is installed are not printed.
void keepQmlTrouble(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || QString(ctx.category).startsWith("qml"))
        if (msg.contains("qml", Qt::CaseInsensitive) || msg.contains("QQuick"))
            qmlTrouble << msg;
}

// One flat colour compresses to very little, so even a picture with many pixels stays small in
// bytes. That lets the tests exceed the pixel limit without also exceeding the byte limit.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A web server of pictures on a loopback address: "/small.png", "/wide.png" (too many pixels),
// "/large.png" (too many bytes, announced), "/endless.png" (too many bytes, unannounced),
// "/text" (not a picture); anything else is never answered.
class PictureServer : public QObject
{
public:
    // No port is given, so the system picks a free one and url() has to ask the server for it. A
    // constructor cannot return the outcome of listen(), so it is kept in listening, which the
    // tests verify before they use an address.
    explicit PictureServer(const QString &address)
    {
        listening = server.listen(QHostAddress(address));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            // readyRead can fire several times for one request, so answer() has to cope with being
            // called on a part of it. With the socket as context, the connection ends when the
            // socket does.
            connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QString url(const QString &path) const
    {
        return QString("http://%1:%2%3")
            .arg(server.serverAddress().toString())
            .arg(server.serverPort())
            .arg(path);
    }
    bool listening = false;
    // Counts the filler bytes handed to the socket, not those the client has read. It stays below
    // EndlessBytes only if writing stopped early because the client hung up.
    qint64 endlessSent = 0;
    static constexpr qint64 EndlessBytes = 64 << 20;

private:
    void answer(QTcpSocket *s)
    {
        // The text received so far is kept per socket, since a request may come in pieces and
        // several clients may be connected at once.
        QByteArray &request = requests[s];
        request += s->readAll();
        // The blank line ends the request headers. Until it has arrived nothing is answered, and
        // the next readyRead tries again.
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /small.png HTTP/1.1" split at the spaces has "/small.png" at index 1. value() gives
        // an empty path instead of failing if there is no second part.
        const QByteArray path = request.split(' ').value(1);
        // The length is announced in the header, so a client can refuse the body before reading
        // it. disconnectFromHost() closes only after the pending bytes are written.
        auto reply = [s](const QByteArray &type, const QByteArray &body) {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                     "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
            s->disconnectFromHost();
        };
        // A path that matches no branch falls out of the chain with its socket still open. The
        // client then neither gets data nor sees a close, which is what keeps "/silent.png" in the
        // loading state.
        if (path == "/small.png") {
            reply("image/png", png(64, 32));
        } else if (path == "/wide.png") {
            reply("image/png", png(3000, 8));
        } else if (path == "/large.png") {
            // A valid small picture followed by 2 MiB of zeros. Its pixels are the same as those
            // of "/small.png", which loads, so only the byte count can be the reason to refuse it.
            reply("image/png", png(64, 32) + QByteArray(2 << 20, '\0'));
        } else if (path == "/bomb.gif") {
            reply("image/gif", bombGif(1, 1, 16384, 16384));
        } else if (path == "/to-file") {
            redirect(s, "file:///dev/ptmx");
        } else if (path == "/loop") {
            // The target is this same path as a full address, so each request that follows the
            // redirect gets the redirect again.
            redirect(s, url("/loop").toUtf8());
        } else if (path == "/text") {
            reply("text/plain", "no picture here");
        } else if (path == "/endless.png") {
            // Without a Content-Length the client cannot know the size in advance and has to count
            // while it reads. The body starts with a valid picture, so the refusal does not come
            // from its first bytes.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" +
                     png(64, 32));
            // Each call adds one 256 KiB chunk, and bytesWritten calls it again as the socket
            // drains. No chunk is added while 1 MiB or more is queued, so memory stays bounded
            // when the client reads slowly. After 256 chunks the 64 MiB cap is reached and the
            // sending ends.
            auto more = [this, s] {
                if (s->bytesToWrite() < (1 << 20) && endlessSent < EndlessBytes) {
                    s->write(QByteArray(256 << 10, '\0'));
                    endlessSent += 256 << 10;
                }
            };
            connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
        }
    }
    static void redirect(QTcpSocket *s, const QByteArray &to)
    {
        s->write("HTTP/1.1 302 Found\r\nLocation: " + to +
                 "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        s->disconnectFromHost();
    }
    // A GIF of a small screen whose one frame claims to be far larger, in a few bytes.
    static QByteArray bombGif(int screenW, int screenH, int frameW, int frameH)
    {
        // Low byte first, in 16 bits: 16384 is 0x4000 and becomes 00 40. Values above 65535 would
        // lose their upper bits.
        auto le = [](int v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); };
        // The pieces that contain zero bytes are given explicit lengths, because a plain C string
        // would end at the first zero. The result is 35 bytes, while a frame of 16384 by 16384
        // pixels would need 1 GiB at four bytes a pixel.
        return "GIF89a" + le(screenW) + le(screenH) + QByteArray("\x80\x00\x00", 3) +
               QByteArray("\x00\x00\x00\xff\xff\xff", 6) + "\x2c" + le(0) + le(0) + le(frameW) +
               le(frameH) + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
    }
    QTcpServer server;
    QMap<QTcpSocket *, QByteArray> requests;
};

} // namespace

// Qt Test runs init() and cleanup() around every test function, and around every row of a
// data-driven one. So each row starts with newly opened windows, and no test may rely on what an
// earlier one left in a scene.
class TestOverlays : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.55"};
    OverlayPage *overlays() const { return f.page<OverlayPage>(); }

private slots:
    // If this check fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init()
    {
        f.reset();
        qmlTrouble.clear();
        // Installed before the window opens, so that complaints made while the scenes are created,
        // shown and first drawn are all collected. The previous handler comes back at the end of
        // init(), so messages during the test itself are not collected.
        const QtMessageHandler previous = qInstallMessageHandler(keepQmlTrouble);
        QVERIFY(f.openWithDevice());
        for (OverlayWindow *w : std::initializer_list<OverlayWindow *>{
                 overlays()->testWindow(), overlays()->playerWindow(), overlays()->rulesWindow(),
                 overlays()->queueWindow()}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        // Gives bindings and timers that run after the first exposure time to complain while the
        // handler is still in place.
        QTest::qWait(300);
        qInstallMessageHandler(previous);
    }
    void cleanup() { f.window.reset(); }

    // Ready only says that a scene was compiled and created. A binding that fails at run time
    // leaves the status Ready and merely prints a warning, so the collected messages are checked
    // as well.
    void scenesLoadCleanly()
    {
        QVERIFY2(qmlTrouble.isEmpty(), qPrintable(qmlTrouble.join('\n')));
        for (OverlayWindow *w : std::initializer_list<OverlayWindow *>{
                 overlays()->testWindow(), overlays()->playerWindow(), overlays()->rulesWindow(),
                 overlays()->queueWindow()})
            QCOMPARE(w->quickWidget->status(), QQuickWidget::Ready);
        QCOMPARE(overlays()->playerWindow()->windowTitle(), QString("当前游戏窗口01"));
        QVERIFY(overlays()->queueWindow()->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(overlays()->testWindow()->windowFlags() & Qt::FramelessWindowHint));
        QCOMPARE(overlays()->queueWindow()->size(), QSize(400, 900));
    }

    void playerAlternatesPages()
    {
        Form_Green *player = overlays()->playerWindow();
        // The controller's signal is emitted directly, so no gift has to travel through the device
        // first.
        emit f.page<GiftPage>()->controller()->current1("https://127.0.0.1/a.png", "甲", "x1 一",
                                                        ":/image/gift_1.png");
        // A new entry goes to the page that is out of sight, which then becomes the current one.
        // Starting from page 0, the first entry lands on page 1 and the second on page 0, so
        // afterwards page 0 holds 乙 and page 1 still holds 甲.
        QCOMPARE(player->call("page", {}).toInt(), 1);
        emit f.page<GiftPage>()->controller()->current1("", "乙", "x2 二", ":/image/gift_2.png");
        QCOMPARE(player->call("page", {}).toInt(), 0);
        QCOMPARE(player->call("entry", {0}).toString(), QString("乙"));
        QCOMPARE(player->call("entry", {1}).toString(), QString("甲"));
        QCOMPARE(overlays()->testWindow()->call("entry", {0}).toString(),
                 QString("乙")); // the test window too
    }

    void queueAddsAndRemovesByViewer()
    {
        Form_paidui *queue = overlays()->queueWindow();
        line_ctrl *c = f.page<GiftPage>()->controller();
        emit c->add_in_waitList(5, 1, 2, "甲", "", "玫瑰", "", "sec-a", "1");
        emit c->add_in_waitList(5, 2, 2, "乙", "", "玫瑰", "", "sec-b", "2");
        // Shares "sec-a" with the first entry but has another name, so the removal below shows
        // which of the two goes.
        emit c->add_in_waitList(5, 3, 2, "甲二", "", "玫瑰", "", "sec-a", "1");
        QCOMPARE(queue->call("count", {}).toInt(), 3);
        // The queue goes from 甲, 乙, 甲二 to 乙, 甲二: one removal takes one entry, not everything the
        // viewer has waiting.
        emit c->remove_form_waitList(5, 1, 2, "甲", "", "玫瑰", "", "sec-a", "1");
        QCOMPARE(queue->call("count", {}).toInt(), 2);
        QCOMPARE(queue->call("nameAt", {0}).toString(), QString("乙")); // the oldest of sec-a left
        QCOMPARE(queue->call("nameAt", {1}).toString(), QString("甲二"));
        // The leading numbers match an entry that was once added, but the viewer is unknown, so
        // the queue must stay as it is.
        emit c->remove_form_waitList(5, 1, 2, "?", "", "玫瑰", "", "sec-unknown", "9");
        QCOMPARE(queue->call("count", {}).toInt(), 2);
        // A thousand entries, names far too long for a line.
        for (int i = 0; i < 1000; ++i)
            emit c->add_in_waitList(5, 1, 2, QString("观众%1").arg(i).repeated(40), "", "", "", "s",
                                    "");
        // The 2 entries left over plus 1000 new ones: the queue neither drops old entries nor
        // merges those with the same "s". The names are 120 to 200 characters long.
        QCOMPARE(queue->call("count", {}).toInt(), 1002);
    }

    // A page holds six lines, and the page count is bindings / 6 + 1 in integer division. Seven
    // gives 1 + 1 = 2 pages and thirteen gives 2 + 1 = 3.
    void rulesPageThroughTheBindings_data()
    {
        QTest::addColumn<int>("bindings");
        QTest::addColumn<QList<int>>("lines"); // lines on pages 0, 1, 2
        QTest::addColumn<int>("pages");
        QTest::newRow("seven") << 7 << QList<int>{6, 1} << 2;
        QTest::newRow("thirteen") << 13 << QList<int>{6, 6, 1} << 3;
        // An exact multiple of six still gets one page more: 12 / 6 + 1 = 3, with no lines on the
        // last. This row pins that behaviour.
        QTest::newRow("twelve: an empty third page") << 12 << QList<int>{6, 6, 0} << 3;
    }
    void rulesPageThroughTheBindings()
    {
        QFETCH(int, bindings);
        QFETCH(QList<int>, lines);
        QFETCH(int, pages);
        QJsonArray rows;
        for (int i = 0; i < bindings; ++i)
            rows.append(QJsonObject{{"imageurl", ":/image/gift_1.png"},
                                    {"lwinfo", QString("规则%1").arg(i)},
                                    {"wzc", "#83efbd"},
                                    {"mbc", "white"},
                                    {"tsize", 24}});
        Form_playinfo *rules = overlays()->rulesWindow();
        // The first argument is the index of the last page, not the number of pages: for seven
        // rows it is 1, while pagescount becomes 2.
        rules->in_json(rows.size() / 6, rows);
        for (int p = 0; p < lines.size(); ++p)
            QCOMPARE(rules->call("linesOn", {p}).toInt(), lines[p]);
        QCOMPARE(rules->quickWidget->rootObject()->property("pagescount").toInt(), pages);
        // Pages turn every three seconds and come back to the first.
        QCOMPARE(rules->call("page", {}).toInt(), 0);
        // The timeout leaves a second of slack over the three-second turn.
        QTRY_COMPARE_WITH_TIMEOUT(rules->call("page", {}).toInt(), 1, 4000);
        // With two pages the second turn already wraps to page 0. With three it goes on to page 2,
        // so the return to the first page is seen only in the "seven" row.
        QTRY_COMPARE_WITH_TIMEOUT(rules->call("page", {}).toInt(), pages == 2 ? 0 : 2, 4000);
    }

    void tooManyBindingsChangeNothing()
    {
        Form_playinfo *rules = overlays()->rulesWindow();
        QJsonArray seven, many;
        for (int i = 0; i < 7; ++i)
            seven.append(QJsonObject{{"imageurl", ":/image/gift_1.png"}, {"lwinfo", "seven"}});
        for (int i = 0; i < 36; ++i)
            many.append(QJsonObject{{"imageurl", "broken://nothing.png"}, {"lwinfo", "x"}});
        rules->in_json(1, seven);
        rules->in_json(6, many);
        // Of seven bindings, page 1 holds one. Had the 36 been taken, it would hold six, and page
        // 0 would start with "x".
        QCOMPARE(rules->call("linesOn", {1}).toInt(), 1); // the earlier pages stay
        QVERIFY(rules->call("lineOn", {0, 0}).toString().startsWith("seven|"));
    }

    void sceneTextIsEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("heading") << "<h1>x</h1>"
                                 << "&lt;h1&gt;x&lt;/h1&gt;";
        QTest::newRow("picture") << "<img src=\"http://a/b.png\">"
                                 << "&lt;img src=&quot;http://a/b.png&quot;&gt;";
        // An ampersand is escaped even where there is no markup, so text that already looks like
        // an entity is also shown literally.
        QTest::newRow("plain") << "观众 & 朋友"
                               << "观众 &amp; 朋友";
    }
    void sceneTextIsEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(sceneText(text), escaped);
    }

    // A viewer name, gift name or remark with markup reaches every scene as text: the
    // heading is not a heading and the picture is never fetched.
    void untrustedTextLoadsNothing()
    {
        // The server never answers. It only has to show whether anybody connected, and the tag
        // below carries its real port so that a fetch would get here.
        QTcpServer picture;
        QVERIFY(picture.listen(QHostAddress("127.0.0.61")));
        const QString img =
            QString("<img src=\"http://127.0.0.61:%1/p.png\">").arg(picture.serverPort());
        emit f.page<GiftPage>()->controller()->current1("", img, "<h1>x</h1>", "");
        emit f.page<GiftPage>()->controller()->add_in_waitList(5, 1, 2, img, "", img, "", "sec-a",
                                                               "1");
        overlays()->rulesWindow()->in_json(
            0, QJsonArray{QJsonObject{{"imageurl", ""}, {"lwinfo", img}, {"tsize", 24}}});
        // No signal announces that nothing was fetched, so the test waits. The wait also turns the
        // event loop, without which the server would not notice a connection.
        QTest::qWait(1500);
        QVERIFY(!picture.hasPendingConnections());
        // The first entry after opening goes to page 1, as in playerAlternatesPages().
        QCOMPARE(overlays()->playerWindow()->call("entry", {1}).toString(), sceneText(img));
        QCOMPARE(overlays()->queueWindow()->call("nameAt", {0}).toString(), sceneText(img));
    }

    // What a scene may load for a picture address from outside.
    void pictureSources_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("source"); // "remote": fetched by the scenes' provider
        const QString none = ScenePictures::placeholder();
        // An empty address stays empty and does not become the placeholder: no picture is
        // different from a refused one.
        QTest::newRow("none") << ""
                              << "";
        // A ":/" path is understood by QFile and QImage, but a QML source is a URL, so it needs
        // the qrc scheme.
        QTest::newRow("resource") << ":/image/gift_1.png"
                                  << "qrc:/image/gift_1.png";
        QTest::newRow("resource URL") << "qrc:/1009.png"
                                      << "qrc:/1009.png";
        QTest::newRow("name beside the scenes") << "1009.png"
                                                << "1009.png";
        // "remote" is a marker for pictureSources(), not an expected value. The real source has
        // the address encoded after a fixed prefix, and only that prefix is compared.
        QTest::newRow("web picture") << "http://127.0.0.1/a/b.png?x=1"
                                     << "remote";
        QTest::newRow("secure web picture") << "https://127.0.0.1/a.png"
                                            << "remote";
        QTest::newRow("device file") << "file:///dev/ptmx" << none;
        QTest::newRow("bare device path") << "/dev/ptmx" << none;
        QTest::newRow("share") << "file://host/share/a.png" << none;
        QTest::newRow("share, Windows form") << "\\\\host\\share\\a.png" << none;
        QTest::newRow("drive path") << "C:/Users/a.png" << none;
        QTest::newRow("up and out") << "../../etc/passwd" << none;
        QTest::newRow("inline data") << "data:image/png;base64,iVBORw0KGgo=" << none;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/a.png" << none;
        QTest::newRow("web without a host") << "http:///a.png" << none;
        // An address already in the provider's own form is refused too. Otherwise outside text
        // could name a provider source directly and skip the checks sourceFor() makes on the
        // address.
        QTest::newRow("provider source") << "image://picture/remote/ZmlsZTovLy9kZXYvcHRteA" << none;
    }
    void pictureSources()
    {
        QFETCH(QString, address);
        QFETCH(QString, source);
        const QString got = ScenePictures::sourceFor(address);
        if (source == "remote")
            QVERIFY2(got.startsWith("image://picture/remote/"), qPrintable(got));
        else
            QCOMPARE(got, source);
    }

    // Web pictures load in the background and only within their limits; the placeholder is
    // our own picture.
    void picturesLoadWithinLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status"); // of the Image: 1 ready, 2 loading, 3 error
        QTest::addColumn<int>("width");
        QTest::newRow("small picture") << "/small.png" << 1 << 64;
        QTest::newRow("too many pixels") << "/wide.png" << 3 << 0;
        QTest::newRow("too many bytes, announced") << "/large.png" << 3 << 0;
        QTest::newRow("too many bytes, unannounced") << "/endless.png" << 3 << 0;
        QTest::newRow("not a picture") << "/text" << 3 << 0;
        // The width is that of the GIF's 1 by 1 screen, not the 16384 its frame claims.
        QTest::newRow("frame far larger than its screen") << "/bomb.gif" << 1 << 1; // cut to it
        QTest::newRow("sent on to a device file") << "/to-file" << 3 << 0;
        QTest::newRow("sent on in a loop") << "/loop" << 3 << 0;
        QTest::newRow("never answered") << "/silent.png" << 2 << 0;
        // The empty path makes the test use a device file as the address, which sourceFor() turns
        // into the placeholder. Its width of 128 tells it apart from the 64 of the served picture.
        QTest::newRow("placeholder") << "" << 1 << 128;
    }
    void picturesLoadWithinLimits()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, width);
        // Declared before the engine and the image, so it is destroyed after them and still exists
        // while the loading is wound up.
        PictureServer server("127.0.0.62");
        QVERIFY(server.listening);
        QQmlEngine engine;
        // The engine takes ownership of the provider and deletes it.
        engine.addImageProvider(ScenePictures::Name, new ScenePictures);
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.12\nImage {}", QUrl("qrc:/probe.qml"));
        std::unique_ptr<QObject> image(component.create());
        QVERIFY(image);
        const QString address = path.isEmpty() ? "file:///dev/ptmx" : server.url(path);
        image->setProperty("source", QUrl(ScenePictures::sourceFor(address)));
        // The server lives on this thread and can answer only while its event loop turns. For
        // "/silent.png" the wait has a second use: the status is 2 from the start, so comparing at
        // once would prove nothing.
        QTest::qWait(300); // this thread turns meanwhile: the loading is not on it
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), status, 10000);
        QCOMPARE(image->property("implicitWidth").toInt(), width);
        // Reading to the end would bring the count to exactly 64 MiB, so a smaller number means
        // the download was broken off on the way.
        if (path == "/endless.png")
            QVERIFY(server.endlessSent < PictureServer::EndlessBytes);
    }

    // Many pictures at once, most of them different, some the same, from a server that never
    // answers: the scene goes away while they load, and so does its loading thread.
    void aSceneGoesAwayWhilePicturesLoad()
    {
        PictureServer server("127.0.0.63");
        QVERIFY(server.listening);
        QStringList sources;
        // Every third source is the same address: 100 of the 300 share "/silent/same.png" and the
        // other 200 differ.
        for (int i = 0; i < 300; ++i)
            sources << ScenePictures::sourceFor(
                server.url(i % 3 ? QString("/silent/%1.png").arg(i) : QString("/silent/same.png")));
        for (int round = 0; round < 2; ++round) {
            auto engine = std::make_unique<QQmlEngine>();
            engine->addImageProvider(ScenePictures::Name, new ScenePictures);
            // Set before the component is created, because the Repeater looks up "sources" by name
            // in the root context.
            engine->rootContext()->setContextProperty("sources", sources);
            QQmlComponent component(engine.get());
            component.setData("import QtQuick 2.12\nItem { Repeater { model: sources; Image { "
                              "source: modelData } } }",
                              QUrl("qrc:/probe.qml"));
            std::unique_ptr<QObject> scene(component.create());
            QVERIFY(scene);
            QTest::qWait(round == 0 ? 50 : 1000); // gone at once, or with the downloads under way
            // The scene goes before the engine its items belong to, with the pictures still
            // loading. There is no result to compare: the test passes if neither step crashes or
            // hangs.
            scene.reset();
            engine.reset();
        }
        // Lets events left over from the two rounds run while the server still exists.
        QTest::qWait(200);
    }

    void colourTexts_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("10, 0, 255") << QColor(10, 0, 255) << "#0a00ff";
        QTest::newRow("pure red") << QColor(255, 0, 0) << "#ff0000";
        // A default QColor is invalid, as is the one a cancelled colour dialog returns. It still
        // has to give a complete colour text.
        QTest::newRow("cancelled") << QColor() << "#000000";
    }
    void colourTexts()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, text);
        QCOMPARE(colorText(colour), text);
    }

    void stylePageAndPreview()
    {
        // One colour is queued for two dialogs: the first click uses it up and the second finds
        // none.
        f.prompts.nextColors << QColor(10, 0, 255);
        f.click("pushButton_zitic");
        QCOMPARE(overlays()->style().text_color, QString("#0a00ff"));
        f.click("pushButton_mbc"); // cancelled
        QCOMPARE(overlays()->style().outline_color, QString("#000000"));
        auto *size = f.child<QSpinBox>("spinBox_zitisize");
        QCOMPARE(size->minimum(), 20);
        QCOMPARE(size->maximum(), 40);
        // 33 lies inside the 20 to 40 range. QSpinBox would clamp a value outside it, and the
        // comparisons below would fail.
        size->setValue(33);
        QCOMPARE(overlays()->style().font_size, 33);
        // The preview line shows a fixed sample text and follows the style at once, without a
        // button being pressed.
        QQuickItem *line = f.child<QQuickWidget>("quickWidget_wanfaline")->rootObject();
        QCOMPARE(line->property("textinfo").toString(), QString("123456789"));
        QCOMPARE(line->property("textcolor").toString(), QString("#0a00ff"));
        QCOMPARE(line->property("textsize").toInt(), 33);
        // The rules window gets the bindings with the style.
        f.page<GiftPage>()->giftDatabase()->addBinding(
            0, 0, 200, *f.page<GiftPage>()->catalogue().value(1), 1, "转一圈", 200);
        // The binding went straight into the database above, so this click has to come after it
        // for the window to show a line.
        f.click("pushButton_3");
        QVERIFY(overlays()->rulesWindow()->isVisible());
        QCOMPARE(overlays()->rulesWindow()->call("linesOn", {0}).toInt(), 1);
        // lineOn() joins text, text colour, outline colour and size with bars. The last three are
        // the values set in the steps above.
        QCOMPARE(overlays()->rulesWindow()->call("lineOn", {0, 0}).toString(),
                 QString("转一圈|#0a00ff|#000000|33"));
    }

    void windowsAreTranslucent()
    {
        Form_Green *player = overlays()->playerWindow();
        player->in_(":/image/sample_avatar.png", "名字", "x1 说明", ":/image/gift_1.png");
        QTest::qWait(1200); // the swipe has settled
        // The grab keeps the alpha channel, which a picture taken of the composed screen would not
        // give.
        const QImage shot = player->quickWidget->grabFramebuffer();
        QCOMPARE(qAlpha(shot.pixel(2, 2)), 12);    // the 0x0c backdrop
        // This point lies in the corner of the avatar's square. If the mask did not work, the
        // picture would cover it and the alpha would be far above the backdrop's 12.
        QCOMPARE(qAlpha(shot.pixel(27, 27)), 12);  // outside the round avatar's mask
        QVERIFY(qAlpha(shot.pixel(75, 75)) > 200); // inside it
        const QImage queue = overlays()->queueWindow()->quickWidget->grabFramebuffer();
        // Here even the backdrop is absent, hence 0 and not 12.
        QCOMPARE(qAlpha(queue.pixel(1, 1)), 0); // outside the rounded corner
    }
};

// TestOverlays has Q_OBJECT but is declared in a .cpp, so the code moc generates for it must be
// included here, after the class.
QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
