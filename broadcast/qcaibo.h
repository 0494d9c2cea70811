#pragma once

#include "broadcast/streamframing.h"

#include <QAudioBuffer>
#include <QObject>

class Audio_forMe;
class Mp3encoide;
class QLocalServer;
class QLocalSocket;

// The packetizer: listens on the pipeline's local channel and cuts the MP3 byte stream into
// blocks of 1440 bytes.
class Dps_ : public QObject
{
    Q_OBJECT
public:
    Dps_(const QString &channelName, QObject *parent = nullptr);

signals:
    void present(QByteArray data);

public slots:
    void newcome();
    void readR();

private:
    QLocalServer *server;
    QLocalSocket *peer = nullptr;
    BlockCutter cutter;
};

// One broadcast pipeline: capture -> live MP3 encoder -> local channel -> 1440-byte blocks.
class Qcaibo : public QObject
{
    Q_OBJECT
public:
    Qcaibo(int base, QObject *parent = nullptr);

signals:
    void brdata(QByteArray data);
    void out_wavee(int i);

public slots:
    int start_udp(QString yinyuan, int bt);
    void audio_stop();
    void postmp3(QByteArray data);
    void getwave(int v);

private:
    QString channel_name;
    Dps_ *packetizer;
    Audio_forMe *capture;
    Mp3encoide *encoder;
    QString device_name;
};
