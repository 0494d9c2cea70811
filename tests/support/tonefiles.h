#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cmath>

// Seconds of a sine tone, 44.1 kHz stereo, encoded by the lame program.
inline bool makeToneMp3(const QString &path, int seconds = 1, double hz = 440)
{
    QByteArray pcm;
    for (int i = 0; i < 44100 * seconds; ++i) {
        const auto s = qint16(8000 * std::sin(2 * M_PI * hz * i / 44100.0));
        for (int ch = 0; ch < 2; ++ch)
            pcm.append(reinterpret_cast<const char *>(&s), 2);
    }
    QProcess lame;
    lame.start("lame", {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                        "--little-endian", "-", path});
    lame.waitForStarted();
    lame.write(pcm);
    lame.closeWriteChannel();
    return lame.waitForFinished(120000) && lame.exitCode() == 0;
}

// Zero crossings a second of decoded stereo 16-bit PCM at 44.1 kHz, left channel, halved: the
// frequency of a tone.
inline double frequencyOf(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const int frames = pcm.size() / 4;
    int crossings = 0;
    for (int i = 1; i < frames; ++i)
        if ((s[2 * (i - 1)] < 0) != (s[2 * i] < 0))
            ++crossings;
    return frames ? crossings / 2.0 / (frames / 44100.0) : 0;
}

inline QString md5Of(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(
        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
}
