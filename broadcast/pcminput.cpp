/*
 * Cuts captured bytes into buffers of equal length and brings the capture's reports from
 * libpulse's thread into this object's own. The callbacks given to PulseRecord only queue a call;
 * readAvailable() and recordEnded() run later, so both first check that there is still a record to
 * act on.
 */
#include "broadcast/pcminput.h"

#include "broadcast/pulserecord.h"

PcmInput::PcmInput(QObject *parent) : QObject(parent) {}

// Defined here, where PulseRecord is a complete type that unique_ptr can delete.
PcmInput::~PcmInput() = default;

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

bool PcmInput::start(const QString &deviceName)
{
    if (record)
        return false;
    // Reported on libpulse's thread; acted on in this one.
    const int which = ++starts;
    record = std::make_unique<PulseRecord>(
        [this] { QMetaObject::invokeMethod(this, &PcmInput::readAvailable, Qt::QueuedConnection); },
        [this, which] {
            QMetaObject::invokeMethod(
                this, [this, which] { recordEnded(which); }, Qt::QueuedConnection);
        });
    // The duration is in microseconds: 40 ms make 7056 bytes, exactly four buffers of 1764.
    if (!record->start(deviceName, format().bytesForDuration(FragmentMs * 1000))) {
        record.reset();
        return false;
    }
    return true;
}

void PcmInput::stop()
{
    record.reset();
    pending.clear();
}

void PcmInput::recordEnded(int which)
{
    if (!record || which != starts)
        return; // stopped or started again since the report
    // Before the signal, so that a receiver may call start() at once; it refuses while a record
    // exists.
    stop();
    emit ended();
}

void PcmInput::readAvailable()
{
    if (!record)
        return; // stopped since the report
    pending += record->take();
    const int size = format().bytesForFrames(FramesPerBuffer);
    int at = 0;
    for (; pending.size() - at >= size; at += size)
        emit buffer(QAudioBuffer(pending.mid(at, size), format()));
    pending.remove(0, at);
}
