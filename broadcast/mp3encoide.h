#pragma once

#include <QAudioBuffer>
#include <QObject>

class QLocalSocket;
struct lame_global_struct;

// Encodes each captured buffer to MP3 with LAME and writes the bytes into the pipeline's
// local channel; reports a coarse level per buffer.
class Mp3encoide : public QObject
{
    Q_OBJECT
public:
    // The channel number NoChannel joins no channel: the bytes go nowhere.
    static constexpr int NoChannel = -1;
    Mp3encoide(int channel, int quality, QObject *parent = nullptr);
    ~Mp3encoide() override;

signals:
    void out_wave(int level);

public slots:
    void get_buf(QAudioBuffer buf);

private:
    QString channel_name;
    QLocalSocket *pipe;
    lame_global_struct *lame;
    QByteArray out;  // the encoder's output space
    QByteArray held; // encoded bytes that complete no block yet
    qint64 sent = 0; // bytes written to the channel
};
