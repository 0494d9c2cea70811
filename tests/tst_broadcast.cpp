// The live broadcast: level and framing units, and the whole road from a PulseAudio tone
// through LAME to the simulator's stream service.
#include "broadcast/broadcastpanel.h"
#include "broadcast/lumora_fucking.h"
#include "broadcast/mp3encoide.h"
#include "broadcast/pcminput.h"
#include "broadcast/qcaibo.h"
#include "broadcast/streamframing.h"
#include "support/debuglines.h"
#include "support/ownpulse.h"
#include "support/tonefiles.h"
#include "support/windowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressBar>
#include <QTableWidget>
#include <QtTest>

namespace
{

// Wraps interleaved 16-bit samples as PCM, two bytes a value. QByteArray copies the bytes, so the
// caller may pass a temporary vector. An empty vector gives a buffer without frames.
QAudioBuffer buffer(int channels, const QVector<qint16> &samples)
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(channels);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec("audio/pcm");
    return QAudioBuffer(
        QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2), f);
}

} // namespace

class TestBroadcast : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.56"};

    QAbstractButton *button() const { return f.child<QAbstractButton>("pushButton_29"); }
    bool selectTone(const QString &name = "tone.monitor")
    {
        auto *inputs = f.child<QComboBox>("comboBox_yinyuan2");
        const bool listed = QTest::qWaitFor([&] { return inputs->findText(name) >= 0; }, 5000);
        const int at = inputs->findText(name);
        inputs->setCurrentIndex(at);
        return listed;
    }
    // The state the link's row shows, e.g. "已连接".
    QString linkState() const
    {
        auto *rows = f.child<QTableWidget>("tableWidget_cast_links");
        return rows->rowCount() > 0 && rows->item(0, 1) ? rows->item(0, 1)->text() : QString();
    }
    int streamed() const { return SimControl(f.address).stream(true).value("bytes").toInt(); }

