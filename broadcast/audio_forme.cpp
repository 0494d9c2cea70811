#include "broadcast/audio_forme.h"

#include "deviceapi/logging.h"

#ifdef Q_OS_LINUX

#include "broadcast/pcminput.h"
#include "broadcast/pulsesources.h"

Audio_forMe::Audio_forMe(QObject *parent) : QObject(parent), input(new PcmInput(this))
{
    connect(input, &PcmInput::buffer, this, &Audio_forMe::processBuffer);
    connect(input, &PcmInput::ended, this, &Audio_forMe::lost);
}

Audio_forMe::~Audio_forMe() = default;

bool Audio_forMe::audio_check(QString devicename)
{
    PulseSources sources([](const QStringList &) {}, [] {});
    // When no list arrives, an empty one stands in and the loop logs nothing.
    const QStringList names = sources.firstList(1000).value_or(QStringList());
    for (const QString &name : names) {
        qCDebug(lcBroadcast) << name;
        if (name == devicename)
            break;
    }
    return true;
}

bool Audio_forMe::audio_begin(QString devicename, int)
{
    if (input->isRunning())
        return false;
    return input->start(devicename); // false: no such input, or no audio server
}

bool Audio_forMe::audio_stop()
{
    if (!input->isRunning())
        return false;
    input->stop();
    return true;
}

#else

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QUrl>

namespace
{

QString nullDevice()
{
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

} // namespace

Audio_forMe::Audio_forMe(QObject *parent)
    : QObject(parent), recorder(new QAudioRecorder(this)), probe(new QAudioProbe(this))
{
    connect(probe, &QAudioProbe::audioBufferProbed, this, &Audio_forMe::processBuffer);
    probe->setSource(recorder);
    connect(recorder, QOverload<QMediaRecorder::Error>::of(&QMediaRecorder::error), this, [this] {
        if (recorder->state() != QMediaRecorder::RecordingState)
            emit lost();
    });
}

Audio_forMe::~Audio_forMe()
{
    // Runs while the recorder still exists: as a child object it is deleted only later, by the
    // QObject destructor.
    audio_stop();
}

bool Audio_forMe::audio_check(QString devicename)
{
    const QStringList inputs = recorder->audioInputs();
    for (const QString &input : inputs) {
        qCDebug(lcBroadcast) << input;
        if (input == devicename)
            break;
    }
    return true;
}

bool Audio_forMe::audio_begin(QString devicename, int)
{
    if (recorder->state() != QMediaRecorder::StoppedState)
        return false;
    recorder->setAudioInput(devicename);
    QAudioEncoderSettings settings;
    settings.setCodec(QStringLiteral("audio/pcm"));
    settings.setSampleRate(44100);
    settings.setBitRate(192);
    settings.setChannelCount(2);
    settings.setQuality(QMultimedia::VeryHighQuality);
    settings.setEncodingMode(QMultimedia::ConstantBitRateEncoding);
    recorder->setEncodingSettings(settings, QVideoEncoderSettings(), QStringLiteral("audio/x-wav"));
    recorder->setVolume(0.99);
    // Only the probe's buffers are used: the recording itself goes nowhere, so it cannot
    // fill the disk during a long broadcast.
    recorder->setOutputLocation(QUrl::fromLocalFile(nullDevice()));
    recorder->record();
    return recorder->error() == QMediaRecorder::NoError;
}

bool Audio_forMe::audio_stop()
{
    if (recorder->state() != QMediaRecorder::RecordingState)
        return false;
    // Reached only from the recording state, so a second call in a row returns false above.
    recorder->stop();
    return true;
}

#endif

void Audio_forMe::processBuffer(QAudioBuffer kic)
{
    emit present(kic);
}
