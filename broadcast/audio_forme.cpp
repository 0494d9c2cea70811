#include "broadcast/audio_forme.h"

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QDebug>
#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

namespace
{

// The platform's name for raw PCM: GStreamer's on Linux.
QString pcmCodec()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("audio/x-raw");
#else
    return QStringLiteral("audio/pcm");
#endif
}

} // namespace

Audio_forMe::Audio_forMe(QObject *parent)
    : QObject(parent), recorder(new QAudioRecorder(this)), probe(new QAudioProbe(this)),
      scratch(new QTemporaryFile(QDir::temp().filePath("lumoravexa-capture-XXXXXX.wav"), this))
{
    connect(probe, &QAudioProbe::audioBufferProbed, this, &Audio_forMe::processBuffer);
    probe->setSource(recorder);
}

Audio_forMe::~Audio_forMe()
{
    audio_stop();
}

void Audio_forMe::processBuffer(QAudioBuffer kic)
{
    emit present(kic);
}

bool Audio_forMe::audio_check(QString devicename)
{
    const QStringList inputs = recorder->audioInputs();
    for (const QString &input : inputs) {
        qDebug() << input;
        if (input == devicename)
            break;
    }
    return true;
}

bool Audio_forMe::audio_begin(QString devicename, int)
{
    if (recorder->state() != QMediaRecorder::StoppedState)
        return false;
#ifdef Q_OS_LINUX
    // A PulseAudio source is chosen by name through the environment of the capture.
    qputenv("PULSE_SOURCE", devicename.toLocal8Bit());
    recorder->setAudioInput(QStringLiteral("pulseaudio:"));
#else
    recorder->setAudioInput(devicename);
#endif
    QAudioEncoderSettings settings;
    settings.setCodec(pcmCodec());
    settings.setSampleRate(44100);
    settings.setBitRate(192);
    settings.setChannelCount(2);
    settings.setQuality(QMultimedia::VeryHighQuality);
    settings.setEncodingMode(QMultimedia::ConstantBitRateEncoding);
    recorder->setEncodingSettings(settings, QVideoEncoderSettings(), QStringLiteral("audio/x-wav"));
    recorder->setVolume(0.99);
    if (scratch->open())
        recorder->setOutputLocation(QUrl::fromLocalFile(scratch->fileName()));
    recorder->record();
    return true;
}

bool Audio_forMe::audio_stop()
{
    if (recorder->state() != QMediaRecorder::RecordingState)
        return false;
    recorder->stop();
    return true;
}
