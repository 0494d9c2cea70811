// The live broadcast: level and framing units, and the whole road from a PulseAudio tone
// through LAME to the simulator's stream service.
#include "broadcast/broadcastpanel.h"
#include "broadcast/mp3encoide.h"
#include "broadcast/pcminput.h"
#include "broadcast/qcaibo.h"
#include "broadcast/streamframing.h"
#include "support/tonefiles.h"
#include "support/windowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressBar>
#include <QtTest>

namespace
{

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
    bool selectTone()
    {
        auto *inputs = f.child<QComboBox>("comboBox_yinyuan2");
        const int at = inputs->findText("tone.monitor");
        inputs->setCurrentIndex(at);
        return at >= 0;
    }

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
    }

    void levels_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint16>("first");
        QTest::addColumn<qint16>("others");
        QTest::addColumn<int>("level");
        QTest::newRow("399 frames: only the first value")
            << 399 << qint16(-2000) << qint16(30000) << 10;
        QTest::newRow("all -32768") << 441 << qint16(-32768) << qint16(-32768) << 163;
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
        QVERIFY(cut.feed(QByteArray(1439, 'a')).isEmpty());
        QByteArray stream(1439, 'a');
        // 3000 bytes at once: every complete block goes out at once.
        QByteArray more;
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
        QLocalServer::removeServer("DIRORAZIDU_99");
        QVERIFY(channel.listen("DIRORAZIDU_99"));
        Mp3encoide encoder(99, 5);
        QSignalSpy levels(&encoder, &Mp3encoide::out_wave);
        QTRY_VERIFY(channel.hasPendingConnections());
        QLocalSocket *peer = channel.nextPendingConnection();
        encoder.get_buf(buffer(1, QVector<qint16>(882, 4000)));
        encoder.get_buf(buffer(2, {}));
        QCOMPARE(levels.size(), 2);
        QCOMPARE(levels[0][0].toInt(), 20);
        QCOMPARE(levels[1][0].toInt(), 0);
        QTest::qWait(200);
        QCOMPARE(peer->bytesAvailable(), qint64(0));
        // Stereo buffers do produce MP3 bytes.
        for (int i = 0; i < 50; ++i)
            encoder.get_buf(buffer(2, QVector<qint16>(882, qint16(i % 2 ? 3000 : -3000))));
        QTRY_VERIFY(peer->bytesAvailable() > 0);
    }

    void toneStreamsToTheDevice()
    {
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
        auto draws = std::make_shared<QList<quint32>>(QList<quint32>{5, 1005, 7});
        Qcaibo::setChannelDraw([draws] { return draws->isEmpty() ? 5u : draws->takeFirst(); });
        {
            Qcaibo pipeline(123);
            QCOMPARE(pipeline.channelName(), QString("DIRORAZIDU_10139"));
        }
        {
            Qcaibo cornered(123); // every draw taken: no channel at all
            QCOMPARE(cornered.channelName(), QString());
            QTest::qWait(100);
        }
        QVERIFY(!foreign.hasPendingConnections());
    }

    // The input list follows the audio server's sources, read off the window's thread; a
    // choice stays while nothing changes.
    void inputListFollowsTheSources()
    {
        QVERIFY(f.openWithDevice());
        auto *inputs = f.child<QComboBox>("comboBox_yinyuan2");
        QVERIFY(selectTone());
        QTest::qWait(1500);
        QCOMPARE(inputs->currentText(), QString("tone.monitor"));
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=extra"});
        QVERIFY(pactl.waitForFinished(5000));
        const QString module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        QVERIFY2(!module.isEmpty(), "pactl could not add a source");
        QTRY_VERIFY_WITH_TIMEOUT(inputs->findText("extra.monitor") >= 0, 5000);
        QProcess::execute("pactl", {"unload-module", module});
        QTRY_VERIFY_WITH_TIMEOUT(inputs->findText("extra.monitor") < 0, 5000);
        QVERIFY(inputs->findText("tone.monitor") >= 0);
    }

    void noAddressNoLink()
    {
        QVERIFY(f.open());
        button()->click();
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
            QTRY_VERIFY(button()->isEnabled());
            button()->click();
        }
        QTRY_COMPARE(SimControl(f.address).stream().value("open").toInt(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // A source is read by its name, the server's default for none; a name the server does not
    // know starts nothing and never falls back to another input.
    void captureBySourceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("sound");
        QTest::newRow("test tone") << "tone.monitor" << true << true;
        QTest::newRow("the default (silent)") << "" << true << false;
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
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.contains("qtmedia_pulse"));
        QVERIFY(!mapped.contains("qtaudio_alsa"));
    }
};

QTEST_MAIN(TestBroadcast)
#include "tst_broadcast.moc"
