// The live pipeline's cost: 60 s of stereo PCM in 441-frame buffers through the encoder and
// framing (level, LAME, local channel, packetizer) against LAME alone, in the same run; and
// the sender-side delay over 10 minutes of audio at real-time pacing on a simulated clock.
#include "broadcast/mp3encoide.h"
#include "broadcast/pcminput.h"
#include "broadcast/qcaibo.h"
#include "broadcast/streamframing.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QTextStream>

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{

constexpr int Frames = PcmInput::FramesPerBuffer; // 10 ms

QAudioBuffer tone(int index)
{
    QByteArray pcm(Frames * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < Frames; ++i)
        s[2 * i] = s[2 * i + 1] =
            qint16(8000 * std::sin(2 * M_PI * 440 * (index * Frames + i) / 44100.0));
    return QAudioBuffer(pcm, PcmInput::format());
}

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

lame_t newLame()
{
    lame_t lame = lame_init();
    lame_set_quality(lame, 5);
    lame_set_brate(lame, 128);
    lame_init_params(lame);
    return lame;
}

int encode(lame_t lame, const QAudioBuffer &b, QByteArray &out)
{
    out.resize(int(Frames * 1.25 + 7300));
    const int r =
        lame_encode_buffer_interleaved(lame, const_cast<short *>(b.constData<short>()), Frames,
                                       reinterpret_cast<unsigned char *>(out.data()), out.size());
    out.resize(qMax(0, r));
    return r;
}

double lameAlone(const QList<QAudioBuffer> &buffers)
{
    const double start = cpuSeconds();
    lame_t lame = newLame();
    QByteArray mp3;
    for (const QAudioBuffer &b : buffers)
        encode(lame, b, mp3);
    lame_close(lame);
    return cpuSeconds() - start;
}

// The pipeline's own parts, one event loop turn per capture fragment, as the capture hands
// buffers over.
double throughPipeline(const QList<QAudioBuffer> &buffers, int round, qint64 &blocks)
{
    const int channel = 99990 + round;
    QLocalServer::removeServer(QString::asprintf("DIRORAZIDU_%d", channel));
    Dps_ packetizer(QString::asprintf("DIRORAZIDU_%d", channel));
    Mp3encoide encoder(channel, 5);
    blocks = 0;
    QObject::connect(&packetizer, &Dps_::present, [&blocks](const QByteArray &) { ++blocks; });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double start = cpuSeconds();
    const int perTurn = PcmInput::FragmentMs / 10;
    for (int i = 0; i < buffers.size(); ++i) {
        encoder.get_buf(buffers[i]);
        if (i % perTurn == perTurn - 1)
            QCoreApplication::processEvents();
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    return cpuSeconds() - start;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int minute = 6000;
    QList<QAudioBuffer> buffers;
    for (int i = 0; i < minute; ++i)
        buffers << tone(i);

    // Alternating rounds, best of each: the two sides see the same machine.
    double lameOnly = 1e9, pipeline = 1e9;
    qint64 blocks = 0;
    for (int round = 0; round < 3; ++round) {
        lameOnly = std::min(lameOnly, lameAlone(buffers));
        pipeline = std::min(pipeline, throughPipeline(buffers, round, blocks));
    }
    out << "60 s of audio (best of 3 alternating rounds): LAME alone " << lameOnly
        << " s CPU; level + LAME + local channel + framing " << pipeline << " s CPU (" << blocks
        << " blocks); ratio " << pipeline / lameOnly << " (goal <= 1.10)\n";

    // Delay from a buffer's arrival to its last MP3 byte leaving in a block: buffer i arrives
    // at i x 10 ms; the framing cuts what is there at each arrival.
    lame_t lame = newLame();
    QByteArray mp3;
    BlockCutter cutter;
    qint64 produced = 0, sent = 0;
    QList<QPair<qint64, int>> owed; // (offset of a buffer's last byte, its arrival in ms)
    QList<int> delays;
    for (int i = 0; i < 10 * minute; ++i) {
        const int now = i * 10;
        encode(lame, buffers[i % minute], mp3);
        produced += mp3.size();
        if (!mp3.isEmpty())
            owed.append({produced, now});
        for (const QByteArray &block : cutter.feed(mp3))
            sent += block.size();
        while (!owed.isEmpty() && owed.first().first <= sent) {
            delays << now - owed.first().second;
            owed.removeFirst();
        }
    }
    lame_close(lame);
    std::sort(delays.begin(), delays.end());
    out << "10 min at real-time pacing: delay median " << delays.value(delays.size() / 2)
        << " ms, p99 " << delays.value(delays.size() * 99 / 100) << " ms, max " << delays.last()
        << " ms; " << cutter.waiting() << " bytes waiting at the end (goal: bounded, p99 <= 120)\n";
    return 0;
}
