#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <memory>

class PulseRecord;

// Reads one source of the audio server and hands on every sample, in buffers of 10 ms (441
// frames of 44.1 kHz 16-bit stereo). The samples of a busy turn of the event loop wait for the
// next one: a late turn delays them but never drops them.
class PcmInput : public QObject
{
    Q_OBJECT
public:
    static constexpr int FramesPerBuffer = 441;
    // The audio server hands over this much at a time: the buffers of one fragment come in
    // one turn of the event loop.
    static constexpr int FragmentMs = 40;

    explicit PcmInput(QObject *parent = nullptr);
    ~PcmInput() override;

    // Starts reading the source of that name. False when already running, or when there is
    // no audio server or no source of that name (an empty name is none).
    bool start(const QString &deviceName);
    void stop();
    bool isRunning() const { return record != nullptr; }
    static QAudioFormat format();

signals:
    void buffer(QAudioBuffer buffer);
    // The capture ended on its own: its source or the audio server went away.
    void ended();

private:
    void readAvailable();
    void recordEnded(int which);

    std::unique_ptr<PulseRecord> record;
    int starts = 0; // which record a late report is about
    QByteArray pending;
};