private slots:
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init()
    {
        f.reset();
        SimControl(f.address).configureStream({});
    }
    void cleanup()
    {
        f.window.reset();
        Qcaibo::setChannelDraw(nullptr);
        qunsetenv("PULSE_SERVER");
    }

    void levels_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint16>("first");
        QTest::addColumn<qint16>("others");
        QTest::addColumn<int>("level");
        // The expected levels fit one step per 200 of magnitude: the first value, -2000, gives
        // 2000 / 200 = 10. Reading even one of the 30000s behind it would push the result far off.
        QTest::newRow("399 frames: only the first value")
            << 399 << qint16(-2000) << qint16(30000) << 10;
        // The magnitude 32768 does not fit a qint16, so the sign has to be dropped in a wider
        // type. 32768 / 200 is 163.84, cut to 163.
        QTest::newRow("all -32768") << 441 << qint16(-32768) << qint16(-32768) << 163;
        // Each further value is averaged with the result so far: (400 + 1200) / 2 = 800, then (800
        // + 1200) / 2 = 1000, and 1000 / 200 = 5. A plain mean of the same three values is 933 and
        // would give 4.
        QTest::newRow("halving average") << 800 << qint16(400) << qint16(1200) << 5;
    }
    void levels()
    {
        QFETCH(int, frames);
        QFETCH(qint16, first);
        QFETCH(qint16, others);
        QFETCH(int, level);
        QVector<qint16> s(frames * 2, others);
        s[0] = first;
        QCOMPARE(bufferLevel(s.constData(), s.size(), frames), level);
        QCOMPARE(bufferLevel(nullptr, 0, 0), 0);
    }

    void framing()
    {
        BlockCutter cut;
        // 1439 bytes are one short of a block, so nothing may come out yet. The next 3000 make
        // 4439: three blocks take 4320 and 119 bytes stay waiting.
        QVERIFY(cut.feed(QByteArray(1439, 'a')).isEmpty());
        QByteArray stream(1439, 'a');
        // 3000 bytes at once: every complete block goes out at once.
        QByteArray more;
        // The pattern repeats after 251 bytes, which does not divide 1440, so swapped, repeated or
        // shifted blocks show up when the joined bytes are compared.
        for (int i = 0; i < 3000; ++i)
            more.append(char(i % 251));
        stream += more;
        const QList<QByteArray> blocks = cut.feed(more);
        QCOMPARE(blocks.size(), 3);
        QByteArray joined;
        for (const QByteArray &b : blocks) {
            QCOMPARE(b.size(), 1440);
            joined += b;
        }
        QCOMPARE(joined, stream.left(3 * 1440));
        QCOMPARE(cut.waiting(), stream.size() - 3 * 1440);
    }

    void monoBuffersGiveALevelAndNoBytes()
    {
        QLocalServer channel;
        // A socket file left by a crashed run would make listen() fail, so the name is cleared
        // first.
        QLocalServer::removeServer("DIRORAZIDU_99");
        QVERIFY(channel.listen("DIRORAZIDU_99"));
        Mp3encoide encoder(99, 5);
        QSignalSpy levels(&encoder, &Mp3encoide::out_wave);
        QTRY_VERIFY(channel.hasPendingConnections());
        QLocalSocket *peer = channel.nextPendingConnection();
        // Both levels are counted without running the event loop in between, so out_wave has to be
        // emitted inside get_buf(). The mono buffer gives 4000 / 200 = 20, the empty stereo one 0.
        encoder.get_buf(buffer(1, QVector<qint16>(882, 4000)));
        encoder.get_buf(buffer(2, {}));
        QCOMPARE(levels.size(), 2);
        QCOMPARE(levels[0][0].toInt(), 20);
        QCOMPARE(levels[1][0].toInt(), 0);
        // Bytes written to the channel need the event loop to arrive; without this pause the zero
        // below would prove nothing.
        QTest::qWait(200);
        QCOMPARE(peer->bytesAvailable(), qint64(0));
        // Stereo buffers do produce MP3 bytes.
        for (int i = 0; i < 50; ++i)
            encoder.get_buf(buffer(2, QVector<qint16>(882, qint16(i % 2 ? 3000 : -3000))));
        // Bytes arriving now show that the channel worked, so the silence before came from the
        // buffers and not from a dead connection. Fifty buffers of 441 frames are half a second,
        // enough for LAME to release its first frames.
        QTRY_VERIFY(peer->bytesAvailable() > 0);
    }

    // Logging is optional: with the broadcast's debug lines off the stream is the same.
    void toneStreamsToTheDevice_data()
    {
        QTest::addColumn<bool>("debugLines");
        QTest::newRow("debug lines on") << true;
        QTest::newRow("debug lines off") << false;
    }
    void toneStreamsToTheDevice()
    {
        QFETCH(bool, debugLines);
        showDebugLines("lumora.broadcast", debugLines);
        QVERIFY(f.openWithDevice());
        QVERIFY2(selectTone(), "PulseAudio test input tone.monitor is not listed");
        QCOMPARE(f.child<QComboBox>("comboBox_yinyuan2")->findText("silence.monitor"),
                 -1); // the default
        button()->click();
        QVERIFY(!button()->isEnabled());
        QCOMPARE(f.child<QLabel>("label_rtc")->text(), QString("正在连接...."));
        QTRY_COMPARE(f.child<QLabel>("label_rtc")->text(), QString("通信中...."));
        QVERIFY(button()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(SimControl(f.address).stream().value("bytes").toInt() > 48000,
                                 15000);
        button()->click(); // release
        QCOMPARE(f.child<QProgressBar>("progressBar_pcm")->value(), 0);
        QVERIFY(f.child("label_rtc")->isHidden());
        QTRY_COMPARE(SimControl(f.address).stream().value("open").toInt(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
        const QByteArray mp3 = QByteArray::fromBase64(
            SimControl(f.address).stream().value("last").toString().toLatin1());
        QCOMPARE(mp3.size() % 1440, 0);
        QTemporaryDir tmp;
        QFile file(tmp.filePath("stream.mp3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mp3);
        file.close();
        QProcess mpg123;
        mpg123.start("mpg123", {"-q", "-s", "-r", "44100", "--stereo", file.fileName()});
        QVERIFY(mpg123.waitForFinished(20000));
        const QByteArray pcm = mpg123.readAllStandardOutput();
        QVERIFY(pcm.size() > 44100 * 4);
        const double hz = frequencyOf(pcm.mid(pcm.size() / 4, 44100 * 4 / 2));
        QVERIFY2(qAbs(hz - 440) < 15, qPrintable(QString::number(hz)));
    }

    // A device reached by name (the Global route): the broadcast goes to the host the window
    // talks to, not to the stored IPv4 address.
    void streamsToTheSessionsHost()
    {
        SimProcess named("127.0.0.1");
        QVERIFY(named.started());
        f.storeSetting("ip_sv.ini", "Settings/IPV4", "127.0.0.250"); // nothing there
        f.storeSetting("ip_sv.ini", "Settings/IPDDNSGO", "localhost");
        f.storeSetting("ip_sw.ini", "Settings/sw", "V6Global");
        QVERIFY(f.open());
        QCOMPARE(f.session()->address().baseUrl, QString("http://localhost:12080/"));
        QTRY_COMPARE(named.requestsTo("/user/list_plant").size(), 1);
        QVERIFY(selectTone());
        button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(named.stream().value("bytes").toInt() > 1440, 15000);
        button()->click();
        QVERIFY(f.prompts.shown.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QJsonObject>("service");
        QTest::addColumn<QString>("address"); // instead of the simulator's
        QTest::newRow("refused") << QJsonObject{{"refuse", true}} << QString();
        QTest::newRow("closed after two seconds")
            << QJsonObject{{"closeAfterMs", 2000}} << QString();
        // The system refuses a TCP connection to the broadcast address at once, inside the
        // start, without sending anything.
        QTest::newRow("fails at once") << QJsonObject() << "255.255.255.255";
    }
    void failures()
    {
        QFETCH(QJsonObject, service);
        QFETCH(QString, address);
        SimControl(f.address).configureStream(service);
        if (address.isEmpty()) {
            QVERIFY(f.openWithDevice());
        } else {
            // The broadcast goes to the window's device: this address is the window's.
            f.storeSetting("ip_sv.ini", "Settings/IPV4", address);
            QVERIFY(f.open());
            QTRY_COMPARE(f.prompts.texts(), QStringList{"无法访问 网络设备"}); // its plan list
            f.prompts.shown.clear();
        }
        selectTone();
        button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, 10000);
        QCOMPARE(f.prompts.shown[0].title, QString("设备VUZIV服务无法连接"));
        QCOMPARE(f.prompts.shown[0].text,
                 QString("检查连接配置是不是错误或者是查看设备是否已经开机..."));
        QVERIFY(!button()->isChecked());
        QVERIFY(button()->isEnabled());
        QCOMPARE(f.child<QLabel>("label_rtc")->text(), QString());
        QVERIFY(!f.child("label_rtc")->isHidden());
        QTest::qWait(500);
        QCOMPARE(f.prompts.shown.size(), 1);
        QVERIFY(f.page<BroadcastPanel>()->link() == nullptr);
    }

    // The window's event loop stalls twice for 1.5 s while streaming: the audio waits and
    // goes out late, none of it is lost.
    void noSoundIsLostWhileTheWindowIsBusy()
    {
        QVERIFY(f.openWithDevice());
        QVERIFY(selectTone());
        button()->click();
        QTRY_COMPARE(f.child<QLabel>("label_rtc")->text(), QString("通信中...."));
        QElapsedTimer streaming;
        streaming.start();
        // qWait() runs the event loop and msleep() blocks it. With the last second this makes
        // about 7 s, so at least 96,000 bytes are required; losing both stalls would leave about
        // 64,000.
        for (int stall = 0; stall < 2; ++stall) {
            QTest::qWait(1500);
            QThread::msleep(1500);
        }
        QTest::qWait(1000);
        const double seconds = streaming.elapsed() / 1000.0;
        button()->click();
        QTRY_COMPARE(SimControl(f.address).stream().value("open").toInt(), 0);
        const double received = SimControl(f.address).stream().value("bytes").toDouble();
        // 128 kbit/s is 16,000 bytes a second; a second is left for starting and stopping.
        QVERIFY2(received >= 16000 * (seconds - 1),
                 qPrintable(QString("%1 bytes in %2 s").arg(received).arg(seconds)));
    }

    // A channel name somebody else listens on is never joined; the pipeline takes another.
    void aTakenChannelIsNeverJoined()
    {
        QLocalServer foreign;
        QLocalServer::removeServer("DIRORAZIDU_10137");
        QVERIFY(foreign.listen("DIRORAZIDU_10137")); // 123 + 10009 + 5
        // The draw 5 leads to the taken 10137. The draw 1005 must lead there too, not to 11137,
        // since the expected name comes from the third draw: 123 + 10009 + 7 = 10139.
        auto draws = std::make_shared<QList<quint32>>(QList<quint32>{5, 1005, 7});
        // The function is kept after this test body returns, until cleanup(), so it shares
        // ownership of the list instead of referring to a local.
        Qcaibo::setChannelDraw([draws] { return draws->isEmpty() ? 5u : draws->takeFirst(); });
        {
            Qcaibo pipeline(123);
            QCOMPARE(pipeline.channelName(), QString("DIRORAZIDU_10139"));
        }
        {
            // The list is used up, so each draw is 5. The constructor has to give up after a
            // limited number of tries and leave the name empty.
            Qcaibo cornered(123); // every draw taken: no channel at all
            QCOMPARE(cornered.channelName(), QString());
            QTest::qWait(100);
        }
        QVERIFY(!foreign.hasPendingConnections());
    }

    // The input list follows the audio server's sources, read off the window's thread. The
    // choice follows its name: a new source leaves it, a source that goes leaves nothing
    // chosen (and a press then broadcasts nothing), and it is chosen again when it is back.
    void inputListFollowsTheSources()
    {
        QVERIFY(f.openWithDevice());
        auto *inputs = f.child<QComboBox>("comboBox_yinyuan2");
        const QString mine = QString("chosen%1").arg(QCoreApplication::applicationPid());
        const auto load = [](const QString &sink) {
            QProcess pactl;
            pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=" + sink});
            pactl.waitForFinished(5000);
            return QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        };
        QString module = load(mine);
        QVERIFY2(!module.isEmpty(), "pactl could not add a source");
        QVERIFY(selectTone(mine + ".monitor")); // not the first input
        QVERIFY(inputs->currentIndex() > 0);
        const QString other = load(mine + "x");
        QTRY_VERIFY_WITH_TIMEOUT(inputs->findText(mine + "x.monitor") >= 0, 5000);
        QTest::qWait(1500);
        QCOMPARE(inputs->currentText(), mine + ".monitor");
        QProcess::execute("pactl", {"unload-module", module});
        QTRY_VERIFY_WITH_TIMEOUT(inputs->findText(mine + ".monitor") < 0, 5000);
        QCOMPARE(inputs->currentIndex(), -1);
        QCOMPARE(inputs->placeholderText(), "音源已移除：" + mine + ".monitor");
        button()->click();
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].text, QString("没有可用的音源，请先选择音源"));
        QVERIFY(!button()->isChecked());
        QVERIFY(f.page<BroadcastPanel>()->link() == nullptr);
        module = load(mine);
        QTRY_COMPARE_WITH_TIMEOUT(inputs->currentText(), mine + ".monitor", 5000);
        QProcess::execute("pactl", {"unload-module", module});
        QProcess::execute("pactl", {"unload-module", other});
        QTRY_VERIFY_WITH_TIMEOUT(inputs->findText(mine + "x.monitor") < 0, 5000);
        QVERIFY(inputs->findText("tone.monitor") >= 0);
        QCOMPARE(SimControl(f.address).stream(true).value("connections").toInt(), 0);
    }

    // The capture of a broadcast ends when its input goes (the server, or the source): the
    // row says so, the capture is never moved to another input, it starts again on the same
    // input when that is back, and after 10 s without it the broadcast ends with a box. A
    // server of this test's own, as it is stopped and its sources taken away.
    void aLostInputIsTakenUpAgainOrEnds_data()
    {
        QTest::addColumn<bool>("serverDies"); // else its source is unloaded
        QTest::newRow("server killed and restarted") << true;
        QTest::newRow("source unloaded and loaded again") << false;
    }
    void aLostInputIsTakenUpAgainOrEnds()
    {
        QFETCH(bool, serverDies);
        OwnPulse own;
        QVERIFY(own.start());
        own.use();
        const auto toneModule = [&own] {
            QString modules;
            own.pactl({"list", "short", "modules"}, &modules);
            for (const QString &line : modules.split('\n'))
                if (line.contains("sink_name=owntone"))
                    return line.section('\t', 0, 0);
            return QString();
        };
        const auto lose = [&] {
            if (serverDies)
                own.kill();
            else
                QCOMPARE(own.pactl({"unload-module", toneModule()}), 0);
        };
        QVERIFY(f.openWithDevice());
        QVERIFY(selectTone("owntone.monitor"));
        button()->click();
        QTRY_COMPARE(f.child<QLabel>("label_rtc")->text(), QString("通信中...."));
        QTRY_VERIFY_WITH_TIMEOUT(streamed() > 16000, 10000);
        QCOMPARE(linkState(), QString("已连接"));

        lose();
        QTRY_COMPARE_WITH_TIMEOUT(linkState(), QString("无音源"), 5000);
        if (!serverDies) {
            QString outputs;
            QCOMPARE(own.pactl({"list", "short", "source-outputs"}, &outputs), 0);
            QVERIFY2(outputs.trimmed().isEmpty(), qPrintable(outputs)); // not moved anywhere
        }
        if (serverDies)
            QVERIFY(own.start());
        else
            QCOMPARE(own.pactl({"load-module", "module-null-sink", "sink_name=owntone"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(linkState(), QString("已连接"), 8000);
        const int resumed = streamed();
        QTRY_VERIFY_WITH_TIMEOUT(streamed() > resumed + 16000, 10000);
        QVERIFY(f.prompts.shown.isEmpty());

        lose();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, Qcaibo::InputGraceMs + 5000);
        QCOMPARE(f.prompts.shown[0].text, QString("音源已断开，广播已结束"));
        QVERIFY(!button()->isChecked());
        QVERIFY(button()->isEnabled());
        QVERIFY(f.page<BroadcastPanel>()->link() == nullptr);
        QTRY_COMPARE(SimControl(f.address).stream(true).value("open").toInt(), 0);
        // Without the input a press connects to nothing.
        QTRY_VERIFY_WITH_TIMEOUT(f.child<QComboBox>("comboBox_yinyuan2")->currentIndex() < 0, 5000);
        const int connections = SimControl(f.address).stream(true).value("connections").toInt();
        button()->click();
        QCOMPARE(f.prompts.shown.size(), 2);
        QCOMPARE(f.prompts.shown[1].text, QString("没有可用的音源，请先选择音源"));
        QVERIFY(!button()->isChecked());
        QTest::qWait(300);
        QCOMPARE(SimControl(f.address).stream(true).value("connections").toInt(), connections);
    }

    // Released, the link ends as asked: no failure is reported or logged for the end of its
    // connection that follows.
    void aReleaseIsNoFailure()
    {
        lumora_fucking link;
        QList<int> statuses;
        connect(&link, &lumora_fucking::status, this, [&statuses](int s) { statuses << s; });
        link.link_start(f.address, lumora_fucking::STREAM_PORT, "tone.monitor");
        QTRY_COMPARE(statuses, QList<int>{0});
        QTRY_VERIFY_WITH_TIMEOUT(streamed() > 1440, 10000);
        link.link_stop();
        QTRY_COMPARE(SimControl(f.address).stream(true).value("open").toInt(), 0);
        QTest::qWait(200);
        QCOMPARE(statuses, QList<int>{0});
        QVERIFY2(link.health().state != LinkState::Failed, qPrintable(link.health().stateText()));
    }

    void noAddressNoLink()
    {
        QVERIFY(f.open());
        button()->click();
        // Without a stored address the button still toggles like any other, but no link is
        // created.
        QVERIFY(button()->isChecked());
        QVERIFY(f.page<BroadcastPanel>()->link() == nullptr);
        button()->click();
        QVERIFY(!button()->isChecked());
    }

    void pressingAndReleasingQuickly()
    {
        QVERIFY(f.openWithDevice());
        selectTone();
        for (int i = 0; i < 10; ++i) {
            button()->click();
            // A click on a disabled button is ignored, so the release has to wait until the button
            // can take it.
            QTRY_VERIFY(button()->isEnabled());
            button()->click();
        }
        QTRY_COMPARE(SimControl(f.address).stream().value("open").toInt(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // A source is read by its name; no name, or a name the server does not know, starts
    // nothing and never falls back to another input (the server's default included).
    void captureBySourceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("sound");
        QTest::newRow("test tone") << "tone.monitor" << true << true;
        QTest::newRow("no name") << "" << false << false;
        QTest::newRow("unknown") << "no.such.source" << false << false;
    }
    void captureBySourceName()
    {
        QFETCH(QString, name);
        QFETCH(bool, starts);
        QFETCH(bool, sound);
        PcmInput input;
        QList<QAudioBuffer> got;
        connect(&input, &PcmInput::buffer, this, [&got](const QAudioBuffer &b) { got << b; });
        QCOMPARE(input.start(name), starts);
        QCOMPARE(input.isRunning(), starts);
        if (!starts) {
            QTest::qWait(300);
            QVERIFY(got.isEmpty());
            return;
        }
        QTRY_VERIFY(got.size() >= 20);
        input.stop();
        int loudest = 0;
        for (const QAudioBuffer &b : qAsConst(got)) {
            QCOMPARE(b.frameCount(), PcmInput::FramesPerBuffer);
            for (int i = 0; i < b.sampleCount(); ++i)
                loudest = qMax(loudest, qAbs(int(b.constData<qint16>()[i])));
        }
        QCOMPARE(loudest > 1000, sound);
    }

    // The audio server has one client in this program, whose teardown is safe at any moment:
    // the platform's own audio plugins, which end their connection unsafely at exit (an abort
    // when the server speaks at that moment), are never loaded, not even by the window.
    void noPlatformAudioPluginIsLoaded()
    {
        QVERIFY(f.openWithDevice());
        QVERIFY(selectTone());
        button()->click();
        QTRY_COMPARE(f.child<QLabel>("label_rtc")->text(), QString("通信中...."));
        button()->click();
        // The kernel lists here the files mapped into the process, loaded plugins included. It is
        // read after a complete press and release, so plugins loaded on first use would show up
        // too.
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.contains("qtmedia_pulse"));
        QVERIFY(!mapped.contains("qtaudio_alsa"));
    }
};

QTEST_MAIN(TestBroadcast)
#include "tst_broadcast.moc"
