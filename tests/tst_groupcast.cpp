// Broadcasting to several devices at once: the same blocks to every chosen device, a link that
// fails or falls behind retried on its own while the others go on, and each link's health.
#include "broadcast/broadcastpanel.h"
#include "broadcast/castdevices.h"
#include "broadcast/castlink.h"
#include "broadcast/casttargets.h"
#include "broadcast/groupcast.h"
#include "broadcast/linkbounds.h"
#include "broadcast/lumora_fucking.h"
#include "broadcast/streamframing.h"
#include "support/privatenetwork.h"
#include "support/slowreader.h"
#include "support/tonefiles.h"
#include "support/windowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

namespace
{

// Devices of the fleet list: one more simulator, and an address where nothing listens.
const QString Second = QStringLiteral("127.0.0.211");
const QString Refusing = QStringLiteral("127.0.0.212");

QByteArray received(const QString &address)
{
    return QByteArray::fromBase64(SimControl(address).stream().value("last").toString().toLatin1());
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The main frequency of an MP3 stream: zero crossings of the left channel, decoded by mpg123.
double mp3Frequency(const QByteArray &mp3)
{
    QTemporaryDir tmp;
    QFile file(tmp.filePath("stream.mp3"));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(mp3);
    file.close();
    QProcess mpg123;
    mpg123.start("mpg123", {"-q", "-s", "-r", "44100", "--stereo", file.fileName()});
    if (!mpg123.waitForFinished(20000))
        return 0;
    const QByteArray all = mpg123.readAllStandardOutput();
    return frequencyOf(all.mid(all.size() / 4, 44100 * 4 / 2));
}

} // namespace

class TestGroupCast : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.210"};
    std::unique_ptr<SimProcess> second;

    QAbstractButton *button() const { return f.child<QAbstractButton>("pushButton_29"); }
    QListWidget *targets() const { return f.child<QListWidget>("listWidget_cast_targets"); }
    QTableWidget *links() const { return f.child<QTableWidget>("tableWidget_cast_links"); }
    QString label() const { return f.child<QLabel>("label_rtc")->text(); }
    // The most a link may hold at the stream's rate before it is judged unable to keep up.
    static qint64 behindAtMost(int rate = StreamBytesPerSecond)
    {
        return LinkBounds::LagLimit + (LinkBounds::BehindMs + 1000) * qint64(rate) / 1000;
    }
    bool selectTone() const
    {
        auto *inputs = f.child<QComboBox>("comboBox_yinyuan2");
        inputs->setCurrentIndex(inputs->findText("tone.monitor"));
        return inputs->currentText() == "tone.monitor";
    }
    void check(const QString &host, bool on) const
    {
        for (int i = 0; i < targets()->count(); ++i)
            if (targets()->item(i)->data(Qt::UserRole).toString() == host)
                targets()->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The health row of a device: {device, state, sent, queued, lag, reconnects}.
    QStringList row(const QString &host) const
    {
        for (int r = 0; r < links()->rowCount(); ++r) {
            if (links()->item(r, 0) && links()->item(r, 0)->text() == host) {
                QStringList cells;
                for (int c = 0; c < links()->columnCount(); ++c)
                    cells << links()->item(r, c)->text();
                return cells;
            }
        }
        return {};
    }
    // The window on the simulator, the fleet list naming the second simulator (with the
    // device API's port, which the stream ignores) and the refusing address.
    bool openWithFleet()
    {
        return writeText("fleet.txt", "# the school\n" + Second.toLatin1() + ":12080\n" +
                                          Refusing.toLatin1() + "\n") &&
               f.openWithDevice() && selectTone();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.sim->started());
        second = std::make_unique<SimProcess>(Second);
        QVERIFY(second->started());
    }
    void init()
    {
        f.reset();
        SimControl(f.address).configureStream({});
        SimControl(Second).configureStream({});
    }
    void cleanup() { f.window.reset(); }

