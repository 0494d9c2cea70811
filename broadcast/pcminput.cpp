#include "broadcast/pcminput.h"

#include "app/logging.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>

namespace
{

QAudioDeviceInfo inputNamed(const QString &name, const QList<QAudioDeviceInfo> &devices)
{
    if (name.isEmpty())
        return QAudioDeviceInfo::defaultInputDevice();
    for (const QAudioDeviceInfo &d : devices)
        if (d.deviceName() == name)
            return d;
    return QAudioDeviceInfo();
}

} // namespace

PcmInput::PcmInput(QObject *parent) : QObject(parent) {}

PcmInput::~PcmInput()
{
    stop();
}

QAudioFormat PcmInput::format()
{
    static const QAudioFormat f = [] {
        QAudioFormat f;
        f.setSampleRate(44100);
        f.setChannelCount(2);
        f.setSampleSize(16);
        f.setSampleType(QAudioFormat::SignedInt);
        f.setByteOrder(QAudioFormat::LittleEndian);
        f.setCodec(QStringLiteral("audio/pcm"));
        return f;
    }();
    return f;
}

bool PcmInput::start(const QString &deviceName, const QList<QAudioDeviceInfo> &inputs)
{
    if (input)
        return false;
    const QAudioDeviceInfo device = inputNamed(deviceName, inputs);
    if (device.isNull()) {
        qCDebug(lcBroadcast) << "no audio input named" << deviceName;
        return false;
    }
    input = new QAudioInput(device, format(), this);
    // Small fragments keep the delay low; the audio server holds what a busy turn leaves.
    input->setBufferSize(format().bytesForDuration(FragmentMs * 1000));
    source = input->start();
    if (!source) {
        qCDebug(lcBroadcast) << "audio input" << deviceName << "did not start:" << input->error();
        stop();
        return false;
    }
    connect(source, &QIODevice::readyRead, this, &PcmInput::readAvailable);
    return true;
}

void PcmInput::stop()
{
    if (!input)
        return;
    input->stop();
    delete input;
    input = nullptr;
    source = nullptr;
    pending.clear();
}

void PcmInput::readAvailable()
{
    pending += source->readAll();
    const int size = format().bytesForFrames(FramesPerBuffer);
    int at = 0;
    for (; pending.size() - at >= size; at += size)
        emit buffer(QAudioBuffer(pending.mid(at, size), format()));
    pending.remove(0, at);
}
