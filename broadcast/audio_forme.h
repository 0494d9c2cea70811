#pragma once

#include <QAudioBuffer>
#include <QObject>

class PcmInput;
class QAudioProbe;
class QAudioRecorder;

// Captures one audio input and hands every buffer on, unchanged, as present().
class Audio_forMe : public QObject
{
    Q_OBJECT
public:
    explicit Audio_forMe(QObject *parent = nullptr);
    ~Audio_forMe() override;

signals:
    void present(QAudioBuffer buffer);
    // A capture that ran ended on its own (its input or the audio server went away).
    void lost();

public slots:
    void processBuffer(QAudioBuffer kic);
    bool audio_check(QString devicename);
    bool audio_begin(QString devicename, int vol);
    bool audio_stop();

private:
#ifdef Q_OS_LINUX
    // The recorder's probe hands over only its newest buffer here, so a busy turn of the
    // event loop loses sound: the audio server's source is read directly, every sample of it.
    PcmInput *input;
#else
    QAudioRecorder *recorder;
    QAudioProbe *probe;
#endif
};
