#pragma once

#include <QAudioBuffer>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

class QAudioInput;
class QIODevice;

// Reads one audio input through QAudioInput and hands on every sample, in buffers of 10 ms
// (441 frames of 44.1 kHz 16-bit stereo). Samples wait in the audio server while the event
// loop is busy, so a late turn delays them but never drops them.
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

    // Starts reading the input of that name among the listed inputs (the default input for an
    // empty name). False when already running or when no input has that name.
    bool start(const QString &deviceName, const QList<QAudioDeviceInfo> &inputs);
    void stop();
    bool isRunning() const { return input != nullptr; }
    static QAudioFormat format();

signals:
    void buffer(QAudioBuffer buffer);

private:
    void readAvailable();

    QAudioInput *input = nullptr;
    QIODevice *source = nullptr;
    QByteArray pending;
};
