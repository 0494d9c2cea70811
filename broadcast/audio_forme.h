#pragma once

#include <QAudioBuffer>
#include <QObject>

class QAudioProbe;
class QAudioRecorder;
class QTemporaryFile;

// Captures one audio input and hands every buffer on, unchanged, as present().
class Audio_forMe : public QObject
{
    Q_OBJECT
public:
    explicit Audio_forMe(QObject *parent = nullptr);
    ~Audio_forMe() override;

signals:
    void present(QAudioBuffer buffer);

public slots:
    void processBuffer(QAudioBuffer kic);
    bool audio_check(QString devicename);
    bool audio_begin(QString devicename, int vol);
    bool audio_stop();

private:
    QAudioRecorder *recorder;
    QAudioProbe *probe;
    QTemporaryFile *scratch; // the recorder's own output, removed with the capture
};