    // The list: the window's device first and chosen, then the fleet's hosts once each; a
    // choice outlives the window.
    void choosingTheDevices()
    {
        QVERIFY(writeText("fleet.txt", "# the school\n127.0.0.210\n" + Second.toLatin1() +
                                           ":8080\n\n" + Second.toLatin1() + "\n" +
                                           Refusing.toLatin1() + "  # hall\n"));
        CastTargets list("fleet.txt", "ip_sv.ini");
        const QList<CastTarget> first = list.read("127.0.0.210");
        QCOMPARE(first.size(), 3);
        QCOMPARE(first[0].host, QString("127.0.0.210"));
        QVERIFY(first[0].current && first[0].checked);
        QCOMPARE(first[1].host, Second);
        QVERIFY(!first[1].current && !first[1].checked);
        QCOMPARE(first[2].host, Refusing);
        // Read again when the fleet list changes, and only then.
        QCOMPARE(list.read("127.0.0.210"), first);
        QVERIFY(writeText("fleet.txt", "127.0.0.211\n127.0.0.210\n"));
        const QList<CastTarget> second = list.read("127.0.0.210");
        QCOMPARE(second.size(), 2);
        QCOMPARE(second[1].host, QString("127.0.0.211"));
        QVERIFY(writeText("fleet.txt", "# the school\n127.0.0.210\n" + Second.toLatin1() +
                                           ":8080\n\n" + Second.toLatin1() + "\n" +
                                           Refusing.toLatin1() + "  # hall\n"));

        QVERIFY(f.openWithDevice());
        QCOMPARE(targets()->count(), 3);
        QCOMPARE(targets()->item(0)->checkState(), Qt::Checked);
        check(Second, true);
        check(f.address, false);
        f.window.reset();
        QVERIFY(f.open());
        QCOMPARE(targets()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(targets()->item(1)->checkState(), Qt::Checked);
        QCOMPARE(targets()->item(2)->checkState(), Qt::Unchecked);
        // A new device address is chosen by default again.
        f.storeSetting("ip_sv.ini", "Settings/IPV4", "127.0.0.213");
        QTRY_COMPARE(targets()->item(0)->data(Qt::UserRole).toString(), QString("127.0.0.213"));
        QCOMPARE(targets()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(targets()->count(), 4);
        // A line of the fleet list that is not a host is shown, its good hosts offered still.
        QVERIFY(writeText("fleet.txt", Second.toLatin1() + "\nnot a host!\n"));
        QTRY_COMPARE(targets()->count(), 3);
        QCOMPARE(targets()->item(1)->data(Qt::UserRole).toString(), Second);
        QVERIFY2(targets()->item(2)->text().startsWith("fleet.txt: line 2"),
                 qPrintable(targets()->item(2)->text()));
        QVERIFY(!(targets()->item(2)->flags() & Qt::ItemIsUserCheckable));
    }

    // Two receivers and a refusing address: both receivers get the very same blocks, which
    // play the test tone; the refusing one is retried and shown, and no box interrupts.
    void sameBlocksToEveryDevice()
    {
        QVERIFY(openWithFleet());
        check(Second, true);
        check(Refusing, true);
        // Each change of a link's state is logged with its figures.
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^stream link 127.0.0.212: 失败：连接被拒绝, "
                                                "sent 0 B, queued 0 B, lag 0 ms, reconnects 0$"));
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        QVERIFY(button()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(SimControl(Second).stream().value("bytes").toInt() > 48000, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(row(Refusing).value(5).toInt() >= 1, 10000);
        QVERIFY2(row(Refusing).value(1).startsWith("失败：连接被拒绝") ||
                     row(Refusing).value(1) == "重试中",
                 qPrintable(row(Refusing).join(' ')));
        QCOMPARE(row(f.address).value(1), QString("已连接"));
        QCOMPARE(row(Second).value(1), QString("已连接"));
        QVERIFY(row(Second).value(2).toInt() > 0);
        QCOMPARE(links()->rowCount(), 3);
        button()->click();
        QTRY_COMPARE(SimControl(f.address).stream().value("open").toInt(), 0);
        QTRY_COMPARE(SimControl(Second).stream().value("open").toInt(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
        QCOMPARE(links()->rowCount(), 0);

        const QByteArray one = received(f.address);
        const QByteArray two = received(Second);
        QCOMPARE(one.size() % 1440, 0);
        QCOMPARE(one.size(), two.size());
        QVERIFY(one == two);
        const double hz = mp3Frequency(one);
        QVERIFY2(qAbs(hz - 440) < 15, qPrintable(QString::number(hz)));
        QCOMPARE(SimControl(f.address).stream().value("connections").toInt(), 1);
    }

    // A device that stops reading is reset and retried once it has stayed behind, the queue
    // never holding more than that allows; the other device keeps its rate throughout.
    void aDeviceThatStopsReadingIsRetried()
    {
        QVERIFY(openWithFleet());
        check(Second, true);
        SimControl(f.address).configureStream({{"stopReading", true}});
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        QTRY_COMPARE(row(Second).value(1), QString("已连接"));
        const double start = SimControl(Second).stream().value("bytes").toDouble();
        QElapsedTimer streaming;
        streaming.start();
        QSet<QString> states;
        qint64 mostQueued = 0;
        while (row(f.address).value(5).toInt() < 1 && streaming.elapsed() < 60000) {
            QTest::qWait(100);
            states << row(f.address).value(1);
            mostQueued = qMax(mostQueued, row(f.address).value(3).toLongLong());
            QCOMPARE(row(Second).value(1), QString("已连接"));
        }
        QVERIFY2(row(f.address).value(5).toInt() >= 1, qPrintable(row(f.address).join(' ')));
        QVERIFY2(std::any_of(states.begin(), states.end(),
                             [](const QString &s) { return s.startsWith("失败："); }),
                 qPrintable(QStringList(states.values()).join(',')));
        QVERIFY(mostQueued <= behindAtMost());
        QTRY_VERIFY_WITH_TIMEOUT(SimControl(f.address).stream().value("connections").toInt() >= 2,
                                 10000);
        const double seconds = streaming.elapsed() / 1000.0;
        const double got = SimControl(Second).stream().value("bytes").toDouble() - start;
        // 16,000 bytes a second; two seconds are left for the turns of the test's own loop.
        QVERIFY2(got >= 16000 * (seconds - 2),
                 qPrintable(QString("%1 bytes in %2 s").arg(got).arg(seconds)));
        QCOMPARE(row(Second).value(5), QString("0"));
        QCOMPARE(label(), QString("通信中...."));
        QVERIFY(f.prompts.shown.isEmpty());
        button()->click();
    }

    // With none of the chosen devices taking the stream, the broadcast ends as a single
    // device's does: one box, the button released.
    void noDeviceLeftEndsTheBroadcast()
    {
        QVERIFY(openWithFleet());
        check(Second, true);
        SimControl(f.address).configureStream({{"refuse", true}});
        SimControl(Second).configureStream({{"refuse", true}});
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, 10000);
        QCOMPARE(f.prompts.shown[0].title, QString("设备VUZIV服务无法连接"));
        QVERIFY(!button()->isChecked());
        QVERIFY(button()->isEnabled());
        QVERIFY(f.page<BroadcastPanel>()->group() == nullptr);
        QCOMPARE(row(Second).value(1), QString("失败：连接被拒绝"));
        QTest::qWait(CastLink::RetryMs + 500);
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(row(Second).value(5), QString("0")); // no retry after the end
    }

    // One device: the broadcast of old, with its health row.
    void oneDeviceShowsItsRow()
    {
        QVERIFY(openWithFleet());
        // A connection the simulator stopped reading stays open there.
        const int open = SimControl(f.address).stream().value("open").toInt();
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        QVERIFY(f.page<BroadcastPanel>()->link() != nullptr);
        QCOMPARE(links()->rowCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(row(f.address).value(2).toInt() > 16000, 10000);
        QCOMPARE(row(f.address).value(1), QString("已连接"));
        button()->click();
        QCOMPARE(links()->rowCount(), 0);
        QTRY_COMPARE(SimControl(f.address).stream().value("open").toInt(), open);
    }

    // With every device unchosen a press broadcasts nothing, not even to the window's own
    // device, and says why.
    void noDeviceChosenNoBroadcast()
    {
        QVERIFY(openWithFleet());
        check(f.address, false);
        button()->click();
        QVERIFY(!button()->isChecked());
        QCOMPARE(label(), QString("未选择广播设备"));
        QVERIFY(f.child("label_rtc")->isVisible());
        QVERIFY(f.page<BroadcastPanel>()->link() == nullptr);
        QVERIFY(f.page<BroadcastPanel>()->group() == nullptr);
        QTest::qWait(500);
        QCOMPARE(SimControl(f.address).stream(true).value("connections").toInt(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // The single-device link keeps the same bounds: a device that stops reading (its receive
    // buffer small, as an embedded device's is) holds no more than they allow, and the
    // failure box follows.
    void aSingleLinkThatStaysBehindEnds()
    {
        SlowReader device("127.0.0.216", lumora_fucking::STREAM_PORT); // reads nothing
        QVERIFY(device.isListening());
        // The broadcast goes to the window's device: this reader is the window's.
        f.storeSetting("ip_sv.ini", "Settings/IPV4", "127.0.0.216");
        QVERIFY(f.open());
        QTRY_COMPARE(f.prompts.texts(), QStringList{"无法访问 网络设备"}); // its plan list
        f.prompts.shown.clear();
        QVERIFY(selectTone());
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        qint64 mostQueued = 0;
        QElapsedTimer waiting;
        waiting.start();
        while (f.prompts.shown.isEmpty() && waiting.elapsed() < 30000) {
            QTest::qWait(100);
            if (auto *link = f.page<BroadcastPanel>()->link())
                mostQueued = qMax(mostQueued, link->health().queued);
        }
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].title, QString("设备VUZIV服务无法连接"));
        QVERIFY2(mostQueued <= behindAtMost(), qPrintable(QString::number(mostQueued)));
        QVERIFY(!button()->isChecked());
        QCOMPARE(row("127.0.0.216").value(1), QString("失败：发送跟不上"));
    }

    // A busy window (4 s without a turn of its event loop) costs no link and no sound: the
    // capture's backlog goes out in one burst, which a device that reads three times as fast
    // as the stream comes takes within a few seconds.
    void aStalledWindowDropsNoLink()
    {
        SlowReader quick("127.0.0.218", lumora_fucking::STREAM_PORT);
        QVERIFY(quick.isListening());
        quick.setRate(3 * StreamBytesPerSecond);
        QVERIFY(writeText("fleet.txt", "127.0.0.218\n"));
        QVERIFY(f.openWithDevice() && selectTone());
        check("127.0.0.218", true);
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(quick.readNow() > 16000, 10000);
        QElapsedTimer streaming;
        streaming.start();
        const qint64 start = quick.readNow();
        QThread::msleep(4000);
        QTest::qWait(6000);
        const double seconds = streaming.elapsed() / 1000.0;
        for (const QString &device : {f.address, QString("127.0.0.218")}) {
            QCOMPARE(row(device).value(1), QString("已连接"));
            QCOMPARE(row(device).value(5), QString("0"));
        }
        QCOMPARE(SimControl(f.address).stream(true).value("connections").toInt(), 1);
        QCOMPARE(quick.perConnection().size(), 1);
        const qint64 got = quick.readNow() - start;
        QVERIFY2(got >= 16000 * (seconds - 1),
                 qPrintable(QString("%1 bytes in %2 s").arg(got).arg(seconds)));
        QVERIFY(f.prompts.shown.isEmpty());
        button()->click();
    }

    // A device that joins late, or comes back, gets a stream that starts at an MP3 frame
    // header, in blocks of 1440 bytes all the same.
    void aReconnectStartsAtAFrameHeader()
    {
        QVERIFY(openWithFleet());
        check(Second, true);
        SimControl(f.address).configureStream({{"closeAfterMs", 2500}});
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(SimControl(f.address).stream(true).value("connections").toInt() >=
                                         2 &&
                                     received(f.address).size() >= 2 * BlockCutter::BlockSize,
                                 CastLink::RetryMs + 10000);
        const QByteArray again = received(f.address);
        const auto *bytes = reinterpret_cast<const unsigned char *>(again.constData());
        const int first = mp3FrameLength(bytes);
        QVERIFY2(first > 0, again.left(4).toHex().constData());
        QVERIFY(mp3FrameLength(bytes + first) > 0); // and the next frame follows it
        QVERIFY(received(Second).size() > 0);
        button()->click();
    }

    // One device, one link, however it is written: an IPv4 address inside IPv6 is the
    // window's own device (listed once), a name and its address are one device (one row, one
    // connection).
    void oneLinkADevice()
    {
        SlowReader named("127.0.0.1", lumora_fucking::STREAM_PORT);
        QVERIFY(named.isListening());
        named.setRate(1000000);
        QVERIFY(writeText("fleet.txt", "[::ffff:" + f.address.toLatin1() + "]:8080\nlocalhost\n" +
                                           "127.0.0.1\n"));
        QVERIFY(f.openWithDevice() && selectTone());
        QCOMPARE(targets()->count(), 3);
        check("localhost", true);
        check("127.0.0.1", true);
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString("通信中...."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(named.readNow() > 16000, 10000);
        QCOMPARE(links()->rowCount(), 2);
        QCOMPARE(row(f.address).value(1), QString("已连接"));
        QCOMPARE(row("localhost").value(1), QString("已连接"));
        QCOMPARE(named.perConnection().size(), 1);
        QCOMPARE(SimControl(f.address).stream(true).value("connections").toInt(), 1);
        button()->click();
    }

    // A name the system never answers holds no broadcast back: the devices are told apart
    // within the connect bound, the name kept as written (its link then meets the bound of its
    // own), while the lookup itself would take a minute.
    void aNameNeverAnsweredIsBounded()
    {
        QTemporaryDir dir;
        const QString conf = dir.filePath("resolv.conf");
        QVERIFY(writeText(conf, "nameserver 127.0.0.53\noptions timeout:10 attempts:6\n"));
        RUN_IN_PRIVATE_NETWORK("mount --bind " + conf + " /etc/resolv.conf");
        QUdpSocket silent; // a name server that never answers
        QVERIFY(silent.bind(QHostAddress("127.0.0.53"), 53));
        CastDevices sorting;
        QStringList hosts;
        bool told = false;
        connect(&sorting, &CastDevices::distinct, this, [&](const QStringList &h) {
            hosts = h;
            told = true;
        });
        sorting.sort({Second, "bell.example", "[::ffff:" + Second + "]"},
                     lumora_fucking::STREAM_PORT);
        QTRY_VERIFY_WITH_TIMEOUT(told, 25000);
        QCOMPARE(hosts, QStringList({Second, "bell.example"}));
        silent.close(); // the lookup now fails at once, and the program can end
    }

    // A link whose device takes nothing stays behind and is reset: its queue never holds
    // more than the bound allows, and once it is down nothing more reaches the device (not
    // even what the system still held for it). It is tried again, and the figures say so.
    void aDeviceThatStaysBehindIsReset()
    {
        SlowReader device("127.0.0.214", 0); // reads nothing
        QVERIFY(device.isListening());
        CastLink link("127.0.0.214", device.port());
        QList<LinkHealth> changes;
        connect(&link, &CastLink::stateChanged, this,
                [&changes](const LinkHealth &h) { changes << h; });
        link.open();
        QTRY_VERIFY(link.isUp());
        QTimer blocks; // at twice the stream's rate
        connect(&blocks, &QTimer::timeout, &link,
                [&link] { link.send(QByteArray(BlockCutter::BlockSize, 'x'), 0); });
        blocks.start(45);
        qint64 mostQueued = 0;
        qint64 arrived = 0; // by the time of the reset
        connect(&link, &CastLink::stateChanged, this, [&](const LinkHealth &h) {
            if (h.state == LinkState::Failed)
                arrived = device.readNow() + device.waiting();
        });
        QElapsedTimer waiting;
        waiting.start();
        while (link.isUp() && waiting.elapsed() < 20000) {
            QTest::qWait(50);
            mostQueued = qMax(mostQueued, link.health().queued);
        }
        blocks.stop();
        QVERIFY2(!link.isUp(), "20 s of audio in a link that takes nothing");
        QVERIFY2(mostQueued <= behindAtMost(2 * StreamBytesPerSecond),
                 qPrintable(QString::number(mostQueued)));
        const LinkHealth down = link.health();
        QCOMPARE(down.stateText(), QString("失败：发送跟不上"));
        QCOMPARE(down.queued, qint64(0));
        QVERIFY(down.sent > 0);
        device.setRate(1000000); // reading again: only what had arrived may come
        QTest::qWait(1000);
        QVERIFY(!device.perConnection().isEmpty());
        QVERIFY2(device.perConnection().first() <= arrived,
                 qPrintable(QString("%1 bytes read, %2 had arrived")
                                .arg(device.perConnection().first())
                                .arg(arrived)));
        QTRY_VERIFY_WITH_TIMEOUT(link.isUp(), CastLink::RetryMs + 5000);
        QCOMPARE(link.health().reconnects, 1);
        QCOMPARE(changes.size(), 4);
        QCOMPARE(changes[2].state, LinkState::Retrying);
        link.close();
    }

    // The lag a link shows counts what the system holds for it too: for a device that reads
    // slower than the stream comes, it stays within 1 s of what the device really lacks
    // (the device's own small receive buffer is all that cannot be seen).
    void theLagIsWhatTheDeviceLacks()
    {
        SlowReader device("127.0.0.217", 0);
        QVERIFY(device.isListening());
        device.setRate(StreamBytesPerSecond);
        CastLink link("127.0.0.217", device.port());
        link.open();
        QTRY_VERIFY(link.isUp());
        QTimer blocks; // twice as fast as the device reads
        connect(&blocks, &QTimer::timeout, &link,
                [&link] { link.send(QByteArray(BlockCutter::BlockSize, 'x'), 0); });
        blocks.start(45);
        qint64 lacks = 0;
        while (lacks < 2 * StreamBytesPerSecond + StreamBytesPerSecond / 2 && link.isUp()) {
            QTest::qWait(100);
            lacks = link.handed() - device.readNow();
            const qint64 shown = link.health().queued;
            QVERIFY2(qAbs(shown - lacks) <= StreamBytesPerSecond,
                     qPrintable(QString("shown %1 B, lacking %2 B").arg(shown).arg(lacks)));
        }
        QVERIFY(link.isUp());
        link.close();
    }

    // A device that vanishes without a word (no FIN, no RST: its loopback goes down, so
    // nothing it sends or acknowledges arrives any more) is given up and retried, both while
    // sound flows and on a silent link, where only the keepalive notices. The loopback can be
    // taken down only in a network namespace of this test's own: the test runs itself there.
    void aVanishedDeviceIsGivenUp_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("sound flowing") << true;
        QTest::newRow("silent link") << false;
    }
    void aVanishedDeviceIsGivenUp()
    {
        RUN_IN_PRIVATE_NETWORK("");
        QFETCH(bool, sound);
        QTcpServer device; // reads everything while it is there
        QVERIFY(device.listen(QHostAddress("127.0.0.215"), 0));
        qint64 got = 0;
        connect(&device, &QTcpServer::newConnection, this, [&device, &got] {
            QTcpSocket *s = device.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, &got] { got += s->readAll().size(); });
        });
        CastLink link("127.0.0.215", device.serverPort());
        QList<LinkHealth> changes;
        connect(&link, &CastLink::stateChanged, this,
                [&changes](const LinkHealth &h) { changes << h; });
        link.open();
        QTRY_VERIFY(link.isUp());
        QTimer blocks; // 128 kbit/s
        connect(&blocks, &QTimer::timeout, &link, [&link] { link.send(QByteArray(1440, 'x'), 0); });
        if (sound) {
            blocks.start(90);
            QTRY_VERIFY(got > 16000);
        }
        QCOMPARE(QProcess::execute("ip", {"link", "set", "lo", "down"}), 0);
        QElapsedTimer gone;
        gone.start();
        QTRY_VERIFY_WITH_TIMEOUT(!link.isUp(), 20000);
        const LinkHealth down = link.health();
        QVERIFY2(down.stateText().startsWith("失败："),
                 qPrintable(down.stateText() + QString(" after %1 ms").arg(gone.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(link.health().reconnects >= 1, CastLink::RetryMs + 5000);
        QVERIFY(std::any_of(changes.begin(), changes.end(),
                            [](const LinkHealth &h) { return h.state == LinkState::Retrying; }));
        link.close();
    }
};

QTEST_MAIN(TestGroupCast)
#include "tst_groupcast.moc"
